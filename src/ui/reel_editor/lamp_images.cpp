/*
 * Moves lamp pictures between a panel, loose bitmap files and the panel's background. File names
 * carry a lamp's position and number, so an export can be read back: ExportName writes the form
 * that ParseLampFileName reads, and PlanImport sorts picked paths into background, lamp or skipped
 * without opening them. The panel-wide functions walk the list from Lamps and change those lamps
 * in place through their setters. CropUnder refuses bounds that leave the background, while
 * CropForReel fills the excess with black. MaskOff works on plain images, and MaskOffImages
 * applies it to the lamps.
 */
#include "ui/reel_editor/lamp_images.h"

#include <QPainter>
#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "components/gdi.h"
#include "components/picture_file.h"
#include "components/tbandreel.h"
#include "components/tcanvaspanel.h"
#include "components/tfancyreel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "model/machine_inputs.h"

namespace lamp_images {

namespace {

// One decimal number (a sign only where allowed) at the front of s, which it leaves after it.
std::optional<int> take_number(std::string_view& s, bool sign) {
  // n starts past an allowed minus sign, and digits_from remembers where digits must begin, so a
  // lone "-" is refused below.
  size_t n = sign && !s.empty() && s[0] == '-' ? 1 : 0;
  const size_t digits_from = n;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  // Nine digits at most keep the value within an int: 999999999 fits, while ten digits might not.
  if (n == digits_from || n - digits_from > 9) return std::nullopt;
  int v = 0;
  if (std::from_chars(s.data(), s.data() + n, v).ec != std::errc()) return std::nullopt;
  s.remove_prefix(n);
  return v;
}

bool take(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

// Far beyond any folder's exports of one lamp.
constexpr int kExportSerials = 100000;

QRgb rgb(QRgb p) {
  return p & 0xFFFFFFu;
}

}  // namespace

std::string ExportName(int left, int top, int lamp, int serial) {
  return std::to_string(left) + "_" + std::to_string(top) + "_" + std::to_string(lamp) + "_" +
         std::to_string(serial) + ".bmp";
}

own_files::Namer ExportNames(int left, int top, int lamp) {
  // The three numbers are captured by value, so the returned function stays usable after this call
  // has ended.
  return [=](int k) { return k > kExportSerials ? std::string() : ExportName(left, top, lamp, k); };
}

// The parts are taken strictly left to right, each call shortening s, so their order here is the
// file format. "5_-3_12_1.bmp" gives left 5, top -3, lamp 12, serial 1. Only the dot is required
// after the serial; the text behind it is not examined.
std::optional<LampFileName> ParseLampFileName(const std::string& file_name) {
  std::string_view s = file_name;
  LampFileName f;
  auto l = take_number(s, true);
  if (!l || !take(s, '_')) return std::nullopt;
  auto t = take_number(s, true);
  if (!t || !take(s, '_')) return std::nullopt;
  auto n = take_number(s, false);
  if (!n || !take(s, '_')) return std::nullopt;
  auto k = take_number(s, false);
  if (!k || !take(s, '.')) return std::nullopt;
  if (*n < 0 || *n >= kLamps) return std::nullopt;
  f.left = *l;
  f.top = *t;
  f.lamp = *n;
  f.serial = *k;
  return f;
}

std::vector<ImportStep> PlanImport(const std::vector<std::string>& paths) {
  std::vector<ImportStep> plan;
  for (const std::string& path : paths) {
    ImportStep step;
    step.path = path;
    const std::string name = std::filesystem::path(path).filename().string();
    // The comparison is exact, including letter case; another spelling falls through to the lamp
    // pattern and is skipped.
    if (name == "background.bmp") {
      step.kind = ImportStep::kBackground;
    } else if (auto f = ParseLampFileName(name)) {
      step.kind = ImportStep::kLamp;
      step.where = *f;
    } else {
      step.message = name + " is not named Left_Top_Lamp_Number.bmp (lamp 0-319); skipped.";
    }
    plan.push_back(step);
  }
  return plan;
}

std::optional<QImage> CropUnder(const QImage& background, const QRect& bounds) {
  // Callers get nothing rather than a partial crop, so an extracted picture has exactly the size
  // of the bounds.
  if (background.isNull() || bounds.isEmpty() || bounds.left() < 0 || bounds.top() < 0 ||
      !background.rect().contains(bounds))
    return std::nullopt;
  return background.copy(bounds);
}

QImage CropForReel(const QImage& background, const QRect& bounds) {
  if (bounds.isEmpty()) return {};
  QImage out(bounds.size(), QImage::Format_RGB888);
  out.fill(Qt::black);
  if (!background.isNull()) {
    // Qt trims the source rectangle to the picture, so parts of bounds beyond the background leave
    // the black fill untouched.
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), background, bounds);
  }
  return out;
}

