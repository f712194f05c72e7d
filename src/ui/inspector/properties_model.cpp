/*
 * Copies the selected component into the fields of the inspector's tabs and writes them back on
 * Apply. Update picks the tab from the component's class name and loads its fields; OKClick checks
 * what must be checked first, marks the layout edited and runs the apply step of that tab. Much of
 * a component's wiring is packed into its Tag, as lamp, input, reel and key numbers with flag
 * bits. The lamp map and the input, key, reel and digit tables repeat that wiring, so an apply
 * step takes out old entries by the old values before it writes new ones.
 */
#include "ui/inspector/properties_model.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "components/gdi.h"
#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tbandreel.h"
#include "components/tbfmled.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tdotalpha.h"
#include "components/tdotmatrix.h"
#include "components/tfancyreel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "model/machine_inputs.h"
#include "ui/layout_edit.h"

namespace inspector {

namespace {

constexpr int kLamps = LayoutTables::kLamps;
// Stands for no lamp: it is the default when a lamp field holds no number, and apply_led_lamp adds
// no map entry for it.
constexpr int kNoLamp = 320;
// Cursor number for a lamp that works as a button or coin input; apply_lamp puts back 0 when it is
// neither.
constexpr int kHandPoint = -21;
constexpr uint32_t kBit(int n) {
  return 1u << n;
}

// Compares the exact class name, so a derived class does not match its base as it would with
// dynamic_cast.
bool is(const TComponent& c, const char* name) {
  return std::string_view(c.ClassName()) == name;
}

// Splits a nine-bit number: the low eight bits go to bits 0-7, the ninth to bit 28. Lamp 300 is
// 0x12C and gives 0x1000002C.
uint32_t first_lamp_bits(int n) {
  return static_cast<uint32_t>(n & 0xFF) | (static_cast<uint32_t>((n >> 8) & 1) << 28);
}
// The same split for a second lamp, in bits 8-15 and bit 29: lamp 300 gives 0x20002C00.
uint32_t second_lamp_bits(int n) {
  return (static_cast<uint32_t>(n & 0xFF) << 8) | (static_cast<uint32_t>((n >> 8) & 1) << 29);
}
// A reel number has four bits, three in bits 0-2 and the fourth in bit 28: reel 9 gives
// 0x10000001.
uint32_t reel_bits(int n) {
  return static_cast<uint32_t>(n & 7) | (static_cast<uint32_t>((n >> 3) & 1) << 28);
}
// Tag work is done unsigned, so that bit 31 can be set, cleared and masked without sign trouble.
uint32_t utag(const TComponent* c) {
  return static_cast<uint32_t>(c->Tag);
}
void set_tag(TComponent* c, uint32_t t) {
  c->Tag = static_cast<int32_t>(t);
}

bool lamp_number(int n) {
  return n >= 0 && n < kLamps;
}
std::string num(int n) {
  return std::to_string(n);
}
// A reel lamp field: blank below -1.
std::string reel_lamp_text(int n) {
  return n < -1 ? std::string() : num(n);
}
// A reel lamp number from its field; what no lamp can answer to stores the blank value.
int reel_lamp_value(const std::string& text) {
  // Text that is no number counts as lamp 0 and -1 is kept. Other values outside the lamp range
  // become -2, which reel_lamp_text shows as blank.
  int v = ReadInt(text, 0);
  return v >= -1 && v < kLamps ? v : -2;
}

// Takes the whole text or nothing, apart from spaces around it: "12a" fails because strtol stops
// at the a. Base 16 needs the 0x prefix, so " 0x1F " gives 31 and "1F" fails. On failure out is
// not written.
bool parse_int(const std::string& text, int base, int& out) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string s = text.substr(b, e - b);
  if (s.empty()) return false;
  const char* p = s.c_str();
  if (base == 16) {
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    p += 2;
  } else if (*p == '+' || *p == '-') {
    if (s.size() == 1) return false;
  }
  // strtol would itself skip a space or accept a sign after the prefix, so "0x-5" has to be turned
  // down here.
  if (*p == ' ' || *p == '+' || (base == 16 && *p == '-')) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(p, &end, base);
  // long may be wider than int, so 3000000000 can pass strtol without an error and must be caught
  // by the range test.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// Gives null for another class. Where the load and apply methods use the result unchecked, they
// rely on TabFor having matched the class name.
template <class T>
T* as(TComponent* c) {
  return dynamic_cast<T*>(c);
}

// Unlinks a reel's lamp numbers from first on and, when link, takes them from the fields (blank:
// no lamp) and links each at its position.
template <class R, size_t N>
void relink_reel_lamps(LayoutEdit& layout, R* r, int first,
                       const std::array<std::string, N>& fields, bool link) {
  // Field k belongs to lamp position first + k, so with first 1 and three fields the positions are
  // 1 to 3.
  for (int k = 0; k < static_cast<int>(N); ++k) {
    const int i = first + k;
    // The map entry is found by the old lamp number, so it must go before SetLampNumber overwrites
    // that number. Without link the reel keeps its numbers and loses only the map entries.
    layout.RemoveLampMapEntry(r->GetLampNumber(i), r);
    if (!link) continue;
    const std::string& text = fields[static_cast<size_t>(k)];
    r->SetLampNumber(i, text.empty() ? -2 : reel_lamp_value(text));
    layout.AddLampMapEntry(r->GetLampNumber(i), r, 0xFFFF, i, 0);
  }
}

}  // namespace

const char* TabCaption(Tab t) {
  // Indexed by the Tab value, so the captions must stay in the order of the enum.
  static const char* const kCaptions[kTabCount] = {
      "Lamp",    "Label",      "CheckBox",  "Bitmap",    "LED Digit",  "LED Lamp",
      "LED seg", "Alpha",      "Dot Alpha", "BFM Led",   "Reel",       "Band Reel",
      "Frame",   "Background", "Button",    "Disc Reel", "Dot Matrix", "No Properties"};
  int i = static_cast<int>(t);
  return i >= 0 && i < kTabCount ? kCaptions[i] : "No Properties";
}

Tab TabFor(const TComponent& c) {
  if (is(c, "TLamp2")) return Tab::kLamp;
  if (is(c, "TLabel")) return Tab::kLabel;
  if (is(c, "TCheckBox")) return Tab::kCheckBox;
  // An image with any other Tag falls through to "No Properties".
  if (is(c, "TImage") && c.Tag == 0x10000) return Tab::kBitmap;
  if (is(c, "TSevenSegment")) return Tab::kLedDigit;
  // Bit 12 tells the two uses of an LED apart. apply_led_lamp sets it; apply_led_seg writes at
  // most 15 * 16 + 7 = 247, which never reaches it.
  if (is(c, "TzLed")) return (c.Tag & (1 << 12)) ? Tab::kLedLamp : Tab::kLedSeg;
  if (is(c, "TAlpha")) return Tab::kAlpha;
  if (is(c, "TDotAlpha")) return Tab::kDotAlpha;
  if (is(c, "TBFMLED")) return Tab::kBfmLed;
  if (is(c, "TReel") || is(c, "TFancyReel")) return Tab::kReel;
  if (is(c, "TBandReel")) return Tab::kBandReel;
  if (is(c, "TFrame2")) return Tab::kFrame;
  if (is(c, "TCanvasPanel")) return Tab::kBackground;
  if (is(c, "TzcShapeBitColBtn")) return Tab::kButton;
  if (is(c, "TDiscReel")) return Tab::kDiscReel;
  if (is(c, "TDotmatrix")) return Tab::kDotMatrix;
  return Tab::kNone;
}

// The default replaces blank or unreadable text only. A readable number can still be out of range,
// so callers check it themselves where it matters.
int ReadInt(const std::string& text, int def) {
  int v = 0;
  return parse_int(text, 10, v) ? v : def;
}

// Needs the prefix that KeyText writes: "0x41" gives 65, while "41" gives the default.
int ReadHex(const std::string& text, int def) {
  int v = 0;
  return parse_int(text, 16, v) ? v : def;
}

// Key 0 means no key and shows as blank. Otherwise the low byte is written, so 65 becomes "0x41",
// which ReadHex can read back.
std::string KeyText(int key) {
  if (key == 0) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02x", key & 0xFF);
  return buf;
}

// Returns nothing for codes outside 1 to 255 and for F7 to F12, which therefore cannot be assigned
// to a component.
std::optional<std::string> CapturedKey(int vk) {
  constexpr int kF7 = 118, kF12 = 123;
  if (vk <= 0 || vk > 0xFF || (vk >= kF7 && vk <= kF12)) return std::nullopt;
  return KeyText(vk);
}

// The position in this list is what gets stored: index 0 is no coin, and an entry at index 2 is
// saved as coin 1. Reordering the entries would change the meaning of saved components.
const std::vector<std::string>& CoinItems() {
  static const std::vector<std::string> items = [] {
    std::vector<std::string> v = {"",        "5  JPM",  "10 JPM",  "20 JPM",  "Tk JPM",  "50 JPM",
                                  "£1 JPM",  "£2 JPM",  "5  MPU4", "10 MPU4", "20 MPU4", "50 MPU4",
                                  "£1 MPU4", "£2 MPU4", "£1 MPU5", "£2 MPU5"};
    // Eight more entries, the powers of two from 1 to 128, follow the sixteen named ones, so valid
    // indexes run from 0 to 23.
    for (int b = 1; b <= 128; b <<= 1) v.push_back(num(b));
    return v;
  }();
  return items;
}

const std::vector<std::string>& LampShapeItems() {
  static const std::vector<std::string> items = {
      "Rectangle(Square)", "Square",        "Rectangle(Round)", "Square(Round)",
      "Ellipse",           "Circle",        "Diamond",          "Star",
      "Polygon",           "Triangle Left", "Triangle Right",   "Triangle Up",
      "Triangle Down"};
  return items;
}

const std::vector<std::string>& FrameShapeItems() {
  static const std::vector<std::string> items = {"Box",         "Frame",     "Top Line",
                                                 "Bottom Line", "Left Line", "Right Line"};
  return items;
}

// Rearranges a one-row strip of digits into eight rows, filled column by column. A strip 1088 wide
// with digits 17 wide has 64 cells and gives eight columns; cell 10 lands in row 2 of column 1.
QImage AlphaPreview(const QImage& strip, int digit_width) {
  if (digit_width <= 0 || strip.isNull()) return {};
  const int cells = strip.width() / digit_width;
  // Cells beyond the last full group of eight are left out, and a strip with fewer than eight
  // gives an empty image.
  const int columns = cells / 8;
  if (columns <= 0) return {};
  const int h = strip.height();
  QImage out(columns * digit_width, 8 * h, QImage::Format_ARGB32);
  out.fill(Qt::black);
  // One 32-bit format on both sides lets the loop copy pixels as QRgb values.
  const QImage src = strip.convertToFormat(QImage::Format_ARGB32);
  for (int i = 0; i < columns * 8; ++i)
    for (int y = 0; y < h; ++y) {
      const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y)) + i * digit_width;
      auto* d = reinterpret_cast<QRgb*>(out.scanLine((i % 8) * h + y)) + (i / 8) * digit_width;
      std::copy(s, s + digit_width, d);
    }
  return out;
}

