/*
 * Moves published properties between live components and stream records, and tells the panel when
 * a component's look or place changes. Loading runs from component_from_stream through
 * ApplyProperty to the matching table entry's setter, where the props conversions turn a stream
 * value into a native one or throw PropertyError. Saving runs the other way: StreamProperties
 * calls the getters in table order and drops what need not be stored. Bitmap payloads have their
 * headers checked before Qt decodes them. The registry supplies new components by class name, and
 * names are compared without regard to case except in the event list.
 */
#include "components/component.h"

#include <QBuffer>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "components/pixel_budget.h"
#include "components/tcanvaspanel.h"

using stream::Value;
using stream::VType;

namespace {

// The size test comes first because std::equal walks b for as long as a lasts. The casts matter
// because std::tolower is undefined for negative char values.
bool iequal(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct NamedInt {
  const char* name;
  int value;
};

// Order matters where a value occurs twice: from_cursor takes the first match, so -22 is written
// as crSizeAll, while crSize is still accepted on reading.
constexpr NamedInt kCursors[] = {
    {"crDefault", 0},     {"crNone", -1},     {"crArrow", -2},      {"crCross", -3},
    {"crIBeam", -4},      {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},
    {"crSizeWE", -9},     {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},
    {"crNoDrop", -13},    {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16},
    {"crSQLWait", -17},   {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},
    {"crHandPoint", -21}, {"crSizeAll", -22}, {"crSize", -22}};

constexpr NamedInt kCharsets[] = {
    {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255}};

// The index of a name is its bit number in FontInfo::style.
const char* const kFontStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// Little-endian, whatever the host. The top byte is widened to unsigned before the shift, since a
// value of 128 or more shifted by 24 would not fit a signed int. The caller must ensure that four
// bytes are there.
uint32_t rd32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void wr32(std::vector<uint8_t>& v, uint32_t x) {
  for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
}
void wr16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

TComponent::~TComponent() = default;

// The mouse hooks test their binding first because calling an empty std::function throws.
void TComponent::MouseDown(Qt::MouseButton button, QPoint local) {
  if (OnMouseDown) OnMouseDown(this, button, local);
}
void TComponent::MouseMove(QPoint local) {
  if (OnMouseMove) OnMouseMove(this, local);
}
void TComponent::MouseUp(Qt::MouseButton button, QPoint local) {
  if (OnMouseUp) OnMouseUp(this, button, local);
}
void TComponent::Click() {
  if (OnClick) OnClick(this);
}

void TComponent::SetVisible(bool v) {
  if (v == visible_) return;
  // Hiding must repaint the area the control covered.
  Invalidate();
  visible_ = v;
  // Invalidate does nothing while visible_ is false, so just one of the two calls reaches the
  // panel: the earlier one when hiding, this one when showing.
  Invalidate();
}

void TComponent::SetEnabled(bool e) {
  if (e == enabled_) return;
  enabled_ = e;
  Invalidate();
}

// Sizes are limited before anything is compared or stored. A request for 16384 x 16384 exceeds the
// area limit of 67108864, so the height becomes 67108864 / 16384 = 4096. The division cannot meet
// a zero width, because the product would then be 0 and the branch not taken.
void TComponent::SetBounds(int left, int top, int width, int height) {
  width = std::clamp(width, 0, kMaxBitmapSide);
  height = std::clamp(height, 0, kMaxBitmapSide);
  // No component needs more area than the largest panel; each side alone allows far more.
  if (static_cast<int64_t>(width) * height > kMaxComponentPixels)
    height = static_cast<int>(kMaxComponentPixels / width);
  // The comparison uses the limited sizes, so an oversized request that ends up at the current
  // bounds causes no repaint.
  if (left == Left && top == Top && width == Width && height == Height) return;
  // This must run before the fields change, because Invalidate reads BoundsRect and the old area
  // has to be repainted too. The call at the end covers the new area.
  Invalidate();
  bool resized = width != Width || height != Height;
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  // Called once all four fields hold their new values, and skipped for a plain move.
  if (resized) Resized();
  Invalidate();
}

void TComponent::Invalidate() {
  if (panel_ && visible_) panel_->InvalidateRect(BoundsRect());
}

void TComponent::Repaint() {
  if (panel_ && visible_) panel_->DrawNow(this);
}

// The match is exact, and an empty result means no handler, whether the entry is missing or was
// cleared.
std::string TComponent::event_name(const std::string& prop) const {
  for (const auto& e : events)
    if (e.first == prop) return e.second;
  return {};
}

void TComponent::set_event_name(const std::string& prop, const std::string& handler) {
  for (auto& e : events)
    if (e.first == prop) {
      e.second = handler;
      return;
    }
  events.emplace_back(prop, handler);
}

// The order of the entries is the order in which StreamProperties writes them. The geometry
// setters go through SetBounds with the other three current values, so each one gets the same
// limits and repainting, and having no default they are always written.
PropTable TComponent::base_table() {
  using T = TComponent;
  PropTable t;
  t.push_back(props::integer<T>(
      "Tag", [](const T& c) { return c.Tag; },
      [](T& c, int64_t v) { c.Tag = static_cast<int32_t>(v); }, 0));
  t.push_back(props::integer<T>(
      "Left", [](const T& c) { return c.Left; },
      [](T& c, int64_t v) { c.SetBounds(static_cast<int>(v), c.Top, c.Width, c.Height); },
      std::nullopt));
  t.push_back(props::integer<T>(
      "Top", [](const T& c) { return c.Top; },
      [](T& c, int64_t v) { c.SetBounds(c.Left, static_cast<int>(v), c.Width, c.Height); },
      std::nullopt));
  t.push_back(props::integer<T>(
      "Width", [](const T& c) { return c.Width; },
      [](T& c, int64_t v) {
        // Clamping in 64 bits before narrowing keeps a huge value from wrapping: 4294967297
        // becomes 16384, not 1.
        c.SetBounds(c.Left, c.Top, static_cast<int>(std::clamp<int64_t>(v, 0, kMaxBitmapSide)),
                    c.Height);
      },
      std::nullopt));
  t.push_back(props::integer<T>(
      "Height", [](const T& c) { return c.Height; },
      [](T& c, int64_t v) {
        c.SetBounds(c.Left, c.Top, c.Width,
                    static_cast<int>(std::clamp<int64_t>(v, 0, kMaxBitmapSide)));
      },
      std::nullopt));
  t.push_back(props::cursor());
  t.push_back(props::string<T>(
      "Hint", [](const T& c) { return c.Hint; }, [](T& c, const std::string& s) { c.Hint = s; }));
  return t;
}

// The result points into the table that Properties returns, so it must not outlive that table.
// Null means the class does not publish the name.
const PropInfo* TComponent::FindProperty(const std::string& name) const {
  for (const auto& p : Properties())
    if (iequal(p.name, name)) return &p;
  return nullptr;
}

std::vector<stream::Property> TComponent::StreamProperties() const {
  std::vector<stream::Property> out;
  for (const auto& p : Properties()) {
    Value v = p.get(*this);
    // The continue statements inside this switch skip to the next property, while break goes on to
    // write the value.
    switch (p.kind) {
      case PropKind::Bitmap:
      case PropKind::Picture:
      case PropKind::Bitmap32:
        // Four bytes are just the size prefix that bitmap_payload writes for a null image, so
        // there is no picture to store.
        if (v.type == VType::Binary && v.bytes.size() <= 4) continue;
        if (v.type == VType::Null) continue;
        break;
      case PropKind::Event:
      case PropKind::Ident:
        // An event without a handler yields nil rather than an identifier, and is left out here.
        if (v.type != VType::Ident) continue;
        break;
      default:
        // Values are compared in stream form, so a default must have the form its getter produces:
        // an identifier does not match the integer it stands for.
        if (p.stored_default && v == *p.stored_default) continue;
    }
    out.push_back({p.name, std::move(v)});
  }
  for (const auto& u : unknown) out.push_back(u);
  return out;
}

// A known name goes to its setter, which may throw. An unknown one is kept, so that saving does
// not lose it.
void TComponent::ApplyProperty(const stream::Property& p) {
  if (const PropInfo* info = FindProperty(p.name)) {
    info->set(*this, p.value);
    return;
  }
  for (auto& u : unknown)
    if (iequal(u.name, p.name)) {
      // A repeated unknown property keeps its first position and spelling and takes the latest
      // value, so it is written once.
      u.value = p.value;
      return;
    }
  unknown.push_back(p);
}

namespace props {

// Integers pass through unchanged. Identifiers are tried as colours, then cursors, then charsets,
// so crHandPoint gives -21. The lookup does not know which property is being set, so a name from
// any of the three groups is accepted.
int64_t to_int(const Value& v) {
  if (v.is_int()) return v.i;
  if (v.type == VType::Ident) {
    if (auto c = ident_to_color(v.s)) return *c;
    for (const auto& n : kCursors)
      if (iequal(n.name, v.s)) return n.value;
    for (const auto& n : kCharsets)
      if (iequal(n.name, v.s)) return n.value;
  }
  throw PropertyError("Invalid property value");
}

bool to_bool(const Value& v) {
  if (v.type == VType::True) return true;
  if (v.type == VType::False) return false;
  if (v.type == VType::Ident) {
    if (iequal(v.s, "True")) return true;
    if (iequal(v.s, "False")) return false;
  }
  throw PropertyError("Invalid property value");
}

TColor to_color(const Value& v) {
  if (v.is_int()) return static_cast<TColor>(v.i);
  if (v.type == VType::Ident)
    if (auto c = ident_to_color(v.s)) return *c;
  throw PropertyError("Invalid property value");
}

Value from_color(TColor c) {
  if (auto n = color_to_ident(c)) return Value::ident(*n);
  return Value::integer(c);
}

std::string to_string(const Value& v) {
  if (v.is_string()) return v.s;
  throw PropertyError("Invalid property value");
}

// The result is the position in names. A two-name enumeration also takes a boolean, with false as
// 0 and true as 1.
int to_enum(const Value& v, const std::vector<std::string>& names) {
  if (v.type == VType::Ident) {
    for (std::size_t k = 0; k < names.size(); ++k)
      if (iequal(names[k], v.s)) return static_cast<int>(k);
  }
  if (v.is_bool() && names.size() == 2) return v.type == VType::True ? 1 : 0;
  throw PropertyError("Invalid property value");
}

int to_cursor(const Value& v) {
  return static_cast<int>(to_int(v));
}

// A number without a name is kept as an integer: 0 gives crDefault, -5 gives the integer -5.
Value from_cursor(int c) {
  for (const auto& n : kCursors)
    if (n.value == c) return Value::ident(n.name);
  return Value::integer(c);
}

// No default is stored, since StreamProperties decides by whether the getter returns an
// identifier. The lambdas hold their own copy of the name, so the entry does not depend on the
// caller's pointer.
PropInfo event(const char* name) {
  PropInfo p{name, PropKind::Event, nullptr, nullptr, std::nullopt, {}};
  std::string n = name;
  p.get = [n](const TComponent& c) {
    std::string h = c.event_name(n);
    return h.empty() ? Value::nil() : Value::ident(h);
  };
  p.set = [n](TComponent& c, const Value& v) {
    if (v.type == VType::Nil) {
      // The entry stays in the list with an empty handler, which the getter reports as nil.
      c.set_event_name(n, "");
      return;
    }
    if (v.type != VType::Ident) throw PropertyError("Invalid property value");
    c.set_event_name(n, v.s);
  };
  return p;
}

PropInfo cursor() {
  // The default is the identifier, not 0, because from_cursor returns crDefault for 0 and the two
  // must compare equal for the property to be left out.
  PropInfo p{"Cursor", PropKind::Int, nullptr, nullptr, Value::ident("crDefault"), {}};
  p.get = [](const TComponent& c) { return from_cursor(c.Cursor); };
  p.set = [](TComponent& c, const Value& v) { c.Cursor = to_cursor(v); };
  return p;
}

PropInfo visible() {
  return boolean<TComponent>(
      "Visible", [](const TComponent& c) { return c.Visible(); },
      [](TComponent& c, bool v) { c.SetVisible(v); }, true);
}

PropInfo enabled() {
  return boolean<TComponent>(
      "Enabled", [](const TComponent& c) { return c.Enabled(); },
      [](TComponent& c, bool v) { c.SetEnabled(v); }, true);
}

PropInfo align() {
  return enumeration<TComponent>(
      "Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"},
      [](const TComponent& c) { return c.Align(); }, [](TComponent& c, int v) { c.SetAlign(v); },
      alNone);
}

PropInfo help_context() {
  return integer<TComponent>(
      "HelpContext", [](const TComponent& c) -> int64_t { return c.HelpContext; },
      [](TComponent& c, int64_t v) { c.HelpContext = static_cast<int32_t>(v); }, 0);
}

// In the font entries f finds the FontInfo inside the component and ch reports the change. The
// accessor wants a mutable component, hence the const_cast in the getters, which only read. A
// setter converts first, so a rejected value throws with the font unchanged and ch not called.
PropInfo font_charset(std::function<FontInfo&(TComponent&)> f,
                      std::function<void(TComponent&)> ch) {
  PropInfo p{"Font.Charset", PropKind::Int, nullptr, nullptr, std::nullopt, {}};
  p.get = [f](const TComponent& c) {
    int cs = f(const_cast<TComponent&>(c)).charset;
    // Charset 163 is written as a number, although to_int accepts its name on reading.
    for (const auto& n : kCharsets)
      if (n.value == cs && std::strcmp(n.name, "VIETNAMESE_CHARSET") != 0)
        return Value::ident(n.name);
    return Value::integer(cs);
  };
  p.set = [f, ch](TComponent& c, const Value& v) {
    f(c).charset = static_cast<int>(to_int(v));
    ch(c);
  };
  return p;
}

PropInfo font_color(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch) {
  PropInfo p{"Font.Color", PropKind::Colour, nullptr, nullptr, std::nullopt, {}};
  p.get = [f](const TComponent& c) { return from_color(f(const_cast<TComponent&>(c)).color); };
  p.set = [f, ch](TComponent& c, const Value& v) {
    f(c).color = to_color(v);
    ch(c);
  };
  return p;
}

PropInfo font_height(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch) {
  PropInfo p{"Font.Height", PropKind::Int, nullptr, nullptr, std::nullopt, {}};
  p.get = [f](const TComponent& c) { return Value::integer(f(const_cast<TComponent&>(c)).height); };
  p.set = [f, ch](TComponent& c, const Value& v) {
    // Fonts beyond a few hundred pixels are no layout's and would only cost memory.
    f(c).height = static_cast<int>(std::clamp<int64_t>(to_int(v), -1000, 1000));
    ch(c);
  };
  return p;
}

PropInfo font_name(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch) {
  PropInfo p{"Font.Name", PropKind::String, nullptr, nullptr, std::nullopt, {}};
  p.get = [f](const TComponent& c) { return Value::string(f(const_cast<TComponent&>(c)).name); };
  p.set = [f, ch](TComponent& c, const Value& v) {
    f(c).name = to_string(v);
    ch(c);
  };
  return p;
}

PropInfo font_style(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch) {
  PropInfo p{"Font.Style", PropKind::Set, nullptr, nullptr, std::nullopt, {}};
  p.get = [f](const TComponent& c) {
    Value v;
    v.type = VType::Set;
    int s = f(const_cast<TComponent&>(c)).style;
    // Names come out in bit order: style 5 gives fsBold and fsUnderline.
    for (int k = 0; k < 4; ++k)
      if (s & (1 << k)) v.set.push_back(kFontStyles[k]);
    return v;
  };
  p.set = [f, ch](TComponent& c, const Value& v) {
    if (v.type != VType::Set) throw PropertyError("Invalid property value");
    // The bits are gathered in a local, so an unknown name throws before the component is touched.
    // The new set replaces the old one: fsItalic with fsStrikeOut gives 2 + 8 = 10, and an empty
    // set clears all styles.
    int s = 0;
    for (const auto& e : v.set) {
      int bit = -1;
      for (int k = 0; k < 4; ++k)
        if (iequal(e, kFontStyles[k])) bit = k;
      if (bit < 0) throw PropertyError("Invalid property value");
      s |= 1 << bit;
    }
    f(c).style = s;
    ch(c);
  };
  return p;
}

}  // namespace props

std::vector<uint8_t> encode_bmp(const QImage& image) {
  if (image.isNull()) return {};
  // The row loop below reads each pixel as one QRgb, which needs a 32-bit format.
  QImage img = image.convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
  // gives a stride of 16.
  const uint32_t stride = static_cast<uint32_t>((w * 3 + 3) & ~3);
  const uint32_t bits = stride * static_cast<uint32_t>(h);
  std::vector<uint8_t> v;
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels.
  v.reserve(54 + bits);
  v.push_back('B');
  v.push_back('M');
  wr32(v, 54 + bits);
  wr32(v, 0);
  wr32(v, 54);
  wr32(v, 40);
  wr32(v, static_cast<uint32_t>(w));
  // A positive height declares the rows bottom-up, so the loop below must start with the last one.
  wr32(v, static_cast<uint32_t>(h));
  wr16(v, 1);
  wr16(v, 24);
  wr32(v, 0);
  wr32(v, bits);
  wr32(v, 0);
  wr32(v, 0);
  wr32(v, 0);
  wr32(v, 0);
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      // The file stores blue, green, red, and a 24-bit pixel has no fourth byte.
      v.push_back(static_cast<uint8_t>(qBlue(line[x])));
      v.push_back(static_cast<uint8_t>(qGreen(line[x])));
      v.push_back(static_cast<uint8_t>(qRed(line[x])));
    }
    for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) v.push_back(0);
  }
  return v;
}

