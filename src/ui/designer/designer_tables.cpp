/*
 * Pure functions and constant tables behind the designer's gestures and property copying; nothing
 * here touches a control. One set of edge bits links the resize steps: EdgesAt finds the bits
 * under the mouse, and EdgeCursor and ResizedFrame read them. A copy mask is first checked against
 * the accepted source classes, and its group bits then select rows in the source and target
 * tables. The matrix generators return numbers and offsets for the caller to place. Each table is
 * built on the first call and lives until the program ends, so the returned spans stay valid.
 */
#include "ui/designer/designer_tables.h"

#include <algorithm>
#include <array>

namespace designer {

Rect FrameOf(int left, int top, int width, int height) {
  return {left - 2, top - 2, left + width + 1, top + height + 1};
}

// kEmptyBounds as inner passes for any ordinary outer, since its left and top are huge and its
// right and bottom are 0. A true result therefore does not prove that there is a selection.
bool RectInside(const Rect& outer, const Rect& inner) {
  return inner.l > outer.l && inner.t > outer.t && inner.r < outer.r && inner.b < outer.b;
}

Rect Ordered(int x0, int y0, int x1, int y1) {
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

unsigned EdgesAt(const Rect& f, int x, int y) {
  unsigned e = 0;
  // A point beyond the left side gives a negative difference and still counts as left. Left is
  // tested before right, and top before bottom, so opposite edges are never set together, even on
  // a tiny frame.
  if (x - f.l < 5)
    e |= kEdgeLeft;
  else if (f.r - x < 5)
    e |= kEdgeRight;
  if (y - f.t < 5)
    e |= kEdgeTop;
  else if (f.b - y < 5)
    e |= kEdgeBottom;
  return e;
}

Rect ResizedFrame(Rect f, unsigned edges, int x, int y, int panel_w, int panel_h) {
  constexpr int kMin = 15;
  // The 15 pixel minimum is applied first and the panel limit last, so the panel limit wins if
  // they conflict. With f.r = 100, x = 95 gives f.l = 85 and x = -4 gives 0.
  if (edges & kEdgeLeft)
    f.l = std::max(0, std::min(x, f.r - kMin));
  else if (edges & kEdgeRight)
    f.r = std::min(panel_w, std::max(x, f.l + kMin));
  if (edges & kEdgeTop)
    f.t = std::max(0, std::min(y, f.b - kMin));
  else if (edges & kEdgeBottom)
    f.b = std::min(panel_h, std::max(y, f.t + kMin));
  return f;
}

int EdgeCursor(unsigned edges) {
  constexpr int kSizeNESW = -6, kSizeNS = -7, kSizeNWSE = -8, kSizeWE = -9;
  const bool h = edges & (kEdgeLeft | kEdgeRight), v = edges & (kEdgeTop | kEdgeBottom);
  if (h && !v) return kSizeWE;
  if (v && !h) return kSizeNS;
  if (!h) return 0;
  // Both axes are set here, so left without top means bottom. Left with top and right with bottom
  // share one diagonal; the other two corners share the other.
  const bool nwse = (edges & kEdgeLeft) ? (edges & kEdgeTop) : (edges & kEdgeBottom);
  return nwse ? kSizeNWSE : kSizeNESW;
}

int Snap(int v, int step) {
  // Division comes first and drops the remainder: 37 with step 8 gives 32, and -5 gives 0. A
  // negative step also leaves v alone.
  return step > 0 ? v / step * step : v;
}

bool Resizable(std::string_view c) {
  static constexpr std::array<std::string_view, 12> kClasses = {
      "TzcShapeBitColBtn", "TLamp2",    "TzLed",     "TReel",  "TFancyReel", "TFrame2",
      "TSevenSegment",     "TDiscReel", "TBandReel", "TAlpha", "TDotmatrix", "TImage"};
  return std::find(kClasses.begin(), kClasses.end(), c) != kClasses.end();
}

std::span<const CopyItem> CopyItems() {
  static const std::vector<CopyItem> kItems = {
      {"All", kCopyAll, {"TReel", "TSevenSegment", "TzcShapeBitColBtn", "TCheckBox"}},
      {"Text", kCopyText, {"TLamp2", "TzcShapeBitColBtn", "TCheckBox"}},
      {"Font", kCopyFont, {"TLamp2", "TzcShapeBitColBtn", "TCheckBox", "TLabel"}},
      {"Size", kCopySize, {}},
      {"Shape", kCopyShape, {"TLamp2"}},
      {"Colour", kCopyColour, {"TLamp2", "TzcShapeBitColBtn"}},
  };
  return kItems;
}

bool CopyAccepts(unsigned mask, std::string_view cls) {
  // The mask is compared whole, not bit by bit: text plus font (3) matches no item and is refused.
  for (const CopyItem& item : CopyItems())
    if (item.mask == mask)
      return item.accepted.empty() ||
             std::find(item.accepted.begin(), item.accepted.end(), cls) != item.accepted.end();
  return false;
}

const char* ApplyCaption(unsigned mask) {
  switch (mask) {
    case 0:
      return "Apply";
    case kCopyText:
      return "Apply Text";
    case kCopyFont:
      return "Apply Font";
    case kCopySize:
      return "Apply Size";
    case kCopyShape:
      return "Apply Shape";
    case kCopyColour:
      return "Apply Colour";
    case kCopyAll:
      return "Apply All";
    default:
      return nullptr;
  }
}

namespace {
// The group tables copy these two lists when first called, so that call must come after this
// file's static initialisation.
const std::vector<std::string_view> kFont = {"Font.Charset", "Font.Color", "Font.Height",
                                             "Font.Name", "Font.Style"};
const std::vector<std::string_view> kSize = {"Width", "Height"};
}  // namespace

// Property names are matched to the target's by position, not by name: a lamp's Colour1 can feed a
// button's OnColor. Keep the order the same in both tables.
std::span<const SourceGroup> SourceGroups() {
  static const std::vector<SourceGroup> kGroups = {
      {kCopyText, "TLamp2", {"Caption"}},
      {kCopyText, "TzcShapeBitColBtn", {"Caption", "MultipleLines"}},
      {kCopyText, "TCheckBox", {"Caption"}},
      {kCopyFont, "TLamp2", kFont},
      {kCopyFont, "TzcShapeBitColBtn", kFont},
      {kCopyFont, "TCheckBox", kFont},
      {kCopyFont, "TLabel", kFont},
      {kCopySize, "", kSize},
      {kCopyShape, "TLamp2", {"Shape", "RoundPerc", "Vectors", "StartingAngle"}},
      {kCopyColour, "TLamp2", {"Colour1"}},
      {kCopyColour, "TzcShapeBitColBtn", {"OnColor"}},
  };
  return kGroups;
}

// A class without a row for a group takes nothing from it; TCheckBox, for one, has no size row.
std::span<const TargetGroup> TargetGroups() {
  static const std::vector<TargetGroup> kGroups = {
      {"TLamp2", kCopyText, {"Caption"}},
      {"TLamp2", kCopyFont, kFont},
      {"TLamp2", kCopySize, kSize},
      {"TLamp2", kCopyShape, {"Shape", "RoundPerc", "Vectors", "StartingAngle"}},
      {"TLamp2", kCopyColour, {"Colour1"}},
      {"TzcShapeBitColBtn", kCopyText, {"Caption", "MultipleLines"}},
      {"TzcShapeBitColBtn", kCopyFont, kFont},
      {"TzcShapeBitColBtn", kCopySize, kSize},
      // Only a button with a lamp; its lamp map colour follows.
      {"TzcShapeBitColBtn", kCopyColour, {"OnColor"}},
      {"TCheckBox", kCopyText, {"Caption"}},
      {"TCheckBox", kCopyFont, kFont},
      {"TImage", kCopySize, kSize},
      {"TReel", kCopySize, kSize},
      {"TSevenSegment", kCopySize, kSize},
      {"TLabel", kCopyFont, kFont},
      {"TLabel", kCopySize, kSize},
  };
  return kGroups;
}

std::span<const AllOnly> AllOnlyGroups() {
  static const std::vector<AllOnly> kGroups = {
      {"TReel",
       {"WinLines", "Flag", "Offset", "Stops", "RHeight", "Toggle", "WinLine", "WinLineWidth",
        "Coverage", "BorderWidth", "BorderColor", "Inverted", "Mask.Data", "ReelLamps"}},
      {"TSevenSegment", {"OnColor", "Thickness", "HorzSpace", "VertSpace"}},
  };
  return kGroups;
}

int32_t LampTag(int lamp) {
  // Holds lamps 0 to 511: 300 becomes 44 with bit 28 set. Higher bits are lost, and -1 would pack
  // as lamp 511, so a failed number search must be caught before this.
  return (lamp & 0xFF) | ((lamp & 0x100) ? (1 << 28) : 0);
}

int32_t ReelTag(int reel) {
  // Holds reels 0 to 15: 11 becomes 3 with bit 28 set.
  return (reel & 7) | ((reel & 8) ? (1 << 28) : 0);
}

std::string ButtonCaption(int input) {
  if (input < 32) return std::to_string(input);
  // Groups of eight start at 32, which gives "AUX1 , 0"; 47 gives "AUX2 , 7".
  return "AUX" + std::to_string((input - 24) / 8) + " , " + std::to_string(input % 8);
}

std::string CheckBoxHint(int input) {
  return ButtonCaption(input);
}

std::vector<LampCell> LampMatrixCells(LampMatrix m) {
  constexpr int kPitch = 20;
  std::vector<LampCell> out;
  auto columns = [&](int cols, int rows, int first, int shown_first, int shown_per_col, int y0) {
    // Lamp numbers advance by 8 per column however few rows are used, while shown numbers advance
    // by shown_per_col. In kExt1 the top of the second column is lamp 136, shown as 134.
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r)
        out.push_back(
            {first + 8 * c + r, shown_first + shown_per_col * c + r, kPitch * c, y0 + kPitch * r});
  };
  switch (m) {
    case LampMatrix::kStd:
      columns(16, 8, 0, 0, 8, 0);
      break;
    case LampMatrix::kExt1:
      columns(8, 5, 128, 128, 6, 0);
      break;
    case LampMatrix::kExt2:
      columns(16, 6, 128, 128, 6, 0);
      break;
    case LampMatrix::kJPM:
      // Numbers run along the rows here, not down the columns.
      for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
          out.push_back({16 * r + c, 16 * r + c, kPitch * c, kPitch * r});
      break;
    case LampMatrix::kMPU5:
      columns(8, 8, 0, 0, 8, 0);
      break;
    case LampMatrix::kMux5First:
      columns(16, 8, 64, 64, 8, 0);
      break;
    case LampMatrix::kMux5Second:
      // Reaches lamp 319, so the later cells need the ninth bit that LampTag keeps.
      columns(16, 8, 192, 192, 8, 0);
      break;
    case LampMatrix::kM1A:
      for (int c = 0; c < 16; ++c)
        for (int half = 0; half < 2; ++half)
          for (int r = 0; r < 8; ++r) {
            // Each column holds two blocks of eight, the second 160 pixels (8 rows of 20) lower:
            // column 0 has lamps 0 to 7, then 128 to 135.
            int n = 128 * half + 8 * c + r;
            out.push_back({n, n, kPitch * c, 160 * half + kPitch * r});
          }
      break;
  }
  return out;
}

std::vector<ButtonCell> ButtonMatrixCells(ButtonMatrix m) {
  std::vector<ButtonCell> out;
  auto grid = [&](int rows, int cols, auto caption) {
    // Inputs step by 8 per row even when the grid has fewer columns, so kBFM's second row starts
    // at input 8 with caption "6".
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) out.push_back({8 * r + c, caption(r, c), 80 * c, 30 * r});
  };
  switch (m) {
    case ButtonMatrix::kMPU4:
      grid(6, 8, [](int, int) { return std::string(); });
      break;
    case ButtonMatrix::kJPM:
      grid(10, 8, [](int r, int c) { return std::to_string(8 * r + c); });
      break;
    case ButtonMatrix::kBFM:
      grid(12, 6, [](int r, int c) { return std::to_string(6 * r + c); });
      break;
  }
  return out;
}

}  // namespace designer