// Call it after the layout's current component changes. The tab must be set before ShowBounds,
// which treats the background differently, and without a component the tab fields keep their old
// contents.
void PropertiesModel::Update() {
  shown_ = layout_.CurrentComponent;
  Caption.clear();
  tab_ = shown_ ? TabFor(*shown_) : Tab::kNone;
  if (!shown_) return;
  ShowBounds(shown_->Left, shown_->Top, shown_->Left + shown_->Width, shown_->Top + shown_->Height);
  load();
}

// Must be told when a component goes away, or shown_ would dangle. Other components are ignored.
void PropertiesModel::Forget(const TComponent* c) {
  if (c != shown_) return;
  shown_ = nullptr;
  tab_ = Tab::kNone;
}

void PropertiesModel::load() {
  TComponent* c = shown_;
  const TagFields f = DecodeTag(c->Tag);
  switch (tab_) {
    case Tab::kLamp:
      load_lamp(c);
      break;
    case Tab::kLabel: {
      auto* l = as<TLabel>(c);
      Caption = l->Caption;
      CaptionFont = l->Font;
      label.transparent = l->Transparent;
      label.background = l->Color;
      label.text = l->Font.color;
      label.lamp = f.has_lamp ? num(f.lamp) : "";
      break;
    }
    case Tab::kCheckBox: {
      auto* b = as<TCheckBox>(c);
      Caption = b->Caption;
      CaptionFont = b->Font;
      // The input number sits in bits 8-14 of the Tag: 0x500 is input 5.
      check.number = num((c->Tag >> 8) & 0x7F);
      break;
    }
    case Tab::kBitmap: {
      auto* i = as<TImage>(c);
      bitmap.picture = i->Picture;
      bitmap.transparent = i->Transparent;
      break;
    }
    case Tab::kLedDigit: {
      auto* d = as<TSevenSegment>(c);
      digit.left_dp = !d->DPRight();
      digit.seg16 = d->Seg14();
      digit.dp_on = d->DPOn();
      digit.programmable = d->Programmable();
      digit.colour = d->OnColor();
      digit.thickness = num(d->Thickness());
      digit.hspacing = num(d->HorzSpace());
      digit.vspacing = num(d->VertSpace());
      digit.spacing = num(d->Space());
      for (int i = 0; i < 16; ++i) {
        int m = d->GetMasks(i);
        digit.seg[static_cast<size_t>(i)] =
            digit.programmable && m >= 0 && m < kNoLamp ? num(m) : "";
      }
      // Settles which segment fields are open and shows the digit number, both from the values
      // just loaded.
      Seg16Click();
      break;
    }
    case Tab::kLedLamp: {
      auto* l = as<TzLed>(c);
      led_lamp.lamp = num(f.lamp);
      led_lamp.colour = l->LEDColor;
      break;
    }
    case Tab::kLedSeg: {
      auto* l = as<TzLed>(c);
      led_seg.enabled.fill(false);
      led_seg.colour.fill(colors::clRed);
      // 255 means that no segment is selected; apply_led_seg accepts 0 to 7 only.
      led_seg.selected = 255;
      // A segment LED keeps its digit from bit 4 up and its segment in bits 0-3: Tag 0x35 is digit
      // 3, segment 5. Digits above 15 count as unassigned.
      const int d = (c->Tag >> 4) & 0xFF;
      const int s = c->Tag & 0x0F;
      led_seg.digit = d > 15 ? "" : num(d);
      if (d <= 15 && s < 8) {
        led_seg.enabled[static_cast<size_t>(s)] = true;
        led_seg.colour[static_cast<size_t>(s)] = l->LEDColor;
        led_seg.selected = s;
      }
      break;
    }
    case Tab::kAlpha: {
      auto* a = as<TAlpha>(c);
      alpha.preview = AlphaPreview(a->GetBitmap(), a->DigitWidth());
      alpha.number = num(c->Tag);
      alpha.colour = a->Colour();
      alpha.reversed = a->Reversed();
      alpha.width = num(a->DigitWidth());
      break;
    }
    case Tab::kDotAlpha: {
      auto* a = as<TDotAlpha>(c);
      dot_alpha.number = num(c->Tag);
      dot_alpha.colour = a->Colour();
      dot_alpha.size_x = num(a->SizeX());
      dot_alpha.size_y = num(a->SizeY());
      break;
    }
    case Tab::kBfmLed: {
      auto* b = as<TBFMLED>(c);
      bfm.colour = b->Colour();
      bfm.size_x = num(b->SizeX());
      bfm.size_y = num(b->SizeY());
      bfm.spacing = num(b->Spacing());
      break;
    }
    case Tab::kDotMatrix:
      dot_matrix.size = num(as<TDotmatrix>(c)->Size());
      break;
    case Tab::kReel:
      load_reel(c);
      break;
    case Tab::kBandReel: {
      auto* r = as<TBandReel>(c);
      band.number = num(f.reel);
      band.stops = num(r->GetStops());
      band.offset = num(r->GetOffset());
      band.border = num(r->BorderWidth);
      band.border_colour = r->BorderColour;
      band.motor_steps = num(r->GetTotalSteps());
      band.mask = r->LampMask();
      band.lamps = r->Lamps;
      band.vertical = r->Vertical();
      band.reverse = r->Reversed();
      for (int i = 0; i < 5; ++i)
        band.lamp[static_cast<size_t>(i)] = reel_lamp_text(r->GetLampNumber(i));
      break;
    }
    case Tab::kFrame: {
      auto* fr = as<TFrame2>(c);
      frame.raised = fr->Style == bsRaised;
      frame.shape = fr->Shape;
      break;
    }
    case Tab::kBackground:
      // The background's values come from the layout's main panel rather than from c.
      background.picture = layout_.MainPanel.GetBackground();
      background.colour = layout_.MainPanel.Color();
      break;
    case Tab::kButton:
      load_button(c);
      break;
    case Tab::kDiscReel:
      load_disc(c);
      break;
    case Tab::kNone:
    case Tab::kCount:
      break;
  }
}

