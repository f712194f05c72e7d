// Platform colour values (0x00BBGGRR, negative for system colours) turned into 0xAARRGGBB
// pixels, and the identifiers the component stream uses for them. No Qt here: the core and
// the stream code share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

using TColor = int32_t;

namespace colors {
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor system(int index) {
  return static_cast<TColor>(0xFF000000u | unsigned(index));
}
constexpr TColor clWindow = system(5);
constexpr TColor clWindowText = system(8);
constexpr TColor clBtnFace = system(15);
constexpr TColor clBtnShadow = system(16);
constexpr TColor clBtnText = system(18);
constexpr TColor clBtnHighlight = system(20);
}  // namespace colors

// Opaque 0xFFRRGGBB; system colours come from one fixed table (a classic light scheme).
uint32_t color_to_argb(TColor c);
// Identifier of a colour when the stream has one for exactly this value.
std::optional<std::string> color_to_ident(TColor c);
// Any colour identifier, case-blind.
std::optional<TColor> ident_to_color(const std::string& name);
