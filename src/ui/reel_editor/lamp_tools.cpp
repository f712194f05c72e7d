/*
 * Connects the lamp picture menus to the functions in lamp_images. install_lamp_images creates one
 * LampImageTools and hangs its methods on the submenu and the component popup. The submenu
 * commands first check the designer's edit mode, then work on the layout's main panel; the popup
 * commands work on the currently selected component. Questions and messages go through the
 * replaceable functions in dialogs, so the commands can run without a real window asking.
 */
#include "ui/reel_editor/lamp_tools.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <filesystem>

#include "components/picture_file.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "ui/designer/designer.h"
#include "ui/designer/designer_tables.h"
#include "ui/designer/designer_view.h"
#include "ui/layout_edit.h"
#include "ui/reel_editor/lamp_images.h"
#include "ui/tool_host.h"
#include "ui/window_place.h"

using namespace lamp_images;

// The main window becomes the QObject parent and deletes this object. The host and designer are
// held by reference and must outlive it.
LampImageTools::LampImageTools(ToolHost& host, designer::Designer& designer)
    : QObject(&host.main_window()), host_(host), designer_(designer) {
  setObjectName("LampImageTools");
  dialogs.confirm = [this](const std::string& text) {
    QMessageBox box(QMessageBox::Warning, "Confirm", QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, &host_.main_window());
    // Pressing Enter straight away therefore cancels, which matters for commands that change or
    // write many lamps at once.
    box.setDefaultButton(QMessageBox::Cancel);
    return run_dialog(box) == QMessageBox::Ok;
  };
  dialogs.open_files = [this] {
    // An empty list means no file was picked, and ImportLampsClick then leaves the layout
    // untouched.
    std::vector<std::string> out;
    for (const std::filesystem::path& f :
         ask_open_files(&host_.main_window(), "Open", host_.game_dir(), "Lamp Images (*.bmp)"))
      out.push_back(f.string());
    return out;
  };
  dialogs.message = [this](const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, &host_.main_window());
    run_dialog(box);
  };
}

bool LampImageTools::edit_mode() const {
  return designer_.layout.EditMode;
}

void LampImageTools::ExportLampsClick() {
  // The edit mode test comes first, so outside edit mode no question appears.
  if (!edit_mode() || !dialogs.confirm("Export Lamps, Are you sure ?")) return;
  const std::filesystem::path folder = host_.game_dir();
  ExportResult r = ExportLamps(designer_.layout.MainPanel, folder);
  if (!r.error.empty()) {
    dialogs.message(r.error, "Error");
    return;
  }
  dialogs.message(ExportMessage(r.count, folder), "Information");
}

// Carries out the plan file by file in the picked order. Names that do not fit and lamps outside
// the panel are gathered into one message at the end, while an unreadable picture stops the import
// at once.
void LampImageTools::ImportLampsClick() {
  if (!edit_mode()) return;
  const std::vector<std::string> files = dialogs.open_files();
  if (files.empty()) return;
  // Marked before the loop because an unreadable file can end it early, when earlier files have
  // already changed the panel.
  host_.layout().SetEdited();
  TCanvasPanel& panel = designer_.layout.MainPanel;
  std::string skipped;
  for (const ImportStep& step : PlanImport(files)) {
    if (step.kind == ImportStep::kSkip) {
      skipped += step.message + "\n";
      continue;
    }
    std::string refusal;
    QImage pic = load_picture(step.path, refusal);
    // The loader may give no reason, so a text with the path stands in for an empty refusal.
    if (pic.isNull()) {
      dialogs.message(refusal.empty() ? "Cannot read " + step.path : refusal, "Error");
      return;
    }
    if (step.kind == ImportStep::kBackground) {
      panel.LoadBackground(&pic);
      continue;
    }
    // The position is tested with a square of kLampSize, not with the picture's size. A name with
    // a negative left or top is valid for the parser but is turned away here.
    const LampFileName& f = step.where;
    // The old lamps go only once the new one is sure to be placed.
    if (!designer::RectInside(
            {0, 0, panel.Width, panel.Height},
            {f.left, f.top, f.left + designer::kLampSize, f.top + designer::kLampSize})) {
      skipped += std::filesystem::path(step.path).filename().string() +
                 " lies outside the panel; skipped.\n";
      continue;
    }
    designer_.DeleteLampComponents(f.lamp);
    // A null result from CreateLamp also casts to null, so the picture is applied only to a lamp
    // that really exists.
    if (auto* lamp = dynamic_cast<TLamp2*>(
            designer_.CreateLamp(f.lamp, f.lamp, f.left, f.top, kNewLampColour)))
      MakePictureLamp(*lamp, pic, f);
  }
  panel.update();
  if (!skipped.empty()) dialogs.message(skipped, "Information");
}

