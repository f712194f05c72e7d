// The "Lamp Images" commands of the Design menu and the two lamp picture commands of the
// designer's component popup, over the headless work in lamp_images.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class TForm1;
namespace designer {
class Designer;
}

class LampImageTools final : public QObject {
  Q_OBJECT
 public:
  LampImageTools(TForm1& form, designer::Designer& designer);

  // The window's questions; tests replace them.
  struct Dialogs {
    std::function<bool(const std::string& text)> confirm;  // OK/Cancel, Cancel preselected
    std::function<std::vector<std::string>()> open_files;
    std::function<void(const std::string& text, const std::string& caption)> message;
  } dialogs;

  void ExportLampsClick();
  void ImportLampsClick();
  void ExtractOffImagesClick(bool on);
  void MaskOffImagesClick();
  void ChangeToGraphic1Click();
  void SetBackgroundClick();
  void ExtractOneClick();

 private:
  bool edit_mode() const;

  TForm1& form_;
  designer::Designer& designer_;
};

// Fills the "Lamp Images" submenu and the component popup; the designer must be installed.
void install_lamp_images(TForm1& form);
