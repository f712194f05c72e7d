/*
 * Implements a label, a picture, a check box, a lamp and a colour button. Each constructor sets a
 * default size, each Table describes the properties through callbacks that read and write the
 * control's fields, and each Paint draws from those fields in local coordinates starting at (0,
 * 0). Setters written out here ask for a redraw after storing, which is how a property change
 * reaches Paint. Pictures are charged to the pixel budget before they are decoded from JPEG or
 * scaled.
 */
#include "components/platform_controls.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "components/gdi.h"
#include "components/pixel_budget.h"
#include "components/prop_macros.h"

namespace {

template <class T>
void add_mouse_events(PropTable& t) {
  for (const char* e : {"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"})
    t.push_back(props::event(e));
}

// Hands out a reference to the control's own Font, so T needs a Font field as well as Invalidate.
template <class T>
void add_font(PropTable& t) {
  props::font<T>(
      t, [](T& c) -> FontInfo& { return c.Font; }, [](T& c) { c.Invalidate(); });
}

// The position is the number stored in Alignment: 0 left, 1 right, 2 centre. TLabel::Paint tests
// those numbers, so the order cannot change alone.
const std::vector<std::string> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};

void draw_text(QPainter& p, const FontInfo& f, QRect box, int flags, const std::string& s) {
  p.setFont(gdi::qfont(f));
  p.setPen(gdi::qcolor(f.color));
  p.drawText(box, flags, QString::fromStdString(s));
}

// Reads four bytes, lowest first: 01 02 00 00 gives 513. The last byte is made unsigned before the
// shift, because 0x80 or more would otherwise reach the sign bit of an int.
uint32_t rd32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TLabel::TLabel() {
  Width = 65;
  Height = 17;
}

const PropTable& TLabel::Table() {
  using T = TLabel;
  // The table is built on the first call and shared by all labels afterwards, so its callbacks
  // take the control as an argument and capture nothing.
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::align());
    t.push_back(props::enumeration<T>(
        "Alignment", kAlignments, [](const T& c) { return c.Alignment; },
        [](T& c, int v) {
          c.Alignment = v;
          c.Invalidate();
        },
        0));
    t.push_back(props::repaint_bool<T>("AutoSize", &T::AutoSize, true));
    t.push_back(props::repaint_string<T>("Caption", &T::Caption));
    t.push_back(props::repaint_color<T>("Color", &T::Color, std::nullopt));
    add_font<T>(t);
    t.push_back(props::enumeration<T>(
        "Layout", {"tlTop", "tlCenter", "tlBottom"}, [](const T& c) { return c.Layout; },
        [](T& c, int v) {
          c.Layout = v;
          c.Invalidate();
        },
        0));
    t.push_back(TAVO_FIELD_BOOL(T, "ParentColor", ParentColor, true));
    t.push_back(TAVO_FIELD_BOOL(T, "ParentFont", ParentFont, true));
    t.push_back(props::repaint_bool<T>("Transparent", &T::Transparent, false));
    t.push_back(props::visible());
    t.push_back(props::repaint_bool<T>("WordWrap", &T::WordWrap, false));
    add_mouse_events<T>(t);
    return t;
  }();
  return t;
}

void TLabel::Paint(Canvas& c) {
  if (!Transparent) c.p.fillRect(QRect(0, 0, Width, Height), gdi::qcolor(Color));
  // Alignment and Layout are tested for 0 and 1; the remaining value falls through to centre and
  // bottom.
  int flags = Alignment == 0 ? Qt::AlignLeft : Alignment == 1 ? Qt::AlignRight : Qt::AlignHCenter;
  flags |= Layout == 0 ? Qt::AlignTop : Layout == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
  if (WordWrap) flags |= Qt::TextWordWrap;
  draw_text(c.p, Font, QRect(0, 0, Width, Height), flags, Caption);
}

TImage::TImage() {
  Width = 105;
  Height = 105;
}