namespace {

struct BmpShape {
  int64_t w, h;
  int bpp;
};

// Validates the header using nothing but bounded reads, and returns the height without its sign.
// Every failure throws PropertyError naming the reason.
BmpShape checked_bmp(const uint8_t* data, std::size_t size) {
  auto bad = [](const char* why) { return PropertyError(std::string("Invalid bitmap: ") + why); };
  // 26 bytes hold the file header and the smallest info header, 14 + 12, so the reads that follow
  // and size - 14 stay in range.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') throw bad("no BMP header");
  // The file-size field is not checked: the payload gives the size, and many writers leave
  // the field 0.
  const uint32_t off_bits = rd32(data + 10);
  const uint32_t info = rd32(data + 14);
  if (info != 12 && info < 40) throw bad("unknown info header");
  // For the longer header this guarantees at least 54 bytes, enough for the compression field that
  // ends at offset 34.
  if (info > size - 14) throw bad("info header past the end");
  int64_t w, h;
  int bpp;
  uint32_t compression = 0;
  // The 12-byte header has 16-bit sizes and no compression field, so compression stays 0.
  if (info == 12) {
    w = rd16(data + 18);
    h = static_cast<int16_t>(rd16(data + 20));
    bpp = rd16(data + 24);
  } else {
    w = static_cast<int32_t>(rd32(data + 18));
    h = static_cast<int32_t>(rd32(data + 22));
    bpp = rd16(data + 28);
    compression = rd32(data + 30);
  }
  // A negative height means rows stored top-down. In 64 bits even the lowest 32-bit value can be
  // negated.
  h = h < 0 ? -h : h;
  // The sides are tested before the product. 16384 x 4096 is exactly the pixel limit and passes;
  // one more row is refused.
  if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels)
    throw bad("size out of range");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw bad("unknown pixel depth");
  // The pixels must start behind both headers and not past the end, which also keeps size -
  // off_bits below from wrapping.
  if (off_bits < 14 + info || off_bits > size) throw bad("pixel data outside the file");
  // Types 0 and 3 store plain rows, so the length needed is known. Types 1 and 2 are run-length
  // coded, where the size does not give the length, and it is left to the decoder to reject bad
  // data.
  if (compression == 0 || compression == 3) {
    // Rows are rounded up to whole 32-bit words: 33 pixels at 1 bit give (33 + 31) / 32 = 2 words,
    // or 8 bytes.
    const int64_t stride = ((w * bpp + 31) / 32) * 4;
    if (stride * h > static_cast<int64_t>(size - off_bits)) throw bad("pixel data too short");
  } else if (compression != 1 && compression != 2) {
    throw bad("unknown compression");
  }
  return {w, h, bpp};
}

}  // namespace

