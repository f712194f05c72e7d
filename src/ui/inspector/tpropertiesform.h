// The "Properties" window: one tab per component kind over PropertiesModel. It copies texts
// between its controls and the model and runs the colour, font and file pickers.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "ui/inspector/properties_model.h"
#include "ui/layout_edit.h"

class QTabWidget;
class QPlainTextEdit;
class QFormLayout;
class QLineEdit;
class QCheckBox;
class QComboBox;

namespace inspector {
// A bitmap file, or the reason it cannot be read.
std::optional<QImage> ReadBitmapFile(const std::filesystem::path& path, QString& error);
}  // namespace inspector

class TPropertiesForm final : public QDialog, public InspectorLink {
  Q_OBJECT
 public:
  explicit TPropertiesForm(LayoutEdit& layout, QWidget* parent = nullptr);

  bool IsVisible() const override { return isVisible(); }
  TComponent* ShownComponent() const override { return model_.ShownComponent(); }
  void Update() override;
  void ShowBounds(int left, int top, int right, int bottom) override;
  // Opens off the component it shows, so that its edits can be watched.
  void Show() override;
  void Hide() override { hide(); }

  inspector::PropertiesModel& model() { return model_; }
  QTabWidget* pages() const { return pages_; }
  // The visible tab's caption.
  QString ShownTabCaption() const;

  // The pickers; tests replace them. A null result means cancelled.
  std::function<std::filesystem::path(bool save)> pick_file;
  std::function<std::optional<TColor>(TColor)> pick_colour;
  std::function<std::optional<FontInfo>(const FontInfo&)> pick_font;
  // Shows a failure (a bitmap that cannot be read, a refused Apply).
  std::function<void(const QString& text)> show_error;

  void OKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    QWidget* widget;
    std::function<void()> push, pull;
    std::function<bool()> enabled;
  };
  void build();
  void push_all();
  void changed(Binding& b, const std::function<void()>& live);
  QLineEdit* edit(QFormLayout* f, const char* caption, const char* name, std::string* field,
                  std::function<void()> live = {}, std::function<bool()> enabled = {});
  QLineEdit* key_edit(QFormLayout* f, const char* caption, const char* name, std::string* field);
  QCheckBox* check(QFormLayout* f, const char* caption, const char* name, bool* field,
                   std::function<void()> live = {});
  QComboBox* combo(QFormLayout* f, const char* caption, const char* name, int* field,
                   const std::vector<std::string>& items, std::function<void()> live = {},
                   std::function<bool()> enabled = {});
  void swatch(QFormLayout* f, const char* caption, const char* name, TColor* field,
              bool right_resets = false);
  // on_press: button and Shift; the preview shows *image.
  void preview(QFormLayout* f, const char* caption, const char* name, const QImage* image,
               std::function<void(Qt::MouseButton, bool shift)> on_press);
  void state_labels(QFormLayout* f, const int* state, std::function<void(int)> on_click);
  void load_into(const std::function<void(const QImage&)>& take);
  void save_image(const QImage& img);
  // A lamp or button picture preview: Shift+left saves, left loads, right empties.
  std::function<void(Qt::MouseButton, bool)> image_picker(inspector::PreviewTag tag,
                                                          const QImage* shown);

  LayoutEdit& layout_;
  inspector::PropertiesModel model_;
  QTabWidget* pages_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  std::vector<Binding> bindings_;
  int shown_page_ = -1;
  bool pushing_ = false;
  // A field was changed and not yet applied to the component.
  bool pending_ = false;
};