void PropertiesModel::load_lamp(TComponent* c) {
  auto* l = as<TLamp2>(c);
  const TagFields f = DecodeTag(c->Tag);
  lamp.shape = l->Shape();
  lamp.off = l->BackColor();
  lamp.colour1 = l->Colour1();
  lamp.colour2 = f.has_lamp2 ? l->Colour2() : colors::clWhite;
  lamp.points = num(l->Vectors());
  lamp.round = num(l->RoundPerc());
  lamp.angle = num(l->StartingAngle());
  lamp.transparent = l->Trans();
  // The Tag flag that DecodeTag names graphic feeds the no-outline option here; whether the lamp
  // shows a picture is read from its surface type.
  lamp.no_outline = f.graphic;
  lamp.graphic = l->SurfaceType() == stBrushImage;
  Caption = l->Caption();
  CaptionFont = l->Font;
  lamp.on_image1 = l->OnImage1();
  lamp.on_image2 = l->OnImage2();
  lamp.off_image = l->OffImage();
  lamp.state = l->GetState();
  lamp.lamp1 = num(f.lamp);
  lamp.lamp2 = f.has_lamp2 ? num(f.lamp2) : "";
  lamp.coin = 0;
  lamp.button.clear();
  if (f.auxiliary) {
    // Shifted by one because index 0 of CoinItems is the blank entry. Coin and button were both
    // cleared above, so at most one of them is filled.
    lamp.coin = l->Button + 1;
  } else if (f.as_button) {
    lamp.button = num(l->Button);
  }
  // Opens or locks the two fields to match what was just loaded.
  LButtonChange();
  lamp.key = KeyText(f.key);
}

