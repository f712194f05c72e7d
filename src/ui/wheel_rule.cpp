#include "ui/wheel_rule.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace {

bool has_focus(const QWidget& w) {
  const QWidget* f = QApplication::focusWidget();
  return f && (f == &w || w.isAncestorOf(f) || f->focusProxy() == &w);
}

class WheelRule final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Polish && e->type() != QEvent::Wheel) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !WheelChangesValue(*w)) return false;
    if (e->type() == QEvent::Polish) {
      // Qt would give such a control the focus on the first notch, and the next ones to it.
      if ((w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (has_focus(*w)) return false;
    // Left unaccepted, the wheel goes on to the parents and scrolls the page that holds it.
    e->ignore();
    return true;
  }
};

}  // namespace

bool WheelChangesValue(const QWidget& w) {
  if (qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w)) return true;
  return qobject_cast<const QAbstractSlider*>(&w) && !qobject_cast<const QScrollBar*>(&w);
}

void InstallWheelRule() {
  static WheelRule* rule = nullptr;
  if (rule || !qApp) return;
  rule = new WheelRule(qApp);
  qApp->installEventFilter(rule);
}