QImage MaskOff(const QImage& on_image, const QImage& off_image, int width, int height) {
  if (on_image.isNull()) return {};
  const QImage on = on_image.convertToFormat(QImage::Format_RGB32);
  const QImage off = off_image.convertToFormat(QImage::Format_RGB32);
  // The see-through colour is compared without its alpha byte, which rgb() strips.
  const QRgb key = rgb(on.pixel(0, on.height() - 1));
  QImage mask(on.size(), QImage::Format_RGB32);
  for (int y = 0; y < on.height(); ++y)
    for (int x = 0; x < on.width(); ++x)
      mask.setPixel(x, y, rgb(on.pixel(x, y)) == key ? 0xFFFFFFFFu : 0xFF000000u);
  QImage result = mask;
  // A null off picture makes w and h zero, so the result is then the bare mask: white where the on
  // picture is see-through, black where it is opaque. Pixels outside the clipped area keep those
  // mask values too.
  const int w = std::min({width, on.width(), off.isNull() ? 0 : off.width()});
  const int h = std::min({height, on.height(), off.isNull() ? 0 : off.height()});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb m = rgb(mask.pixel(x, y));
      // The mask is all ones or all zeros per pixel, so just one of the two terms survives. With
      // key 00FF00, an on pixel 00FF00 has m = FFFFFF: kept is 0 and shown is 00FF00. An on pixel
      // 102030 has m = 0, so the off pixel is kept.
      const QRgb kept = rgb(off.pixel(x, y)) & ~m & 0xFFFFFFu;
      const QRgb shown = m & rgb(on.pixel(x, y));
      result.setPixel(x, y, 0xFF000000u | kept | shown);
    }
  return result;
}

// The pointers are borrowed from the panel's components; they must not be used once a component
// has been deleted.
std::vector<TLamp2*> Lamps(const TCanvasPanel& panel) {
  std::vector<TLamp2*> out;
  for (const auto& c : panel.Components())
    if (std::string_view(c->ClassName()) == "TLamp2")
      if (auto* lamp = dynamic_cast<TLamp2*>(c.get())) out.push_back(lamp);
  return out;
}

bool ExtractLampImage(TLamp2& lamp, const QImage& background, bool on) {
  auto pic = CropUnder(background, lamp.BoundsRect());
  if (!pic) return false;
  if (on)
    lamp.SetOnImage1(&*pic);
  else
    lamp.SetOffImage(&*pic);
  return true;
}

int ExtractLampImages(TCanvasPanel& panel, bool on) {
  int n = 0;
  // The bool result adds 1 for a lamp that was filled and 0 for one not wholly on the background.
  for (TLamp2* lamp : Lamps(panel)) n += ExtractLampImage(*lamp, panel.GetBackground(), on);
  return n;
}

ExportResult ExportLamps(TCanvasPanel& panel, const std::filesystem::path& folder) {
  ExportResult r;
  for (TLamp2* lamp : Lamps(panel)) {
    if (lamp->OnImage1().isNull()) continue;
    std::string why;
    // The number comes from DecodeTag because Tag also holds flags such as kGraphicLampBit, which
    // would spoil the raw value.
    if (!save_new_picture(lamp->OnImage1(), folder,
                          ExportNames(lamp->Left, lamp->Top, DecodeTag(lamp->Tag).lamp), why)) {
      // The first failure ends the export before the background is written; count then tells how
      // many lamps were saved.
      r.error = why;
      return r;
    }
    ++r.count;
  }
  const QImage& bg = panel.GetBackground();
  const std::filesystem::path p = folder / "background.bmp";
  if (!bg.isNull()) r.error = save_picture(bg, p);
  return r;
}

std::string ExportMessage(int count, const std::filesystem::path& folder) {
  return std::to_string(count) + " lamp(s) exported to " + folder.string();
}

void MaskOffImages(TCanvasPanel& panel) {
  for (TLamp2* lamp : Lamps(panel)) {
    if (!lamp->Trans()) continue;
    QImage result = MaskOff(lamp->OnImage1(), lamp->OffImage(), lamp->Width, lamp->Height);
    if (!result.isNull()) lamp->SetOffImage(&result);
  }
}

void ChangeToGraphic(TCanvasPanel& panel) {
  for (TLamp2* lamp : Lamps(panel)) {
    lamp->SetCaption("");
    lamp->SetSurfaceType(stBrushImage);
    lamp->SetTrans(true);
    // OR sets the flag without disturbing the lamp number or other bits, and repeating the command
    // changes nothing further.
    lamp->Tag |= kGraphicLampBit;
  }
}

void MakePictureLamp(TLamp2& lamp, const QImage& picture, const LampFileName& where) {
  lamp.Tag |= kGraphicLampBit;
  lamp.SetSurfaceType(stBrushImage);
  lamp.SetTrans(true);
  lamp.SetOutlineStyle(gdi::psClear);
  lamp.SetOnImage1(&picture);
  // The file name gives only a position, so the lamp's size is taken from the picture.
  lamp.SetBounds(where.left, where.top, picture.width(), picture.height());
}

// The result says whether the component was one of the three reel types, not whether any
// background lay under it.
bool SetReelBackground(TComponent& c, const QImage& background) {
  const std::string_view cls = c.ClassName();
  const QImage pic = CropForReel(background, c.BoundsRect());
  if (cls == "TReel") {
    if (auto* r = dynamic_cast<TReel*>(&c)) {
      r->SetBackground(&pic);
      return true;
    }
  } else if (cls == "TFancyReel") {
    if (auto* r = dynamic_cast<TFancyReel*>(&c)) {
      r->SetOverlay(&pic);
      return true;
    }
  } else if (cls == "TBandReel") {
    if (auto* r = dynamic_cast<TBandReel*>(&c)) {
      r->SetOverlay(&pic);
      return true;
    }
  }
  return false;
}

}  // namespace lamp_images
