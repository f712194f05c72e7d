// The "Lamp Images" commands of the Design menu and the two lamp picture commands of the
// designer's component popup, over the headless work in lamp_images.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class ToolHost;
namespace designer {
class Designer;
class DesignerView;
}  // namespace designer

class LampImageTools final : public QObject {
  Q_OBJECT
 public:
  LampImageTools(ToolHost& host, designer::Designer& designer);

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

  ToolHost& host_;
  designer::Designer& designer_;
};

// Fills the "Lamp Images" submenu and the designer's component popup.
void install_lamp_images(ToolHost& host, designer::DesignerView& view);
