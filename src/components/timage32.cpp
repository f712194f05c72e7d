/*
 * Publishes the image control's settings as rows of a property table and paints its picture. The
 * rows are added in three runs, and the finished table is built once and then shared. Painting
 * fills the control with its colour first, then lays the picture over it from the top left corner.
 * Stretching goes through a kept copy, so repainting an unchanged picture at an unchanged size
 * costs one blit.
 */
#include "components/timage32.h"

#include <QPainter>

#include "components/gdi.h"
#include "components/prop_macros.h"

void TImage32::add_head(PropTable& t) {
  using T = TImage32;
  t.push_back(props::help_context());
  t.push_back(props::align());
  t.push_back(props::repaint_bool<T>("AutoSize", &T::AutoSize, false));
}

void TImage32::add_bitmap32(PropTable& t) {
  using T = TImage32;
  t.push_back(props::enumeration<T>(
      "Bitmap.DrawMode", {"dmOpaque", "dmBlend", "dmCustom", "dmTransparent"},
      [](const T& c) { return static_cast<int>(c.Bitmap.DrawMode); },
      [](T& c, int v) { c.Bitmap.DrawMode = static_cast<TDrawMode>(v); }, dmOpaque));
  t.push_back(props::enumeration<T>(
      "Bitmap.CombineMode", {"cmBlend", "cmMerge"},
      [](const T& c) { return static_cast<int>(c.Bitmap.CombineMode); },
      [](T& c, int v) { c.Bitmap.CombineMode = static_cast<TCombineMode>(v); }, cmBlend));
  // The clamp runs in 64 bits before the value is narrowed: 300 becomes 255 and -5 becomes 0,
  // where a bare cast would turn -5 into a huge unsigned number.
  t.push_back(props::integer<T>(
      "Bitmap.MasterAlpha", [](const T& c) -> int64_t { return c.Bitmap.MasterAlpha; },
      [](T& c, int64_t v) {
        c.Bitmap.MasterAlpha = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
      },
      255));
  // The colour is read out as a signed 32-bit number, so 0xFF000000 appears as -16777216; the cast
  // in the setter restores the same 32 bits.
  t.push_back(props::integer<T>(
      "Bitmap.OuterColor",
      [](const T& c) -> int64_t { return static_cast<int32_t>(c.Bitmap.OuterColor); },
      [](T& c, int64_t v) { c.Bitmap.OuterColor = static_cast<uint32_t>(v); }, 0));
  t.push_back(props::enumeration<T>(
      "Bitmap.StretchFilter",
      {"sfNearest", "sfDraft", "sfLinear", "sfCosine", "sfSpline", "sfLanczos", "sfMitchell"},
      [](const T& c) { return static_cast<int>(c.Bitmap.StretchFilter); },
      [](T& c, int v) { c.Bitmap.StretchFilter = static_cast<TStretchFilter>(v); }, sfNearest));
  PropInfo data{"Bitmap.Data", PropKind::Bitmap32, nullptr, nullptr, std::nullopt, {}};
  data.get = [](const TComponent& c) {
    const T& t = static_cast<const T&>(c);
    return t.Bitmap.Empty() ? stream::Value() : stream::Value::binary(t.Bitmap.SaveData());
  };
  // A value that is not binary is refused before the bitmap is touched. Errors from decoding are
  // passed on as PropertyError, so both kinds of failure reach the caller as one type, and the
  // repaint is requested only after a successful load.
  data.set = [](TComponent& c, const stream::Value& v) {
    if (v.type != stream::VType::Binary) throw PropertyError("Invalid property value");
    try {
      static_cast<T&>(c).Bitmap.LoadData(v.bytes);
    } catch (const std::runtime_error& e) {
      throw PropertyError(e.what());
    }
    c.Invalidate();
  };
  t.push_back(data);
}