void PropertiesModel::load_button(TComponent* c) {
  auto* b = as<TzcShapeBitColBtn>(c);
  const TagFields f = DecodeTag(c->Tag);
  button.coin = 0;
  button.number = num(f.input);
  // For an auxiliary input the number is a coin, so it moves to the coin list and the number field
  // is emptied.
  if (f.auxiliary) {
    button.coin = f.input + 1;
    button.number.clear();
  }
  NumberChange();
  button.lamp1 = f.has_lamp ? num(f.lamp) : "";
  button.on = f.has_lamp ? b->OnColor : colors::clWhite;
  // Lamp2 holds the lamp number plus one, which leaves 0 free for none: a value of 1 means lamp 0.
  button.lamp2 = b->Lamp2() != 0 ? num(b->Lamp2() - 1) : "";
  button.off = b->OffColor;
  button.shape = b->Shape;
  Caption = b->Caption;
  CaptionFont = b->Font;
  button.off_bitmap = b->OffBitmap;
  button.on_bitmap = b->OnBitmap;
  button.on_bitmap2 = b->OnBitmap2;
  button.key = KeyText(f.key);
  button.lock = f.lit_enable;
  button.graphic = b->Graphic;
  button.state = b->State() ? 1 : b->State2() ? 2 : 0;
}

namespace {
// The fields both picture reels have.
template <class R>
void load_reel_common(ReelFields& f, const R& r) {
  f.stops = num(r.GetStops());
  f.rheight = num(r.RHeight());
  f.offset = num(r.GetOffset());
  f.border = num(r.BorderWidth);
  f.flag = num(r.Flag);
  f.winlines = num(r.WinLines);
  f.winline_size = num(r.WinLineWidth);
  f.toggle = r.Toggle;
  f.invert = r.Inverted;
  f.reverse = r.Reversed();
  f.motor_steps = num(r.GetTotalSteps());
  f.custom = r.CustomLamps;
}

// Writes the settings both reel classes name alike. The height is left to apply_reel, because the
// two classes set it through different methods.
template <class R>
void apply_reel_common(const ReelFields& f, R& r) {
  r.SetStops(ReadInt(f.stops, 16));
  r.SetOffset(ReadInt(f.offset, 0));
  r.BorderWidth = ReadInt(f.border, 1);
  r.Flag = ReadInt(f.flag, 0);
  r.WinLines = ReadInt(f.winlines, 0);
  r.WinLineWidth = ReadInt(f.winline_size, 0);
  r.Toggle = f.toggle;
  r.Inverted = f.invert;
  r.SetReversed(f.reverse);
  r.SetTotalSteps(ReadInt(f.motor_steps, 96));
  r.CustomLamps = f.custom;
}
}  // namespace

void PropertiesModel::load_reel(TComponent* c) {
  reel.number = num(DecodeTag(c->Tag).reel);
  if (auto* r = as<TFancyReel>(c)) {
    reel.fancy = true;
    load_reel_common(reel, *r);
    // A fancy reel does not supply coverage, smooth and horizontal, so they are reset; otherwise
    // the values of an earlier plain reel would stay on the tab.
    reel.coverage.clear();
    reel.border_colour = r->BorderColour;
    reel.smooth = false;
    reel.lamps = r->Lamps;
    reel.horizontal = false;
    reel.mask = r->LampMask();
    // A fancy reel numbers these lamps 1 to 3 and a plain reel 0 to 2; both fill fields 0 to 2.
    for (int i = 0; i < 3; ++i)
      reel.lamp[static_cast<size_t>(i)] = reel_lamp_text(r->GetLampNumber(i + 1));
    return;
  }
  auto* r = as<TReel>(c);
  reel.fancy = false;
  load_reel_common(reel, *r);
  reel.coverage = num(r->Coverage);
  reel.border_colour = r->BorderColor;
  reel.smooth = r->Smooth();
  reel.lamps = r->ReelLamps;
  reel.horizontal = r->Horizontal();
  reel.mask = r->Mask();
  for (int i = 0; i < 3; ++i)
    reel.lamp[static_cast<size_t>(i)] = reel_lamp_text(r->GetLampNumber(i));
}

void PropertiesModel::load_disc(TComponent* c) {
  auto* d = as<TDiscReel>(c);
  disc.outer_h = num(d->OuterH);
  disc.outer_l = num(d->OuterL);
  disc.inner_h = num(d->InnerH);
  disc.inner_l = num(d->InnerL);
  disc.lamp_size = num(d->Lampsize);
  disc.outline = num(d->Outline);
  disc.offset = num(d->GetOffset());
  disc.lamp_offset = num(d->LampOffset());
  disc.darkness = num(d->Darkness());
  disc.stops = num(d->GetStops());
  disc.steps = num(d->GetSteps());
  disc.invert = d->Inverted;
  disc.source = d->Source();
  disc.overlay = d->Overlay();
  disc.lamp_mask = d->LampMask();
  disc.number = num(DecodeTag(c->Tag).reel);
  for (int i = 0; i < 24; ++i) disc.lamp_numbers[static_cast<size_t>(i)] = d->GetMask(i);
  // Shows the lamp of the first position, now that all 24 numbers are loaded.
  UpDownClick(1);
}

