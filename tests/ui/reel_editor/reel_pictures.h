// Plain pictures the reel editor tests fill cells and bands with.
#pragma once

#include <QColor>
#include <QImage>

inline QImage filled(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}
