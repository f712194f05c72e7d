// Pictures: the bitmap payloads of layouts (the checked BMP decoder and its re-encoding), and
// the same bytes as a picture file the windows import: the property inspector's bitmap reader,
// the reel editor's reader with the picture put into a cell and cut into a band, the lamp tools'
// import (the panel background, a picture lamp, then the background under the picture reels
// and the lamps) and the game manager's thumbnail.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/picture_file.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "fuzz_support.h"
#include "fuzz_widgets.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/reel_editor/lamp_images.h"
#include "ui/reel_editor/reel_strips.h"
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
  inspector::ReadBitmapFile(QString::fromStdString(path.string()), error);
  const QImage pic = reel_editor::ReadPicture(path.string());
  if (!pic.isNull()) {
    reel_editor::ReelStrips strips;
    strips.PutCell(0, 0, pic);
    strips.LoadBand(1, 12, pic);
  }
  import_lamp_pictures();
  show_thumbnail();
  return 0;
}