// Returns a message when Apply is refused, and nullopt when it is done or nothing is shown.
std::optional<std::string> PropertiesModel::OKClick() {
  TComponent* c = shown_;
  if (!c) return std::nullopt;
  // Checked before anything is written, so that a refused Apply leaves no half-moved reel.
  if (tab_ == Tab::kDiscReel) {
    int n = 0;
    // apply_disc uses this number as a table index without a further check, so text and range are
    // both tested here.
    if (!parse_int(disc.number, 10, n)) return "'" + disc.number + "' is not a valid integer value";
    if (n < 0 || n >= LayoutTables::kReels)
      return "'" + disc.number + "' is not a valid reel number";
  }
  // Comes after the check, so a refused Apply does not mark the layout as edited.
  layout_.SetEdited();
  switch (tab_) {
    case Tab::kLamp:
      apply_lamp(c);
      break;
    case Tab::kLabel:
      apply_label(c);
      break;
    case Tab::kCheckBox:
      apply_check(c);
      break;
    case Tab::kBitmap:
      as<TImage>(c)->Transparent = bitmap.transparent;
      c->Invalidate();
      break;
    case Tab::kLedDigit:
      apply_digit(c);
      break;
    case Tab::kLedLamp:
      apply_led_lamp(c);
      break;
    case Tab::kLedSeg:
      apply_led_seg(c);
      break;
    case Tab::kAlpha: {
      auto* a = as<TAlpha>(c);
      a->SetColour(alpha.colour);
      a->SetReversed(alpha.reversed);
      a->SetDigitWidth(ReadInt(alpha.width, 17));
      break;
    }
    case Tab::kDotAlpha: {
      auto* a = as<TDotAlpha>(c);
      a->SetColour(dot_alpha.colour);
      a->SetSizeX(ReadInt(dot_alpha.size_x, 2));
      a->SetSizeY(ReadInt(dot_alpha.size_y, 2));
      break;
    }
    case Tab::kBfmLed: {
      auto* b = as<TBFMLED>(c);
      b->SetColour(bfm.colour);
      b->SetSizeX(ReadInt(bfm.size_x, 4));
      b->SetSizeY(ReadInt(bfm.size_y, 4));
      b->SetSpacing(ReadInt(bfm.spacing, 2));
      break;
    }
    case Tab::kDotMatrix:
      as<TDotmatrix>(c)->SetSize(ReadInt(dot_matrix.size, 7));
      break;
    case Tab::kReel:
      apply_reel(c);
      break;
    case Tab::kBandReel:
      apply_band(c);
      break;
    case Tab::kFrame: {
      auto* fr = as<TFrame2>(c);
      fr->Style = frame.raised ? bsRaised : bsLowered;
      fr->Shape = frame.shape;
      c->Invalidate();
      break;
    }
    case Tab::kBackground:
      apply_background();
      break;
    case Tab::kButton:
      apply_button(c);
      break;
    case Tab::kDiscReel:
      apply_disc(c);
      break;
    case Tab::kNone:
    case Tab::kCount:
      break;
  }
  // The board's refreshes show their values again on whatever is bound now.
  layout_.tables.generation += 1;
  return std::nullopt;
}

// Rewires a lamp in the order first lamp, second lamp, input, key. before keeps the old numbers,
// because the Tag they came from is rewritten on the way.
void PropertiesModel::apply_lamp(TComponent* c) {
  auto* l = as<TLamp2>(c);
  const TagFields before = DecodeTag(c->Tag);
  const int n = ReadInt(lamp.lamp1, kNoLamp);
  if (lamp_number(n)) {
    layout_.RemoveLampMapEntry(before.lamp, c);
    if (before.has_lamp2) layout_.RemoveLampMapEntry(before.lamp2, c);
    // Starts a fresh Tag, which drops the second lamp, the input flags and the key. The steps
    // below set them again from the fields.
    set_tag(c, first_lamp_bits(n) | kBit(17));
    layout_.AddLampMapEntry(n, c, lamp.colour1, 1, 0);
    l->SetColour1(lamp.colour1);
    c->Hint = num(n);
    l->SetCaption(Caption);
    l->Font = CaptionFont;
    l->FontChanged();
  }
  const int m = ReadInt(lamp.lamp2, kNoLamp);
  if (!lamp.lamp2.empty() && lamp_number(m)) {
    // Without a new first lamp the old second entry is still there; applying again must not
    // leave two.
    const TagFields now = DecodeTag(c->Tag);
    if (now.has_lamp2) layout_.RemoveLampMapEntry(now.lamp2, c);
    // The old second number and its ninth bit are cleared first; or-ing a new number over the old
    // one would mix the two.
    set_tag(c, (utag(c) & ~(0xFF00u | kBit(29))) | second_lamp_bits(m) | kBit(16));
    layout_.AddLampMapEntry(m, c, lamp.colour2, 2, 0);
    l->SetColour2(lamp.colour2);
  }
  const int b = ReadInt(lamp.button, 128);
  if (!lamp.button.empty()) {
    if (b >= 0 && b < LayoutEdit::kInputs) {
      l->Button = b;
      // Bit 30 marks an ordinary button and bit 31 a coin input. Each branch clears the other bit,
      // so a lamp is never both.
      set_tag(c, (utag(c) | kBit(30)) & ~kBit(31));
      c->Cursor = kHandPoint;
    }
  } else if (lamp.coin <= 0 || lamp.coin >= static_cast<int>(CoinItems().size())) {
    set_tag(c, utag(c) & ~(kBit(30) | kBit(31)));
    c->Cursor = 0;
  } else {
    l->Button = lamp.coin - 1;
    set_tag(c, (utag(c) | kBit(31)) & ~kBit(30));
    c->Hint = "Coin " + num(lamp.coin - 1);
    c->Cursor = kHandPoint;
  }
  set_tag(c, lamp.no_outline ? utag(c) | kBit(18) : utag(c) & ~kBit(18));
  l->SetTrans(lamp.transparent);
  l->SetStartingAngle(ReadInt(lamp.angle, 90));
  l->SetBackColor(lamp.off);
  l->SetColour1(lamp.colour1);
  l->SetColour2(lamp.colour2);

  auto& keys = layout_.KeyControls;
  // The key is released only if this lamp still holds it; another component may have taken it
  // since.
  if (keys[static_cast<size_t>(before.key)] == c) keys[static_cast<size_t>(before.key)] = nullptr;
  int k = ReadHex(lamp.key, 0);
  if (k < 0 || k >= LayoutEdit::kKeys) k = 0;
  // The key code sits in bits 20-27: 0x41 becomes 0x04100000. Unreadable or out-of-range text has
  // become 0, which means no key.
  set_tag(c, (utag(c) & ~0x0FF00000u) | (static_cast<uint32_t>(k) << 20));
  if (k != 0) keys[static_cast<size_t>(k)] = c;
}