const PropTable& TImage::Table() {
  using T = TImage;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::align());
    t.push_back(props::repaint_bool<T>("AutoSize", &T::AutoSize, false));
    t.push_back(props::repaint_bool<T>("Center", &T::Center, false));
    // The value is one length byte, the class name, then that class's own data; a bitmap starts
    // with 7 and the letters of "TBitmap". Both callbacks must agree on this layout.
    PropInfo pic{"Picture.Data", PropKind::Picture, nullptr, nullptr, std::nullopt, {}};
    pic.get = [](const TComponent& comp) {
      const T& c = static_cast<const T&>(comp);
      std::vector<uint8_t> payload;
      auto put_name = [&](const std::string& n) {
        payload.push_back(static_cast<uint8_t>(n.size()));
        payload.insert(payload.end(), n.begin(), n.end());
      };
      // Tested before Picture because a JPEG that is shown fills both. The other order would write
      // it back as a bitmap and lose the bytes it came with.
      if (!c.other_class.empty()) {
        put_name(c.other_class);
        payload.insert(payload.end(), c.other_data.begin(), c.other_data.end());
      } else if (!c.Picture.isNull()) {
        put_name("TBitmap");
        auto data = bitmap_payload(c.Picture);
        payload.insert(payload.end(), data.begin(), data.end());
      } else {
        return stream::Value();
      }
      return stream::Value::binary(std::move(payload));
    };
    pic.set = [](TComponent& comp, const stream::Value& v) {
      T& c = static_cast<T&>(comp);
      if (v.type != stream::VType::Binary || v.bytes.empty())
        throw PropertyError("Invalid property value");
      const std::size_t n = v.bytes[0];
      // The length byte counts too: a name of 7 needs at least 8 bytes. Without this test the
      // iterators below would run past the end.
      if (n + 1 > v.bytes.size()) throw PropertyError("Invalid picture data");
      std::string cls(v.bytes.begin() + 1, v.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(n));
      std::vector<uint8_t> rest(v.bytes.begin() + 1 + static_cast<std::ptrdiff_t>(n),
                                v.bytes.end());
      // The old picture is dropped before the new one is decoded, so if decoding throws, the
      // control is left without the old picture.
      c.other_class.clear();
      c.other_data.clear();
      c.Picture = QImage();
      if (cls == "TBitmap") {
        c.Picture = bitmap_from_payload(rest);
      } else {
        // Kept as it came; a JPEG with its size prefix is also shown.
        c.other_class = cls;
        c.other_data = rest;
        // The size test comes first, so that rd32 has four bytes to read and the subtraction
        // cannot wrap. The prefix must equal the number of bytes after it exactly; otherwise the
        // data is kept for writing back but not shown.
        if (cls == "TJPEGImage" && rest.size() >= 4 && rd32(rest.data()) == rest.size() - 4 &&
            rest.size() - 4 < 64u * 1024 * 1024) {
          // fromRawData does not copy, so `rest` has to outlive the reader, as it does here.
          const QByteArray jpeg =
              QByteArray::fromRawData(reinterpret_cast<const char*>(rest.data() + 4),
                                      static_cast<qsizetype>(rest.size() - 4));
          QBuffer in;
          in.setData(jpeg);
          QImageReader reader(&in, "JPEG");
          // The header's size is what the decoder allocates, however short the data.
          const QSize size = reader.size();
          // A header that cannot be read gives a size of -1 by -1, which charges nothing. A failed
          // read then leaves Picture null while other_data still holds the bytes.
          pixel_budget::charge_pixels(size.width(), size.height());
          c.Picture = reader.read();
        }
      }
      c.Invalidate();
    };
    t.push_back(pic);
    t.push_back(props::repaint_bool<T>("Proportional", &T::Proportional, false));
    t.push_back(props::repaint_bool<T>("Stretch", &T::Stretch, false));
    t.push_back(props::repaint_bool<T>("Transparent", &T::Transparent, false));
    t.push_back(props::visible());
    add_mouse_events<T>(t);
    return t;
  }();
  return t;
}