// `on` picks the target picture: true fills the on pictures, false the off pictures, both from the
// same background area.
void LampImageTools::ExtractOffImagesClick(bool on) {
  if (!edit_mode()) return;
  ExtractLampImages(designer_.layout.MainPanel, on);
  designer_.layout.MainPanel.update();
}

void LampImageTools::MaskOffImagesClick() {
  if (!edit_mode()) return;
  MaskOffImages(designer_.layout.MainPanel);
  designer_.layout.MainPanel.update();
}

void LampImageTools::ChangeToGraphic1Click() {
  // Asked first because the conversion clears the captions of the panel's lamps.
  if (!edit_mode() || !dialogs.confirm("Convert to graphics, Are you sure ?")) return;
  ChangeToGraphic(designer_.layout.MainPanel);
  host_.layout().SetEdited();
  designer_.layout.MainPanel.update();
}

void LampImageTools::SetBackgroundClick() {
  if (TComponent* c = designer_.layout.CurrentComponent)
    SetReelBackground(*c, designer_.layout.MainPanel.GetBackground());
}

void LampImageTools::ExtractOneClick() {
  // With nothing selected, or a component other than a TLamp2, the command does nothing. Otherwise
  // it fills the on picture.
  TComponent* c = designer_.layout.CurrentComponent;
  if (c && std::string_view(c->ClassName()) == "TLamp2")
    if (auto* lamp = dynamic_cast<TLamp2*>(c))
      ExtractLampImage(*lamp, designer_.layout.MainPanel.GetBackground(), true);
}

void install_lamp_images(ToolHost& host, designer::DesignerView& view) {
  QAction* sub = host.command(MenuCommand::kLampImages);
  // Without the submenu nothing is installed, the popup entries included.
  if (!sub || !sub->menu()) return;
  // Not leaked: the constructor gives the object to the main window.
  auto* tools = new LampImageTools(host, view.model());
  QMenu* menu = sub->menu();
  menu->addAction("Export On Lamp Images", tools, &LampImageTools::ExportLampsClick);
  menu->addAction("Import On Lamp Images", tools, &LampImageTools::ImportLampsClick);
  // The lambda supplies the flag that the menu signal cannot. Passing tools as context makes Qt
  // drop the connection when tools is destroyed.
  menu->addAction("Extract On Lamp Images", tools, [tools] { tools->ExtractOffImagesClick(true); });
  menu->addAction("Extract Off Lamp Images", tools,
                  [tools] { tools->ExtractOffImagesClick(false); });
  menu->addAction("Mask Off Images", tools, &LampImageTools::MaskOffImagesClick);
  menu->addAction("Change To Graphic", tools, &LampImageTools::ChangeToGraphic1Click);
  // The handler is empty because the submenu's own entries do the work.
  host.EnableCommand(MenuCommand::kLampImages, [] {});
  QMenu* popup = view.PropertiesMenu();
  popup->addAction("Set Reel Background", tools, &LampImageTools::SetBackgroundClick);
  popup->addAction("Extract Bitmap", tools, &LampImageTools::ExtractOneClick);
}