void PropertiesModel::apply_label(TComponent* c) {
  auto* l = as<TLabel>(c);
  l->Caption = Caption;
  l->Font = CaptionFont;
  l->Transparent = label.transparent;
  l->Color = label.background;
  // Must follow the font assignment, since CaptionFont brings its own colour.
  l->Font.color = label.text;
  const TagFields f = DecodeTag(c->Tag);
  if (f.has_lamp) {
    // The old link goes first, and the label is made visible so that one left without a lamp can
    // be seen. A blank lamp field then leaves it unlinked.
    layout_.RemoveLampMapEntry(f.lamp, c);
    c->Tag = 0;
    l->SetVisible(true);
  }
  const int d = ReadInt(label.lamp, kNoLamp);
  if (!label.lamp.empty() && lamp_number(d)) {
    layout_.AddLampMapEntry(d, c, l->Font.color, 1, 0);
    set_tag(c, first_lamp_bits(d) | kBit(17));
  }
  c->Invalidate();
}

void PropertiesModel::apply_check(TComponent* c) {
  auto* b = as<TCheckBox>(c);
  b->Caption = Caption;
  b->Font = CaptionFont;
  const int n = ReadInt(check.number, 256);
  // The default of 256 fails this test, so unreadable text keeps the old input number.
  if (n >= 0 && n < 48) {
    auto& slot = layout_.InputControls[static_cast<size_t>((c->Tag >> 8) & 0x7F)];
    // Cleared only if this box is still in the slot, as another control may have taken the number.
    if (slot == c) slot = nullptr;
    c->Tag = n << 8;
    layout_.InputControls[static_cast<size_t>(n)] = c;
    c->Hint = num(n);
  }
  c->Invalidate();
}

void PropertiesModel::apply_digit(TComponent* c) {
  auto* d = as<TSevenSegment>(c);
  // Read before SetProgrammable overwrites it; the last branch needs to know that the digit is
  // leaving the programmable state.
  const bool was_programmable = d->Programmable();
  d->SetDPRight(!digit.left_dp);
  d->SetSeg14(digit.seg16);
  d->SetDPOn(digit.dp_on);
  d->SetProgrammable(digit.programmable);
  d->SetOnColor(digit.colour);
  d->SetThickness(ReadInt(digit.thickness, 5));
  d->SetHorzSpace(ReadInt(digit.hspacing, 20));
  d->SetVertSpace(ReadInt(digit.vspacing, 6));
  d->SetSpace(ReadInt(digit.spacing, 6));
  auto& digit_slots = layout_.tables.DigitSlots;
  if (digit.programmable) {
    // A digit slot must not keep a digit that the lamp map now drives (nor outlive it).
    for (auto& s : digit_slots)
      if (s.digit == d) s.digit = nullptr;
    for (int i = 0; i < 16; ++i) {
      const auto ui = static_cast<size_t>(i);
      if (lamp_number(d->GetMasks(i))) layout_.RemoveLampMapEntry(d->GetMasks(i), c);
      const std::string& text = digit.seg[ui];
      const int o = ReadInt(text, kNoLamp);
      if (!text.empty() && lamp_number(o)) {
        // Each segment has its own bit in the entry: segment 3 is linked with mask 8.
        layout_.AddLampMapEntry(o, c, 0xFFFF, 0, 1 << i);
        d->SetMasks(i, o);
      }
    }
  } else if (was_programmable) {
    // Back to an ordinary digit: its lamps no longer drive it, so their entries go and it returns
    // to the digit slot its Tag names.
    for (int i = 0; i < 16; ++i) layout_.RemoveLampMapEntry(d->GetMasks(i), c);
    const int n =
        ((c->Tag % LayoutTables::kDigits) + LayoutTables::kDigits) % LayoutTables::kDigits;
    digit_slots[static_cast<size_t>(n)].digit = d;
  }
}

void PropertiesModel::apply_led_lamp(TComponent* c) {
  auto* l = as<TzLed>(c);
  layout_.RemoveLampMapEntry(DecodeTag(c->Tag).lamp, c);
  int n = ReadInt(led_lamp.lamp, kNoLamp);
  // Unusable numbers become 320, which fits the nine bits of the Tag. The LED then stays a lamp
  // LED, by bit 12, without an entry in the map.
  if (!lamp_number(n)) n = kNoLamp;
  set_tag(c, first_lamp_bits(n) | kBit(12));
  l->LEDColor = led_lamp.colour;
  l->Repaint();
  if (n < kNoLamp) layout_.AddLampMapEntry(n, c, 0xFF, 1, 0);
}