void TImage::Paint(Canvas& c) {
  if (Picture.isNull()) return;
  QRect target(0, 0, Picture.width(), Picture.height());
  if (Stretch) {
    target = QRect(0, 0, Width, Height);
    // Proportional matters just when Stretch is set. A 200 x 100 picture in a 105 x 105 control
    // becomes 105 x 52, at the top left unless Center moves it.
    if (Proportional) {
      QSize s = Picture.size().scaled(Width, Height, Qt::KeepAspectRatio);
      target = QRect(QPoint(0, 0), s);
    }
  }
  if (Center) target.moveCenter(QRect(0, 0, Width, Height).center());
  // Scaling allocates the whole target, including what lies outside the canvas, so all of it is
  // charged.
  pixel_budget::charge_pixels(target.width(), target.height());
  QImage pic = Picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The bottom left pixel names the transparent colour. Fast scaling repeats or drops pixels
  // without blending them, so background pixels still equal the key exactly.
  if (Transparent)
    gdi::transparent_blt(c, pic, target.topLeft(), pic.pixel(0, pic.height() - 1));
  else
    c.p.drawImage(target.topLeft(), pic);
}

TCheckBox::TCheckBox() {
  Width = 97;
  Height = 17;
}

const PropTable& TCheckBox::Table() {
  using T = TCheckBox;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::enumeration<T>(
        "Alignment", {"taLeftJustify", "taRightJustify"}, [](const T& c) { return c.Alignment; },
        [](T& c, int v) {
          c.Alignment = v;
          c.Invalidate();
        },
        1));
    t.push_back(props::repaint_string<T>("Caption", &T::Caption));
    t.push_back(props::repaint_bool<T>("Checked", &T::Checked, false));
    t.push_back(props::repaint_color<T>("Color", &T::Color, std::nullopt));
    t.push_back(props::enabled());
    add_font<T>(t);
    t.push_back(TAVO_FIELD_INT(T, "TabOrder", TabOrder, std::nullopt));
    t.push_back(props::visible());
    add_mouse_events<T>(t);
    return t;
  }();
  return t;
}

void TCheckBox::Paint(Canvas& c) {
  QPainter& p = c.p;
  p.fillRect(QRect(0, 0, Width, Height), gdi::qcolor(Color));
  // Centres the 13-pixel box vertically: a height of 17 gives y = 2.
  const int box = 13, y = (Height - box) / 2;
  // Alignment says where the text goes: 1 puts it on the right and the box at the left edge.
  const int x = Alignment == 1 ? 0 : Width - box;
  p.fillRect(QRect(x, y, box, box), Qt::white);
  p.setPen(QPen(gdi::qcolor(colors::clBtnShadow), 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the rectangle's size, so 12 draws a frame 13
  // wide, exactly over the white square.
  p.drawRect(QRect(x, y, box - 1, box - 1));
  if (Checked) {
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(x + 3, y + 6, x + 5, y + 9);
    p.drawLine(x + 5, y + 9, x + 10, y + 3);
  }
  // Leaves a gap of 4 pixels beside the box: with a width of 97 the text gets 80, starting at 17
  // or at 0. It is left-aligned in both cases.
  QRect text = Alignment == 1 ? QRect(box + 4, 0, Width - box - 4, Height)
                              : QRect(0, 0, Width - box - 4, Height);
  draw_text(p, Font, text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Caption);
}

// The base class's Click comes last, so it runs with Checked already changed and a repaint already
// requested.
void TCheckBox::Click() {
  Checked = !Checked;
  Repaint();
  TComponent::Click();
}

TzLed::TzLed() {
  Width = 17;
  Height = 17;
}

void TzLed::SetEnabled(bool e) {
  // Returns early when nothing changes, which avoids a needless repaint. Otherwise the state is
  // stored before Repaint, since Paint picks the lamp's fill from Enabled().
  if (e == Enabled()) return;
  TComponent::SetEnabled(e);
  Repaint();
}

const PropTable& TzLed::Table() {
  using T = TzLed;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::enabled());
    PropInfo style{"LedStyle", PropKind::Enum, nullptr, nullptr, std::nullopt, {}};
    style.get = [](const TComponent& c) {
      return stream::Value::ident(static_cast<const T&>(c).LedStyle);
    };
    // Takes any identifier and keeps it as text, so the getter gives back the same word; a value
    // of another type is refused.
    style.set = [](TComponent& c, const stream::Value& v) {
      if (v.type != stream::VType::Ident) throw PropertyError("Invalid property value");
      static_cast<T&>(c).LedStyle = v.s;
      c.Invalidate();
    };
    t.push_back(style);
    t.push_back(props::color<T>(
        "LEDColor", [](const T& c) { return c.LEDColor; },
        [](T& c, TColor v) {
          c.LEDColor = v;
          c.Repaint();
        },
        colors::clRed));
    t.push_back(props::visible());
    add_mouse_events<T>(t);
    return t;
  }();
  return t;
}

