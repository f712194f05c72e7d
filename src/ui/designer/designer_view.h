// The designer's widgets over the drawing panel: the frame overlay, the three popup menus, the
// snap dialog, and the mouse and key routing that hands edit-mode events to the model.
#pragma once

#include <QDialog>
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/designer/designer.h"
#include "ui/window_place.h"

class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class ToolHost;

namespace designer {

// Paints the selection frames and the rubber band from the model; it takes no mouse events.
class DesignerOverlay final : public QWidget {
 public:
  DesignerOverlay(QWidget* panel, const Designer& model);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const Designer& model_;
};

class TSnapForm final : public QDialog {
 public:
  explicit TSnapForm(QWidget* parent);
  QLineEdit* x_spacing() const { return x_; }
  QLineEdit* y_spacing() const { return y_; }

 private:
  QLineEdit* x_;
  QLineEdit* y_;
};

class DesignerView final : public QObject {
  Q_OBJECT

 public:
  explicit DesignerView(ToolHost& host);
  ~DesignerView() override;

  Designer& model() { return *model_; }
  QMenu* PropertiesMenu() const { return properties_; }
  QMenu* NewMenu() const { return new_; }
  QMenu* AlignmentMenu() const { return alignment_; }
  DesignerOverlay* overlay() const { return overlay_; }
  // The item of a popup (or of one of its submenus) with this caption.
  static QAction* item(QMenu* menu, const QString& caption);

  void SnapToGridClick();
  // Shows the configuration window's setting groups and the Design menu, or hides them.
  void EnableConfig(bool on);

  // Runs the snap dialog; true for "Apply". Tests fill the fields in place of a user.
  std::function<bool(TSnapForm&)> run_snap = [](TSnapForm& f) {
    return run_dialog(f) == QDialog::Accepted;
  };
  // Opens a popup at the mouse; tests record the request instead.
  std::function<void(QMenu*)> open_popup;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void build_menus();
  void show_popup(Popup p);
  void set_edit_look(bool on);
  bool mouse(QEvent* e);
  // The designer's keys; true when the key was one of them.
  bool key(QKeyEvent* k);

  ToolHost& host_;
  TCanvasPanel& panel_;
  std::unique_ptr<Designer> model_;
  DesignerOverlay* overlay_ = nullptr;
  QMenu* properties_ = nullptr;
  QMenu* new_ = nullptr;
  QMenu* alignment_ = nullptr;
  QAction* snap_ = nullptr;
  QPoint popup_at_;
  TComponent* capture_ = nullptr;
  QRect capture_bounds_;
  bool capture_clicks_ = false;
  bool panel_capture_ = false;
  bool hints_ = false;
};

// Builds the designer into the main window.
DesignerView* InstallDesigner(ToolHost& host);

}  // namespace designer