void PropertiesModel::apply_led_seg(TComponent* c) {
  auto* l = as<TzLed>(c);
  const int sel = led_seg.selected;
  if (sel >= 0 && sel < 8) l->LEDColor = led_seg.colour[static_cast<size_t>(sel)];
  auto& digit_slots = layout_.tables.DigitSlots;
  const int d0 = (c->Tag >> 4) & 0xFF, s0 = c->Tag & 0x0F;
  // The LED leaves its old place before it takes a new one, and only if that place still points to
  // it.
  if (d0 < 16 && s0 < 8) {
    auto& seg = digit_slots[static_cast<size_t>(d0)].segments[static_cast<size_t>(s0)];
    if (seg == l) seg = nullptr;
  }
  const int d = ReadInt(led_seg.digit, 255);
  if (d >= 0 && d < 16 && sel >= 0 && sel < 8) {
    auto& seg = digit_slots[static_cast<size_t>(d)].segments[static_cast<size_t>(sel)];
    // A segment place holds one LED, so another one found there is deleted from the layout. The
    // test against l keeps the LED from deleting itself when its place has not changed.
    if (seg && seg != l)
      if (auto* other = dynamic_cast<TComponent*>(seg)) layout_.DeleteComponent(other);
    seg = l;
    // The layout that load reads back: digit 3, segment 5 gives 53, which is 0x35.
    c->Tag = d * 16 + sel;
    c->Hint = num(d) + " , " + num(sel);
  }
  l->Repaint();
}

// Changes the reel number in the Tag and moves the reel's slot and kind along with it. A number
// without a slot is refused and the old one stays, so callers read the Tag again afterwards.
void PropertiesModel::renumber_reel(TComponent* c, int number) {
  if (number < 0 || number >= LayoutTables::kReels) return;
  const int old = DecodeTag(c->Tag).reel;
  set_tag(c, (utag(c) & ~(7u | kBit(28))) | reel_bits(number));
  auto& t = layout_.tables;
  // Nothing moves when the number is unchanged or when the old slot belongs to another control.
  if (old == number || old >= LayoutTables::kReels ||
      t.ReelSlots[static_cast<size_t>(old)].control != c)
    return;
  // The slot follows the reel, so that a later delete clears the right one.
  t.ReelSlots[static_cast<size_t>(number)] = t.ReelSlots[static_cast<size_t>(old)];
  t.ReelKinds[static_cast<size_t>(number)] = t.ReelKinds[static_cast<size_t>(old)];
  t.ReelSlots[static_cast<size_t>(old)] = ReelSlot{};
  t.ReelKinds[static_cast<size_t>(old)] = kReelKindNone;
}

void PropertiesModel::apply_reel(TComponent* c) {
  const int number = ReadInt(reel.number, 9);
  // Exactly one of these two is expected to be non-null, because the reel tab is given to these
  // two classes only.
  auto* fancy = as<TFancyReel>(c);
  auto* plain = as<TReel>(c);
  if (fancy) {
    apply_reel_common(reel, *fancy);
    fancy->SetReelHeight(ReadInt(reel.rheight, 3));
    fancy->BorderColour = reel.border_colour;
    fancy->Lamps = reel.lamps;
    fancy->SetLampMask(&reel.mask);
    // A fancy reel's lamps are linked whatever the custom option says, from position 1 on.
    relink_reel_lamps(layout_, fancy, 1, reel.lamp, true);
  } else {
    apply_reel_common(reel, *plain);
    plain->SetRHeight(ReadInt(reel.rheight, 3));
    // Derived from the count, so the flag and the number of win lines cannot disagree.
    plain->WinLine = plain->WinLines > 0;
    plain->Coverage = ReadInt(reel.coverage, 100);
    plain->BorderColor = reel.border_colour;
    plain->SetSmooth(reel.smooth);
    plain->ReelLamps = reel.lamps;
    plain->SetHorizontal(reel.horizontal);
    plain->SetMask(&reel.mask);
    // Without the custom option the old lamp entries are removed and no new ones are made.
    relink_reel_lamps(layout_, plain, 0, reel.lamp, reel.custom);
  }
  renumber_reel(c, number);
  // Read from the Tag, not from the field, because renumber_reel may have refused the number.
  const int n = DecodeTag(c->Tag).reel;
  // A Tag may name reels 10-15, which have no slot.
  ReelSlot none;
  auto& t = layout_.tables;
  // When the reel does not hold the slot, the writes below go to the local none and are dropped,
  // so another reel's slot is not changed.
  ReelSlot& slot = n < LayoutTables::kReels && t.ReelSlots[static_cast<size_t>(n)].control == c
                       ? t.ReelSlots[static_cast<size_t>(n)]
                       : none;
  if (fancy) {
    fancy->Number = n;
    slot.fancy_lamps = fancy->Lamps;
  } else {
    plain->Number = n;
    c->Hint = num(n) + " " + num(plain->GetStops());
    slot.reel_lamps = plain->ReelLamps;
  }
  slot.custom_lamps = reel.custom;
  c->Invalidate();
}

void PropertiesModel::apply_band(TComponent* c) {
  auto* r = as<TBandReel>(c);
  r->SetStops(ReadInt(band.stops, 16));
  r->SetOffset(ReadInt(band.offset, 0));
  r->BorderWidth = ReadInt(band.border, 1);
  r->BorderColour = band.border_colour;
  r->SetTotalSteps(ReadInt(band.motor_steps, 96));
  r->SetLampMask(&band.mask);
  r->Lamps = band.lamps;
  r->SetVertical(band.vertical);
  r->SetReversed(band.reverse);
  // The lamps option decides whether the band's lamps are linked or just taken out of the map.
  relink_reel_lamps(layout_, r, 0, band.lamp, band.lamps);
  renumber_reel(c, ReadInt(band.number, 9));
  // Taken from the Tag, which keeps the old number if the new one was refused.
  r->Number = DecodeTag(c->Tag).reel;
  r->Invalidate();
}

void PropertiesModel::apply_background() {
  TCanvasPanel& p = layout_.MainPanel;
  // A missing picture is passed as a null pointer, not as an empty image.
  p.LoadBackground(background.picture.isNull() ? nullptr : &background.picture);
  p.SetColor(background.colour);
  // Sizes of 0 or less, or above the panel's limit, fall back to the default, so a width of 0
  // gives 800.
  auto side = [](const std::string& text, int def) {
    int v = ReadInt(text, def);
    return v > 0 && v <= TCanvasPanel::kMaxSide ? v : def;
  };
  // InstallInspector supplies this function; without it the window keeps its size.
  if (set_form_size) set_form_size(side(PWidth, 800), side(PHeight, 600));
}