void check_bmp(const uint8_t* data, std::size_t size) {
  checked_bmp(data, size);
}

QImage decode_bmp(const uint8_t* data, std::size_t size) {
  // The check and the budget charge come before Qt allocates the picture. The charge per pixel is
  // 4 at 24 bits, 5 at 8 bits and 8 at 32 bits.
  const auto [w, h, bpp] = checked_bmp(data, size);
  // The reader's own picture, then the copy in our format unless it already is one.
  pixel_budget::charge_pixels(w, h, bpp == 24 ? 4 : 4 + std::max(1, bpp / 8));
  QImage img;
  if (!img.loadFromData(data, static_cast<int>(size), "BMP"))
    throw PropertyError("Invalid bitmap: undecodable");
  return img.convertToFormat(QImage::Format_RGB32);
}

// A null image encodes to nothing, so its payload is four zero bytes, which bitmap_from_payload
// turns back into a null image.
std::vector<uint8_t> bitmap_payload(const QImage& image) {
  std::vector<uint8_t> file = encode_bmp(image);
  std::vector<uint8_t> v;
  v.reserve(file.size() + 4);
  wr32(v, static_cast<uint32_t>(file.size()));
  v.insert(v.end(), file.begin(), file.end());
  return v;
}

QImage bitmap_from_payload(const std::vector<uint8_t>& payload) {
  if (payload.size() < 4) throw PropertyError("Invalid bitmap: short payload");
  uint32_t s = rd32(payload.data());
  // The prefix must match exactly, so trailing bytes are refused as well as missing ones. The
  // length test above keeps the subtraction from wrapping.
  if (s != payload.size() - 4) throw PropertyError("Invalid bitmap: size disagrees with payload");
  if (s == 0) return QImage();
  return decode_bmp(payload.data() + 4, s);
}

