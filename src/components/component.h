// The base of every layout component: plain objects that the drawing panel owns and paints
// into its backing image, each class with one ordered table of published properties that the
// stream, the inspector and the designer share.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/platform_color.h"
#include "platform/stream/component_stream.h"

class QPainter;
class TCanvasPanel;
class TComponent;

enum class PropKind {
  Int,
  Bool,
  Colour,
  Enum,
  String,
  Bitmap,
  Picture,
  Bitmap32,
  Event,
  Set,
  Ident,
  Float
};

struct PropInfo {
  std::string name;
  PropKind kind;
  std::function<stream::Value(const TComponent&)> get;
  std::function<void(TComponent&, const stream::Value&)> set;
  // The value the stream leaves out; none means always written. Bitmaps, events and
  // component references are written when they hold something.
  std::optional<stream::Value> stored_default;
  std::vector<std::string> names;  // enumeration identifiers, in ordinal order
};
using PropTable = std::vector<PropInfo>;

// A bad value for a known property, or a value of the wrong type.
class PropertyError : public stream::StreamError {
 public:
  using stream::StreamError::StreamError;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

struct FontInfo {
  int charset = 1;  // DEFAULT_CHARSET
  TColor color = colors::clWindowText;
  int height = -11;
  std::string name = "MS Sans Serif";
  int style = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
  bool operator==(const FontInfo&) const = default;
};

// What a component paints on: the panel's backing image, a painter on it already clipped to
// what may change and translated to the component's origin.
struct Canvas {
  QPainter& p;
  QImage& image;
  QPoint origin;  // the component's top-left corner in image coordinates
  QRegion clip;   // in image coordinates
};

class TComponent {
 public:
  virtual ~TComponent();
  virtual const char* ClassName() const = 0;
  virtual const PropTable& Properties() const = 0;
  // Windowed controls (buttons, 32-bit displays, the disc reel, check boxes) lie above the
  // windowless ones.
  virtual bool Windowed() const { return false; }
  virtual void Paint(Canvas& c) = 0;
  // Whether a point in local coordinates belongs to the control (shaped buttons cut it).
  virtual bool HitTest(QPoint local) const { return ShapeRegion().contains(local); }
  // The window region of a windowed control, in local coordinates, within its rectangle.
  virtual QRegion ShapeRegion() const { return QRegion(0, 0, Width, Height); }
  virtual void Loaded() {}

  // Mouse, in local coordinates; the panel sends a pressed control every move and the release.
  virtual void MouseDown(Qt::MouseButton button, QPoint local);
  virtual void MouseMove(QPoint local);
  virtual void MouseUp(Qt::MouseButton button, QPoint local);
  virtual void Click();

  std::string Name;
  int32_t Tag = 0;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Cursor = 0;
  std::string Hint;
  int32_t HelpContext = 0;  // streamed by the classes that publish it

  int Align() const { return align_; }
  virtual void SetAlign(int a) { align_ = a; }
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool e);
  virtual void SetBounds(int left, int top, int width, int height);
  QRect BoundsRect() const { return QRect(Left, Top, Width, Height); }

  // The "invalidate" contract: the panel repaints the area with everything in z-order.
  void Invalidate();
  // The "draw at once" contract: paints just this control now and shows its rectangle.
  void Repaint();
  TCanvasPanel* Panel() const { return panel_; }
  bool Streaming() const { return streaming_; }

  // Event handler names from the stream, and the bindings the main window makes.
  std::vector<std::pair<std::string, std::string>> events;
  std::function<void(TComponent*, Qt::MouseButton, QPoint)> OnMouseDown, OnMouseUp;
  std::function<void(TComponent*, QPoint)> OnMouseMove;
  std::function<void(TComponent*)> OnClick;

  // Properties the reader did not know, written back as they came.
  std::vector<stream::Property> unknown;

  const PropInfo* FindProperty(const std::string& name) const;
  // Table order, leaving out values equal to their stored default, then the unknown ones.
  std::vector<stream::Property> StreamProperties() const;
  void ApplyProperty(const stream::Property& p);

