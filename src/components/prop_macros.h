// Shorthands for property table rows: a getter and a setter named on the class.
#pragma once

#include "components/component.h"

// Pastes method names, not calls, so get and set are written without parentheses. The stored value
// is 64-bit and is clamped before the cast: 5000000000 reaches the setter as 2147483647 instead of
// wrapping to an unrelated number.
#define TAVO_INT(T, name, get, set, def)                                       \
  props::integer<T>(                                                           \
      name, [](const T& c) -> int64_t { return c.get(); },                     \
      [](T& c, int64_t v) {                                                    \
        c.set(static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))); \
      },                                                                       \
      def)
// Writes the field directly, with the same clamp to int range. Nothing is redrawn or worked out
// again, so a field that a cached picture depends on needs a setter or one of the repaint rows
// below.
#define TAVO_FIELD_INT(T, name, field, def)                                       \
  props::integer<T>(                                                              \
      name, [](const T& c) -> int64_t { return c.field; },                        \
      [](T& c, int64_t v) {                                                       \
        c.field = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); \
      },                                                                          \
      def)
#define TAVO_BOOL(T, name, get, set, def) \
  props::boolean<T>(                      \
      name, [](const T& c) { return c.get(); }, [](T& c, bool v) { c.set(v); }, def)
#define TAVO_FIELD_BOOL(T, name, field, def) \
  props::boolean<T>(                         \
      name, [](const T& c) { return c.field; }, [](T& c, bool v) { c.field = v; }, def)
#define TAVO_COLOR(T, name, get, set, def) \
  props::color<T>(                         \
      name, [](const T& c) { return c.get(); }, [](T& c, TColor v) { c.set(v); }, def)
// The getter casts to int, so it may return an enum type, but the setter is handed the plain int
// and has to accept one.
#define TAVO_ENUM(T, name, names, get, set, def)                         \
  props::enumeration<T>(                                                 \
      name, names, [](const T& c) { return static_cast<int>(c.get()); }, \
      [](T& c, int v) { c.set(v); }, def)
#define TAVO_STRING(T, name, get, set) \
  props::string<T>(                    \
      name, [](const T& c) { return c.get(); }, [](T& c, const std::string& s) { c.set(s); })
// The getter must return a reference to a picture the object owns, since a temporary would dangle
// once the lambda returns. The setter always gets a non-null pointer here, so clearing arrives as
// a null QImage.
#define TAVO_BITMAP(T, name, get, set)                           \
  props::bitmap<T>(                                              \
      name, [](const T& c) -> const QImage& { return c.get(); }, \
      [](T& c, const QImage& img) { c.set(&img); })

namespace props {

// Rows for plain fields whose change repaints the control later.
template <class T>
PropInfo repaint_bool(const char* name, bool T::*field, std::optional<bool> def) {
  return boolean<T>(
      name, [field](const T& c) { return c.*field; },
      [field](T& c, bool v) {
        // The member pointer is captured by value, so it outlives this call and one template
        // serves any bool field of T.
        c.*field = v;
        // Invalidates even when the value is unchanged, as there is no comparison first.
        c.Invalidate();
      },
      def);
}

template <class T>
PropInfo repaint_color(const char* name, TColor T::*field, std::optional<TColor> def) {
  return color<T>(
      name, [field](const T& c) { return c.*field; },
      [field](T& c, TColor v) {
        c.*field = v;
        c.Invalidate();
      },
      def);
}

template <class T>
PropInfo repaint_string(const char* name, std::string T::*field) {
  return string<T>(
      name, [field](const T& c) { return c.*field; },
      [field](T& c, const std::string& s) {
        c.*field = s;
        c.Invalidate();
      });
}

template <class T>
PropInfo repaint_enum(const char* name, std::vector<std::string> names, int T::*field,
                      std::optional<int> def) {
  return enumeration<T>(
      name, names, [field](const T& c) { return c.*field; },
      [field](T& c, int v) {
        // Stored as a plain int with no range check at this point.
        c.*field = v;
        c.Invalidate();
      },
      def);
}

}  // namespace props
