// A panel on the offscreen platform with helpers to add components and probe pixels.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "components/tcanvaspanel.h"

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() {
    panel_.SetBounds(0, 0, 480, 320);
    panel_.SetColor(0x00FF00FF);  // magenta background, unlike any component colour here
  }
  template <class T>
  T* add(int l, int t, int w, int h) {
    auto c = std::make_unique<T>();
    c->SetBounds(l, t, w, h);
    return static_cast<T*>(panel_.Add(std::move(c)));
  }
  // Components that size themselves.
  template <class T>
  T* place(int l, int t) {
    auto c = std::make_unique<T>();
    c->SetBounds(l, t, c->Width, c->Height);
    return static_cast<T*>(panel_.Add(std::move(c)));
  }
  QRgb px(int x, int y) { return panel_.Render().pixel(x, y) & 0xFFFFFF; }
  void save(const char* name) {
    panel_.Render().scaled(panel_.Render().size() * 3).save(QString("/tmp/") + name + ".png");
  }

  TCanvasPanel panel_;
};
