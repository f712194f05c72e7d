// The reel editor window and its two band dialogs. The pictures live in ReelStrips; the
// window turns presses, drags and menu commands into strip operations.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/reel_editor/reel_strips.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ToolHost;
struct LayoutTables;

namespace reel_editor {
class ColumnImage;
class PictureImage;
class ColourPanel;
}  // namespace reel_editor

class TLoadBandForm : public QDialog {
  Q_OBJECT
 public:
  explicit TLoadBandForm(QWidget* parent = nullptr);
  QComboBox* Reel;
  QComboBox* Stops;
  QCheckBox* Horizontal;
  QPushButton* ApplyButton;
};

class TCreateBandForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCreateBandForm(QWidget* parent = nullptr);
  QComboBox* Reel;
  QComboBox* Stops;
  QLineEdit* BandHeight;
  QLineEdit* BandWidth;
  QCheckBox* Horizontal;
  QPushButton* ApplyButton;
};

class TEditor : public QMainWindow {
  Q_OBJECT
 public:
  // Where a drag started: a column number, or one of the two pictures.
  enum Source { kPreview = -1, kOverlay = -2 };

  TEditor(ToolHost& host, LayoutTables& tables, TLoadBandForm& load_band,
          TCreateBandForm& create_band, QWidget* parent = nullptr);

  // The window's questions; tests replace them. The names are the chosen files' bytes, the
  // save dialog's with its suffix added.
  struct Dialogs {
    std::function<std::vector<std::string>(const QString& filter)> open_files;
    std::function<std::string(const QString& filter)> open_file;
    std::function<std::string(const QString& filter)> save_file;
    std::function<bool(QDialog&)> run;  // true for the OK result
    std::function<bool()> confirm_close;
    std::function<void(const QString&)> error;
  } dialogs;

  reel_editor::ReelStrips& strips() { return strips_; }
  QImage& preview() { return preview_; }
  QImage& overlay() { return overlay_; }
  bool PreviewReady() const { return preview_ready_; }
  bool ApplyEnabled() const;
  QWidget* ColumnWidget(int c) const;

  // A press on column c at screen row y; true when a drag of the cell should start.
  bool ColumnPress(int c, int y, Qt::MouseButton button);
  // A press on the preview or the overlay; true when a drag of the picture should start.
  bool PicturePress(Qt::MouseButton button, bool shift) const;
  bool CanDrop(int source, int c, int y) const;
  // Copies the dragged picture into the cell under y; false when refused.
  bool Drop(int source, int c, int y);
  void RowLabelClick(int n);
  void ColumnLabelClick(int n);

  void LoadImagesClick();
  void LoadBandClick();
  void SaveImagesClick();
  void SaveBandsClick();
  void ClearClick();
  void DefaultClick();
  void LoadPreviewClick();
  void LoadOverlayClick();
  void AddOverlayClick();
  void AddBoxClick();
  void AddSymbolClick();
  void AddTextClick();
  void ApplyClick();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void build();
  void changed();
  void refresh();
  bool load_picture(const std::string& path, QImage& into);

  ToolHost& host_;
  LayoutTables& tables_;
  TLoadBandForm& load_band_;
  TCreateBandForm& create_band_;
  reel_editor::ReelStrips strips_;
  QImage preview_, overlay_;
  bool preview_ready_ = false;
  int pressed_row_ = 0;
  std::array<reel_editor::ColumnImage*, reel_editor::kColumns> columns_{};
  reel_editor::PictureImage* BigReel = nullptr;
  reel_editor::PictureImage* Overlay = nullptr;
  QPushButton* Apply = nullptr;
  QLineEdit* Thickness = nullptr;
  QLineEdit* Offset = nullptr;
  QLineEdit* Symbol = nullptr;
  QLineEdit* Word = nullptr;
  reel_editor::ColourPanel* SymFont = nullptr;
  reel_editor::ColourPanel* TextFont = nullptr;
};

// Creates the band dialogs and enables the "Reel Editor..." command, which opens the one editor.
void install_reel_editor(ToolHost& host);