  std::string event_name(const std::string& prop) const;
  void set_event_name(const std::string& prop, const std::string& handler);

 protected:
  virtual void Resized() {}

  // Tag, Left, Top, Width, Height, Cursor, Hint: the start of every table.
  static PropTable base_table();

 private:
  friend class TCanvasPanel;
  friend class ComponentStreamer;
  TCanvasPanel* panel_ = nullptr;
  bool windowed_ = false;  // Windowed(), kept by the panel
  int align_ = alNone;
  bool visible_ = true;
  bool enabled_ = true;
  bool streaming_ = false;
};

// Value conversions shared by the tables.
namespace props {
int64_t to_int(const stream::Value& v);
bool to_bool(const stream::Value& v);
TColor to_color(const stream::Value& v);
stream::Value from_color(TColor c);
std::string to_string(const stream::Value& v);
int to_enum(const stream::Value& v, const std::vector<std::string>& names);
int to_cursor(const stream::Value& v);
stream::Value from_cursor(int c);

template <class T>
PropInfo integer(const char* name, std::function<int64_t(const T&)> get,
                 std::function<void(T&, int64_t)> set, std::optional<int64_t> def) {
  PropInfo p{name, PropKind::Int, nullptr, nullptr, std::nullopt, {}};
  p.get = [get](const TComponent& c) {
    return stream::Value::integer(get(static_cast<const T&>(c)));
  };
  p.set = [set](TComponent& c, const stream::Value& v) { set(static_cast<T&>(c), to_int(v)); };
  if (def) p.stored_default = stream::Value::integer(*def);
  return p;
}

template <class T>
PropInfo boolean(const char* name, std::function<bool(const T&)> get,
                 std::function<void(T&, bool)> set, std::optional<bool> def) {
  PropInfo p{name, PropKind::Bool, nullptr, nullptr, std::nullopt, {}};
  p.get = [get](const TComponent& c) {
    return stream::Value::boolean(get(static_cast<const T&>(c)));
  };
  p.set = [set](TComponent& c, const stream::Value& v) { set(static_cast<T&>(c), to_bool(v)); };
  if (def) p.stored_default = stream::Value::boolean(*def);
  return p;
}

template <class T>
PropInfo color(const char* name, std::function<TColor(const T&)> get,
               std::function<void(T&, TColor)> set, std::optional<TColor> def) {
  PropInfo p{name, PropKind::Colour, nullptr, nullptr, std::nullopt, {}};
  p.get = [get](const TComponent& c) { return from_color(get(static_cast<const T&>(c))); };
  p.set = [set](TComponent& c, const stream::Value& v) { set(static_cast<T&>(c), to_color(v)); };
  if (def) p.stored_default = from_color(*def);
  return p;
}

template <class T>
PropInfo enumeration(const char* name, std::vector<std::string> names,
                     std::function<int(const T&)> get, std::function<void(T&, int)> set,
                     std::optional<int> def) {
  PropInfo p{name, PropKind::Enum, nullptr, nullptr, std::nullopt, names};
  p.get = [get, names](const TComponent& c) {
    int k = get(static_cast<const T&>(c));
    if (k < 0 || k >= static_cast<int>(names.size())) return stream::Value::integer(k);
    return stream::Value::ident(names[k]);
  };
  p.set = [set, names](TComponent& c, const stream::Value& v) {
    set(static_cast<T&>(c), to_enum(v, names));
  };
  if (def) p.stored_default = stream::Value::ident(names.at(*def));
  return p;
}

template <class T>
PropInfo string(const char* name, std::function<std::string(const T&)> get,
                std::function<void(T&, const std::string&)> set) {
  PropInfo p{name, PropKind::String, nullptr, nullptr, stream::Value::string(""), {}};
  p.get = [get](const TComponent& c) {
    return stream::Value::string(get(static_cast<const T&>(c)));
  };
  p.set = [set](TComponent& c, const stream::Value& v) { set(static_cast<T&>(c), to_string(v)); };
  return p;
}

// A platform bitmap (`X.Data`: u32 size, then a BMP file); an empty one is not written.
template <class T>
PropInfo bitmap(const char* name, std::function<const QImage&(const T&)> get,
                std::function<void(T&, const QImage&)> set);

PropInfo event(const char* name);
PropInfo cursor();
PropInfo visible();
PropInfo enabled();
PropInfo align();
PropInfo help_context();

// Font.Charset, Font.Color, Font.Height, Font.Name, Font.Style, always written.
template <class T>
void font(PropTable& t, std::function<FontInfo&(T&)> get_mut, std::function<void(T&)> changed);
}  // namespace props