// Takes the button out of the lamp map and the input table by its old values, then builds its Tag
// again from 0. The removals must come first, since the old numbers are gone afterwards.
void PropertiesModel::apply_button(TComponent* c) {
  auto* b = as<TzcShapeBitColBtn>(c);
  const TagFields before = DecodeTag(c->Tag);
  if (before.has_lamp) {
    layout_.RemoveLampMapEntry(before.lamp, c);
    set_tag(c, utag(c) & ~kBit(17));
  }
  if (b->Lamp2() != 0) {
    layout_.RemoveLampMapEntry(b->Lamp2() - 1, c);
    b->SetLamp2(0);
  }
  auto& inputs = layout_.InputControls;
  // For a coin input the number is no index into this table, so auxiliary buttons are skipped.
  if (!before.auxiliary && inputs[static_cast<size_t>(before.input)] == c)
    inputs[static_cast<size_t>(before.input)] = nullptr;

  b->Caption = Caption;
  b->Font = CaptionFont;
  c->Tag = 0;
  b->MultipleLines = Caption.find('\n') != std::string::npos;

  if (button.coin > 0 && button.coin < static_cast<int>(CoinItems().size())) {
    // The list index less one goes to bits 8 and up, with bit 31 marking it as a coin: index 2
    // gives 0x80000100.
    set_tag(c, (static_cast<uint32_t>(button.coin - 1) << 8) | kBit(31));
    c->Hint = "Coin " + num(button.coin - 1);
  } else {
    const int n = ReadInt(button.number, 128);
    if (n >= 0 && n < LayoutEdit::kInputs) {
      c->Tag = n << 8;
      inputs[static_cast<size_t>(n)] = c;
      c->Hint = num(n);
    }
  }
  const int l = ReadInt(button.lamp1, kNoLamp);
  if (!button.lamp1.empty() && lamp_number(l)) {
    layout_.AddLampMapEntry(l, c, button.on, 1, 0);
    set_tag(c, utag(c) | first_lamp_bits(l) | kBit(17));
    // The lock bit is kept only together with a first lamp, as it is set inside this branch.
    if (button.lock) set_tag(c, utag(c) | kBit(19));
  }
  const int l2 = ReadInt(button.lamp2, kNoLamp);
  if (!button.lamp2.empty() && lamp_number(l2)) {
    layout_.AddLampMapEntry(l2, c, button.on, 2, 0);
    // Stored plus one, because 0 means no second lamp; load_button takes the one off again.
    b->SetLamp2(l2 + 1);
  }
  b->OnColor = button.on;
  b->OffColor = button.off;
  set_tag(c, utag(c) & ~0x0FF00000u);
  auto& keys = layout_.KeyControls;
  if (keys[static_cast<size_t>(before.key)] == c) keys[static_cast<size_t>(before.key)] = nullptr;
  const int k = ReadHex(button.key, 0);
  if (k > 0 && k < LayoutEdit::kKeys) {
    keys[static_cast<size_t>(k)] = c;
    // The same place in the Tag as for a lamp: bits 20-27.
    set_tag(c, utag(c) | (static_cast<uint32_t>(k) << 20));
  }
  c->Invalidate();
}

// Writes the disc's settings, then moves its slot and links its 24 lamp positions. It counts on
// OKClick having checked the reel number.
void PropertiesModel::apply_disc(TComponent* c) {
  auto* d = as<TDiscReel>(c);
  d->OuterH = ReadInt(disc.outer_h, 0);
  d->OuterL = ReadInt(disc.outer_l, 0);
  d->InnerH = ReadInt(disc.inner_h, 0);
  d->InnerL = ReadInt(disc.inner_l, 0);
  d->Lampsize = ReadInt(disc.lamp_size, 0);
  d->Outline = ReadInt(disc.outline, 0);
  d->SetOffset(ReadInt(disc.offset, 0));
  d->SetLampOffset(ReadInt(disc.lamp_offset, 0));
  d->SetDarkness(ReadInt(disc.darkness, 0));
  d->SetStops(ReadInt(disc.stops, 12));
  d->SetSteps(ReadInt(disc.steps, 96));
  d->Inverted = disc.invert;
  d->SetSrc(&disc.source);
  d->SetOverlay(&disc.overlay);
  d->SetLampMask(&disc.lamp_mask);

  const int number = ReadInt(disc.number, 0);
  auto& t = layout_.tables;
  const int old = DecodeTag(c->Tag).reel;
  const bool slotted =
      old < LayoutTables::kReels && t.ReelSlots[static_cast<size_t>(old)].control == c;
  // The old slot is emptied before the new one is filled. In the other order an unchanged number
  // would wipe the slot just written.
  if (slotted) {
    t.ReelSlots[static_cast<size_t>(old)] = ReelSlot{};
    t.ReelKinds[static_cast<size_t>(old)] = kReelKindNone;
  }
  set_tag(c, (utag(c) & ~(7u | kBit(28))) | reel_bits(number));
  // A fresh slot replaces the target's whole contents, so nothing of a former reel stays in it.
  ReelSlot slot;
  slot.disc = d;
  slot.control = c;
  t.ReelSlots[static_cast<size_t>(number)] = slot;
  // The refresh picks the reel's interface by kind; a disc must not be driven as another.
  t.ReelKinds[static_cast<size_t>(number)] = kReelKindDisc;

  for (int i = 0; i < 24; ++i) {
    if (lamp_number(d->GetMask(i))) layout_.RemoveLampMapEntry(d->GetMask(i), c);
    const int n = disc.lamp_numbers[static_cast<size_t>(i)];
    if (lamp_number(n)) {
      // Position i answers as bit i of the disc's state: the third position is linked with mask 4,
      // the bit that TestDown sets for it.
      layout_.AddLampMapEntry(n, c, 0xFFFF, 0, 1 << i);
      d->SetMask(i, n);
    }
  }
  d->Invalidate();
}

}  // namespace inspector
