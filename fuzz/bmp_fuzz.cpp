// Pictures: the bitmap payloads of layouts (the checked BMP decoder and its re-encoding), and
// the same bytes as a picture file the windows import: the property inspector's bitmap reader,
// the reel editor's reader with the picture put into a cell and cut into a band, the reel
// editor's overlay (keyed over its preview) and preview (boxed, given a symbol and a word), each
// dropped into a cell, the lamp tools' import (the panel background, a picture lamp, then the
// background under the picture reels and the lamps) and the game manager's thumbnail.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/picture_file.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "fuzz_support.h"
#include "fuzz_widgets.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/main_window.h"
#include "ui/reel_editor/lamp_images.h"
#include "ui/reel_editor/reel_strips.h"
#include "ui/reel_editor/teditor.h"
#include "ui/settings_store.h"
#include "ui/tools/game_manager.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameFile = "game.gam";
constexpr const char* kLampFile = "3_5_17_1.bmp";  // lamp 17 at (3, 5)

// The names the windows read the picture under, each a link to the one file the input is
// written to.
void link_picture_names() {
  static const bool linked = [] {
    std::error_code ec;
    for (const fs::path& name : {fs::path("background.bmp"), fs::path(kLampFile),
                                 ThumbnailPath(fuzz::scratch_dir() / kGameFile).filename()})
      fs::create_symlink("picture.bmp", fuzz::scratch_dir() / name, ec);
    return true;
  }();
  (void)linked;
}

void import_lamp_pictures() {
  const std::vector<std::string> files = {(fuzz::scratch_dir() / "background.bmp").string(),
                                          (fuzz::scratch_dir() / kLampFile).string()};
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 96, 64);
  for (const char* cls : {"TReel", "TFancyReel", "TBandReel", "TLamp2"}) {
    auto c = ComponentRegistry::instance().create(cls);
    c->SetBounds(40, 8, 40, 48);
    panel.Add(std::move(c));
  }
  for (const lamp_images::ImportStep& step : lamp_images::PlanImport(files)) {
    std::string refusal;
    const QImage pic = load_picture(step.path, refusal);
    if (pic.isNull()) return;
    if (step.kind == lamp_images::ImportStep::kBackground) {
      panel.LoadBackground(&pic);
    } else if (step.kind == lamp_images::ImportStep::kLamp) {
      auto c = ComponentRegistry::instance().create("TLamp2");
      if (auto* lamp = dynamic_cast<TLamp2*>(c.get())) {
        lamp_images::MakePictureLamp(*lamp, pic, step.where);
        panel.Add(std::move(c));
      }
    }
  }
  for (const auto& c : panel.Components())
    lamp_images::SetReelBackground(*c, panel.GetBackground());
  lamp_images::ExtractLampImages(panel, false);
  lamp_images::MaskOffImages(panel);
  panel.Render();
}

// The editor as the Reel Editor command opens it, once, with a symbol and a word typed in.
TEditor& reel_editor_window() {
  static TEditor* editor = [] {
    auto* form = new TForm1(std::make_unique<MemorySettingsStore>());
    form->command(MenuCommand::kReelEditor)->trigger();
    TEditor* e = form->findChild<TEditor*>();
    if (!e) std::abort();
    e->dialogs.error = [](const QString&) {};
    // Thickness, Offset, Symbol, Word.
    const auto edits = e->findChildren<QLineEdit*>();
    if (edits.size() != 4) std::abort();
    edits[2]->setText("7");
    edits[3]->setText("BAR");
    return e;
  }();
  return *editor;
}

// The picture as the overlay, keyed and drawn over the preview a new editor starts with, and as
// the preview, boxed and given a symbol and a word, each then dropped into a cell. At most one
// of them is large at a time, and neither is kept for the next input.
void edit_in_reel_editor(const std::filesystem::path& picture) {
  TEditor& e = reel_editor_window();
  const auto small = [] {
    QImage blank(reel_editor::kCellWidth, reel_editor::kCellHeight, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
  };
  e.dialogs.open_file = [&](const QString&) { return picture.string(); };
  e.preview() = small();
  e.LoadOverlayClick();
  e.AddOverlayClick();
  e.Drop(TEditor::kOverlay, 0, 0);
  e.Drop(TEditor::kPreview, 1, 0);
  e.overlay() = small();
  e.LoadPreviewClick();
  e.AddBoxClick();
  e.AddSymbolClick();
  e.AddTextClick();
  e.Drop(TEditor::kPreview, 2, 0);
  e.preview() = small();
  e.overlay() = QImage();
}

void show_thumbnail() {
  std::string refusal;
  const QImage picture = load_picture(ThumbnailPath(fuzz::scratch_dir() / kGameFile), refusal);
  if (picture.isNull()) return;
  QLabel label;
  label.setPixmap(QPixmap::fromImage(picture));
  QImage shown(64, 48, QImage::Format_ARGB32);
  label.render(&shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_widgets();
  try {
    QImage img = decode_bmp(data, size);
    std::vector<uint8_t> payload = bitmap_payload(img);
    bitmap_from_payload(payload);
  } catch (const PropertyError&) {
  }
  const auto path = fuzz::write_scratch("picture.bmp", data, size);
  link_picture_names();
  QString error;
  inspector::ReadBitmapFile(path, error);
  const QImage pic = reel_editor::ReadPicture(path.string());
  if (!pic.isNull()) {
    reel_editor::ReelStrips strips;
    strips.PutCell(0, 0, pic);
    strips.LoadBand(1, 12, pic);
  }
  edit_in_reel_editor(path);
  import_lamp_pictures();
  show_thumbnail();
  return 0;
}
