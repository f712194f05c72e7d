/*
 * Converts colours between a TColor number, its identifier and an opaque pixel. A negative number
 * carries a system colour's index in its low byte; any other holds blue, green and red from the
 * third byte down. Lookups scan small constant tables in order, and the two system tables share
 * one index, so their entries must stay in step.
 */
#include "components/platform_color.h"

#include <cctype>
#include <cstring>

namespace {

struct Named {
  const char* name;
  TColor value;
};

// Searched by value when writing and by name when reading. Values are in TColor order, so red sits
// in the low byte.
constexpr Named kNamed[] = {
    {"clBlack", 0x000000},     {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},     {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},      {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},       {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
};

// Read-only aliases: written as the table's names above.
constexpr Named kAliases[] = {{"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080}};

// The position is the system index. The null entry keeps slot 25 occupied, so that clHotLight
// stays at 26 and the names after it match kSystemRgb.
constexpr const char* kSystemNames[31] = {"clScrollBar",
                                          "clBackground",
                                          "clActiveCaption",
                                          "clInactiveCaption",
                                          "clMenu",
                                          "clWindow",
                                          "clWindowFrame",
                                          "clMenuText",
                                          "clWindowText",
                                          "clCaptionText",
                                          "clActiveBorder",
                                          "clInactiveBorder",
                                          "clAppWorkSpace",
                                          "clHighlight",
                                          "clHighlightText",
                                          "clBtnFace",
                                          "clBtnShadow",
                                          "clGrayText",
                                          "clBtnText",
                                          "clInactiveCaptionText",
                                          "clBtnHighlight",
                                          "cl3DDkShadow",
                                          "cl3DLight",
                                          "clInfoText",
                                          "clInfoBk",
                                          nullptr,
                                          "clHotLight",
                                          "clGradientActiveCaption",
                                          "clGradientInactiveCaption",
                                          "clMenuHighlight",
                                          "clMenuBar"};

// 0xRRGGBB of the system colours, by index.
constexpr uint32_t kSystemRgb[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xD4D0C8,
    0x808080, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x404040, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

bool iequal(const char* a, const std::string& b) {
  std::size_t n = std::strlen(a);
  if (n != b.size()) return false;
  // tolower is undefined for negative values other than EOF, hence the casts: a plain char above
  // 0x7F may be negative.
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

uint32_t color_to_argb(TColor c) {
  uint32_t u = static_cast<uint32_t>(c);
  if (c < 0) {
    // The low byte alone picks the entry: clBtnFace is 0xFF00000F, index 15, and gives 0xFFD4D0C8.
    // An index of 31 or more gives black.
    unsigned index = u & 0xFF;
    uint32_t rgb = index < 31 ? kSystemRgb[index] : 0;
    return 0xFF000000u | rgb;
  }
  // Red and blue change places: clMaroon, 0x000080, becomes 0xFF800000. The top byte is dropped,
  // so clNone comes out white and clDefault black.
  return 0xFF000000u | ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

std::optional<std::string> color_to_ident(TColor c) {
  for (const auto& n : kNamed)
    if (n.value == c) return std::string(n.name);
  uint32_t u = static_cast<uint32_t>(c);
  // Stricter than color_to_argb: the upper three bytes must be exactly 0xFF0000. 0xFF000005 is
  // clWindow, while 0x80000005 has no identifier although both give the same pixel.
  if ((u & 0xFFFFFF00u) == 0xFF000000u && (u & 0xFF) < 31 && kSystemNames[u & 0xFF])
    return std::string(kSystemNames[u & 0xFF]);
  return std::nullopt;
}

std::optional<TColor> ident_to_color(const std::string& name) {
  for (const auto& n : kNamed)
    if (iequal(n.name, name)) return n.value;
  for (const auto& n : kAliases)
    if (iequal(n.name, name)) return n.value;
  // The unnamed slot has to be skipped, since iequal takes the length of its first argument. The
  // value built from the index is the form color_to_ident recognises, so system names survive a
  // round trip.
  for (int i = 0; i < 31; ++i)
    if (kSystemNames[i] && iequal(kSystemNames[i], name)) return colors::system(i);
  return std::nullopt;
}
