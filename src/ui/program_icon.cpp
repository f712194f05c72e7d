#include "ui/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 64-unit square and scaled, so that every size shows the same machine.
QPixmap machine(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  p.setPen(QPen(QColor(0x40, 0x08, 0x08), 2));
  // The cabinet and its top sign.
  p.setBrush(QColor(0xC8, 0x18, 0x20));
  p.drawRoundedRect(QRectF(6, 8, 44, 52), 6, 6);
  p.setBrush(QColor(0xFF, 0xC8, 0x20));
  p.drawRoundedRect(QRectF(10, 12, 36, 8), 3, 3);
  // The reel window with three symbols.
  p.setBrush(Qt::white);
  p.drawRect(QRectF(10, 24, 36, 18));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD0, 0x10, 0x10));
  p.drawEllipse(QRectF(13, 29, 8, 8));
  p.setBrush(QColor(0x20, 0x20, 0x20));
  p.drawRect(QRectF(24.5, 30, 7, 6));
  p.setBrush(QColor(0x10, 0xA0, 0x30));
  p.drawEllipse(QRectF(35, 29, 8, 8));
  // The START button below and the handle at the side.
  p.setBrush(QColor(0xFF, 0xC8, 0x20));
  p.drawRoundedRect(QRectF(20, 47, 16, 7), 2, 2);
  p.setPen(QPen(QColor(0x60, 0x60, 0x60), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(52, 40), QPointF(56, 40));
  p.drawLine(QPointF(56, 40), QPointF(56, 14));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD0, 0x10, 0x10));
  p.drawEllipse(QRectF(52, 6, 8, 8));
  return pm;
}

}  // namespace

QIcon ProgramIcon() {
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 24, 32, 48, 64, 128}) i.addPixmap(machine(size));
    return i;
  }();
  return icon;
}
