// The layout designer's fixed rules as data: frame and band geometry, the property-copy accept
// and apply tables, the creation defaults and the lamp and button matrix generators. No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace designer {

// left, top, right, bottom in panel client coordinates.
struct Rect {
  int l = 0, t = 0, r = 0, b = 0;
  bool operator==(const Rect&) const = default;
};

inline constexpr Rect kEmptyBounds{65535, 65535, 0, 0};

// A selected control's frame: its bounds grown by 2 to the left and top and 1 to the right and
// bottom.
Rect FrameOf(int left, int top, int width, int height);
// Strictly inside: an inner edge on an outer edge is outside.
bool RectInside(const Rect& outer, const Rect& inner);
// Corners in order (x0 <= x1, y0 <= y1).
Rect Ordered(int x0, int y0, int x1, int y1);

// Resize edges: bit 0 left, 1 right, 2 top, 3 bottom.
enum Edge : unsigned { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8 };
unsigned EdgesAt(const Rect& frame, int x, int y);
// The frame with each edge in `edges` moved toward (x, y), kept 15 pixels from its opposite
// edge and inside the panel.
Rect ResizedFrame(Rect frame, unsigned edges, int x, int y, int panel_w, int panel_h);
// The platform cursor for an edge set (crSizeWE, crSizeNS, ...; 0 the default).
int EdgeCursor(unsigned edges);

// Rounds toward zero to a multiple of step; step 0 leaves v.
int Snap(int v, int step);

// Classes whose selection frame may be dragged by its edges.
bool Resizable(std::string_view class_name);

// Property copying: the groups of CopyMask.
enum CopyGroup : unsigned {
  kCopyText = 1,
  kCopyFont = 2,
  kCopySize = 4,
  kCopyShape = 8,
  kCopyColour = 16,
  kCopyAll = 31
};

struct CopyItem {
  const char* caption;  // the "Copy" submenu's item
  unsigned mask;
  std::vector<std::string_view> accepted;  // empty: any class
};
std::span<const CopyItem> CopyItems();
// True when a "Copy" item of this mask takes a source of the class.
bool CopyAccepts(unsigned mask, std::string_view class_name);
// The "Apply" item's caption for a mask; null for a value with no caption of its own.
const char* ApplyCaption(unsigned mask);

// The properties a group reads from a source of one class, in the order the target takes them.
struct SourceGroup {
  unsigned group;
  std::string_view source;  // empty: any class
  std::vector<std::string_view> props;
};
std::span<const SourceGroup> SourceGroups();
// The properties a target of one class takes for a group.
struct TargetGroup {
  std::string_view target;
  unsigned group;
  std::vector<std::string_view> props;
};
std::span<const TargetGroup> TargetGroups();
// "All" only: a source of the target's own class hands over these, before the size.
struct AllOnly {
  std::string_view cls;
  std::vector<std::string_view> props;
};
std::span<const AllOnly> AllOnlyGroups();

// ComponentTag packing of lamp and reel numbers (bit 8 / bit 3 in Tag bit 28).
int32_t LampTag(int lamp);
int32_t ReelTag(int reel);
constexpr int32_t kTagSecondLamp = 1 << 16;
constexpr int32_t kTagHasLamp = 1 << 17;
constexpr int32_t kTagGraphic = 1 << 18;
constexpr int32_t kTagLitEnable = 1 << 19;
constexpr int32_t kTagLedLamp = 1 << 12;
constexpr int32_t kTagLampBits = 0xFF | (1 << 28);

// Captions and hints of created inputs.
std::string ButtonCaption(int input);  // the number below 32, else "AUXn , m"
std::string CheckBoxHint(int input);

constexpr int kLampSize = 17;
constexpr int kButtonWidth = 73, kButtonHeight = 25;
constexpr int kDigitWidth = 24, kDigitHeight = 32;
constexpr int kInputsFree = 48;  // the free-number search of "Button" and "CheckBox"

enum class LampMatrix { kStd, kExt1, kExt2, kJPM, kMPU5, kMux5First, kMux5Second, kM1A };
struct LampCell {
  int lamp, shown, dx, dy;
};
// Every cell in creation order, offsets from the click.
std::vector<LampCell> LampMatrixCells(LampMatrix m);

enum class ButtonMatrix { kMPU4, kJPM, kBFM };
struct ButtonCell {
  int input;
  std::string caption;  // empty: the default caption
  int dx, dy;
};
std::vector<ButtonCell> ButtonMatrixCells(ButtonMatrix m);

}  // namespace designer