// BMP files of the stream's bitmap payloads. Decoding checks the header's sizes against the
// payload and bounds the image; the error text says what is wrong.
std::vector<uint8_t> encode_bmp(const QImage& image);
QImage decode_bmp(const uint8_t* data, std::size_t size);
// The checks of decode_bmp without the decoding: throws PropertyError as it would.
void check_bmp(const uint8_t* data, std::size_t size);
// The `X.Data` payload of a graphic: u32 size, then the file (empty bitmap: size 0).
std::vector<uint8_t> bitmap_payload(const QImage& image);
QImage bitmap_from_payload(const std::vector<uint8_t>& payload);

namespace props {
template <class T>
PropInfo bitmap(const char* name, std::function<const QImage&(const T&)> get,
                std::function<void(T&, const QImage&)> set) {
  std::string data_name = std::string(name) + ".Data";
  PropInfo p{data_name, PropKind::Bitmap, nullptr, nullptr, std::nullopt, {}};
  p.get = [get](const TComponent& c) {
    return stream::Value::binary(bitmap_payload(get(static_cast<const T&>(c))));
  };
  p.set = [set](TComponent& c, const stream::Value& v) {
    if (v.type != stream::VType::Binary) throw PropertyError("Invalid property value");
    set(static_cast<T&>(c), bitmap_from_payload(v.bytes));
  };
  return p;
}

PropInfo font_charset(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch);
PropInfo font_color(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch);
PropInfo font_height(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch);
PropInfo font_name(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch);
PropInfo font_style(std::function<FontInfo&(TComponent&)> f, std::function<void(TComponent&)> ch);

template <class T>
void font(PropTable& t, std::function<FontInfo&(T&)> get_mut, std::function<void(T&)> changed) {
  auto f = [get_mut](TComponent& c) -> FontInfo& { return get_mut(static_cast<T&>(c)); };
  auto ch = [changed](TComponent& c) { changed(static_cast<T&>(c)); };
  t.push_back(font_charset(f, ch));
  t.push_back(font_color(f, ch));
  t.push_back(font_height(f, ch));
  t.push_back(font_name(f, ch));
  t.push_back(font_style(f, ch));
}
}  // namespace props

constexpr int kMaxBitmapSide = 16384;
constexpr int64_t kMaxBitmapPixels = 64ll * 1024 * 1024;
// A component's area: that of the largest panel.
constexpr int64_t kMaxComponentPixels = 64ll * 1024 * 1024;

// Creates components by class name.
class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<TComponent>()>;
  static ComponentRegistry& instance();
  void add(const std::string& class_name, Factory f);
  std::unique_ptr<TComponent> create(const std::string& class_name) const;
  bool knows(const std::string& class_name) const;
  std::vector<std::string> class_names() const;

 private:
  std::vector<std::pair<std::string, Factory>> factories_;
};

// Registers the layout classes (idempotent).
void register_layout_classes();
// The display and reel classes, registered with the others.
void register_display_classes(ComponentRegistry& r);

// One component to and from its stream record (children are the panel's business).
stream::Component component_to_stream(const TComponent& c);
void component_from_stream(TComponent& c, const stream::Component& rec);