ComponentRegistry& ComponentRegistry::instance() {
  // Built on first use, so classes can be registered during static initialisation in any order.
  static ComponentRegistry r;
  return r;
}

// Adding a known name replaces its factory but keeps its place and first spelling, so registering
// twice makes no duplicates.
void ComponentRegistry::add(const std::string& class_name, Factory f) {
  for (auto& e : factories_)
    if (iequal(e.first, class_name)) {
      e.second = std::move(f);
      return;
    }
  factories_.emplace_back(class_name, std::move(f));
}

// Returns null for an unregistered class, which the caller has to test for.
std::unique_ptr<TComponent> ComponentRegistry::create(const std::string& class_name) const {
  for (const auto& e : factories_)
    if (iequal(e.first, class_name)) return e.second();
  return nullptr;
}

std::vector<std::string> ComponentRegistry::class_names() const {
  std::vector<std::string> names;
  for (const auto& e : factories_) names.push_back(e.first);
  return names;
}

bool ComponentRegistry::knows(const std::string& class_name) const {
  for (const auto& e : factories_)
    if (iequal(e.first, class_name)) return true;
  return false;
}

stream::Component component_to_stream(const TComponent& c) {
  stream::Component rec;
  rec.class_name = c.ClassName();
  rec.name = c.Name;
  rec.props = c.StreamProperties();
  return rec;
}

// A friend of TComponent, so that the streaming flag can be set here without a public setter.
class ComponentStreamer {
 public:
  static void apply(TComponent& c, const stream::Component& rec) {
    // Setters run with the flag raised, so an override can ask Streaming() whether a change comes
    // from a record.
    c.streaming_ = true;
    try {
      c.Name = rec.name;
      // Applied in record order, so the last of several values for one property wins. If one
      // throws, those before it stay applied.
      for (const auto& p : rec.props) c.ApplyProperty(p);
    } catch (...) {
      // Without this reset a failed load would leave the component reporting Streaming() for good.
      c.streaming_ = false;
      throw;
    }
    c.streaming_ = false;
  }
};

void component_from_stream(TComponent& c, const stream::Component& rec) {
  ComponentStreamer::apply(c, rec);
}