void TzLed::Paint(Canvas& c) {
  QPainter& p = c.p;
  const QRgb lit = color_to_argb(LEDColor);
  const QColor on(qRed(lit), qGreen(lit), qBlue(lit));
  // darker divides the brightness by a percentage: 400 leaves a quarter for the rim and 265 a bit
  // over a third for the unlit lamp. Pure red at 255 gives about 64 and 96.
  p.setPen(QPen(on.darker(400), 1));
  p.setBrush(Enabled() ? on : on.darker(265));
  // The outline reaches one pixel past the given size, so 1 is taken off to keep the rim inside
  // the control.
  p.drawEllipse(QRect(0, 0, Width - 1, Height - 1));
}

TzNWColorBtn::TzNWColorBtn() {
  Width = 75;
  Height = 25;
}

const PropTable& TzNWColorBtn::Table() {
  using T = TzNWColorBtn;
  static const PropTable t = [] {
    PropTable t = base_table();
    t.push_back(props::repaint_string<T>("Caption", &T::Caption));
    t.push_back(props::repaint_color<T>("Colour1", &T::Colour1, std::nullopt));
    t.push_back(props::repaint_color<T>("Colour2", &T::Colour2, std::nullopt));
    t.push_back(props::enabled());
    add_font<T>(t);
    t.push_back(props::repaint_bool<T>("MultipleLines", &T::MultipleLines, false));
    t.push_back(props::visible());
    add_mouse_events<T>(t);
    return t;
  }();
  return t;
}

void TzNWColorBtn::Paint(Canvas& c) {
  QPainter& p = c.p;
  // A Colour2 of 0 stands for the button face colour, so black, which is also 0, is drawn as that
  // face.
  p.fillRect(QRect(0, 0, Width, Height), gdi::qcolor(Colour2 ? Colour2 : colors::clBtnFace));
  const int W = Width, H = Height;
  // polyline leaves out its last point, so the two lines close the frame without overlapping: the
  // light one stops short of the top right corner, where the black one starts, and the black one
  // stops short of the bottom left, which is already light.
  gdi::polyline(p, {{0, H - 1}, {0, 0}, {W - 1, 0}}, gdi::qcolor(colors::clBtnHighlight));
  gdi::polyline(p, {{W - 1, 0}, {W - 1, H - 1}, {0, H - 1}}, Qt::black);
  // Wrapped text starts at the top; a single line is centred vertically. The box below is inset by
  // 2 on each side to stay off the frame.
  int flags = Qt::AlignHCenter | (MultipleLines ? Qt::AlignTop | Qt::TextWordWrap
                                                : Qt::AlignVCenter | Qt::TextSingleLine);
  draw_text(p, Font, QRect(2, 2, W - 4, H - 4), flags, Caption);
}