void TImage32::add_tail(PropTable& t) {
  using T = TImage32;
  t.push_back(props::enumeration<T>(
      "BitmapAlign", {"baTopLeft", "baCenter", "baTile", "baCustom"},
      [](const T& c) { return c.BitmapAlign; }, [](T& c, int v) { c.BitmapAlign = v; },
      std::nullopt));
  t.push_back(props::repaint_color<T>("Color", &T::Color, std::nullopt));
  t.push_back(TAVO_FIELD_BOOL(T, "ParentColor", ParentColor, true));
  t.push_back(TAVO_FIELD_BOOL(T, "ParentShowHint", ParentShowHint, true));
  // The row is built like an event row, then marked as an identifier because it names a component
  // and not a handler.
  PropInfo popup = props::event("PopupMenu");
  popup.kind = PropKind::Ident;
  t.push_back(popup);
  PropInfo scale{"Scale", PropKind::Float, nullptr, nullptr, stream::Value::extended(0), {}};
  scale.get = [](const TComponent& c) {
    return stream::Value::extended(static_cast<const T&>(c).Scale);
  };
  // A whole number is accepted as well as a float, so 2 is stored as 2.0.
  scale.set = [](TComponent& c, const stream::Value& v) {
    if (v.is_float())
      static_cast<T&>(c).Scale = v.f;
    else
      static_cast<T&>(c).Scale = static_cast<double>(props::to_int(v));
  };
  t.push_back(scale);
  t.push_back(props::enumeration<T>(
      "ScaleMode", {"smNormal", "smStretch", "smScale", "smResize", "smOptimal", "smOptimalScaled"},
      [](const T& c) { return c.ScaleMode; },
      [](T& c, int v) {
        c.ScaleMode = v;
        c.Invalidate();
      },
      std::nullopt));
  t.push_back(TAVO_FIELD_BOOL(T, "ShowHint", ShowHint, false));
  t.push_back(TAVO_FIELD_INT(T, "TabOrder", TabOrder, std::nullopt));
  t.push_back(TAVO_FIELD_BOOL(T, "TabStop", TabStop, false));
  t.push_back(props::visible());
  for (const char* e : {"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"})
    t.push_back(props::event(e));
}

const PropTable& TImage32::Table() {
  static const PropTable t = [] {
    PropTable t = base_table();
    add_head(t);
    add_bitmap32(t);
    add_tail(t);
    return t;
  }();
  return t;
}

void TImage32::show(Canvas& c, const Bitmap32& img) const {
  c.p.fillRect(QRect(0, 0, Width, Height), gdi::qcolor(Color));
  // With no picture, the fill above is all that is shown.
  if (img.Empty() || Width <= 0 || Height <= 0) return;
  QPainter::CompositionMode old = c.p.compositionMode();
  // Source mode makes the picture's pixels replace the fill, alpha included. The painter is shared
  // with whoever draws next, so the old mode is put back at the end.
  c.p.setCompositionMode(QPainter::CompositionMode_Source);
  // Only smStretch scales; the other modes draw the picture at its own size, as does a stretch
  // whose sizes already match.
  if (ScaleMode == smStretch && (img.Width() != Width || img.Height() != Height)) {
    // Qt gives an image a new cache key when its pixels change, so an edited or replaced bitmap
    // misses the kept copy. The key says nothing of the control's size, which is why that is
    // compared separately.
    const qint64 key = img.Image().cacheKey();
    if (key != stretched_key_ || stretched_.Width() != Width || stretched_.Height() != Height) {
      stretched_.SetSize(Width, Height);
      stretched_.Clear(0);
      // The draw mode and filter are forced on a copy, since the image passed in is const and its
      // own settings must survive.
      Bitmap32 src = img;
      src.DrawMode = dmOpaque;
      src.StretchFilter = sfNearest;
      src.StretchTo(stretched_, QRect(0, 0, Width, Height), QRect(0, 0, img.Width(), img.Height()));
      stretched_key_ = key;
    }
    gdi::blit(c, stretched_.Image(), QPoint(0, 0));
  } else {
    gdi::blit(c, img.Image(), QPoint(0, 0));
  }
  c.p.setCompositionMode(old);
}

void TImage32::Paint(Canvas& c) {
  show(c, Bitmap);
}
