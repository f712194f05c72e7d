#include "ui/screen_fit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QSize frame_decoration(const QWidget& window) {
  QSize d = window.frameGeometry().size() - window.size();
  if (!d.isEmpty()) return d;
  const QWidget* other = window.parentWidget() ? window.parentWidget()->window() : nullptr;
  if (other && other->isVisible()) d = other->frameGeometry().size() - other->size();
  if (!d.isEmpty()) return d;
  // Not framed yet (the frame comes when it is first mapped): assume a common title bar.
  return {8, 36};
}

QRect available_area(const QWidget& window) {
  const QWidget* main = window.parentWidget() ? window.parentWidget()->window() : &window;
  QScreen* s = main->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void fit_to_screen(QWidget& window, QSize wanted) {
  const QRect avail = available_area(window);
  const QSize decoration = frame_decoration(window);
  window.resize(wanted.boundedTo(avail.size() - decoration).expandedTo(window.minimumSize()));
}

void move_inside_screen(QWidget& window) {
  const QRect avail = available_area(window);
  const QSize frame = window.size() + frame_decoration(window);
  QPoint at = window.frameGeometry().topLeft();
  at.setX(
      std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - frame.width())));
  at.setY(
      std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - frame.height())));
  window.move(at);
}

void centre_on_screen(QWidget& window) {
  const QRect avail = available_area(window);
  const QSize frame = window.size() + frame_decoration(window);
  window.move(avail.x() + std::max(0, (avail.width() - frame.width()) / 2),
              avail.y() + std::max(0, (avail.height() - frame.height()) / 2));
}
