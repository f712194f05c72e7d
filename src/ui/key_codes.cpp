#include "ui/key_codes.h"

#include <Qt>

namespace {

struct Pair {
  int qt, vk;
};

constexpr int kVkMultiply = 0x6A;

// What Shift gives on a US keyboard, back to the key it lies on.
constexpr Pair kShifted[] = {
    {Qt::Key_Exclam, 0x31},      {Qt::Key_At, 0x32},         {Qt::Key_NumberSign, 0x33},
    {Qt::Key_sterling, 0x33},    {Qt::Key_Dollar, 0x34},     {Qt::Key_Percent, 0x35},
    {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37},  {Qt::Key_Asterisk, 0x38},
    {Qt::Key_ParenLeft, 0x39},   {Qt::Key_ParenRight, 0x30}, {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Plus, 0xBB},        {Qt::Key_BraceLeft, 0xDB},  {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Colon, 0xBA},       {Qt::Key_QuoteDbl, 0xDE},   {Qt::Key_Less, 0xBC},
    {Qt::Key_Greater, 0xBE},     {Qt::Key_Question, 0xBF},   {Qt::Key_Bar, 0xDC},
    {Qt::Key_AsciiTilde, 0xC0},  {Qt::Key_notsign, 0xC0},
};

constexpr Pair kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},          {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},        {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_Pause, 0x13},        {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},        {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},          {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},           {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},      {Qt::Key_Print, 0x2C},        {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},    {Qt::Key_Equal, 0xBB},        {Qt::Key_Comma, 0xBC},
    {Qt::Key_Minus, 0xBD},     {Qt::Key_Period, 0xBE},       {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_Semicolon, 0xBA},    {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},
};

int find(const Pair* begin, const Pair* end, int k) {
  for (const Pair* p = begin; p != end; ++p)
    if (p->qt == k) return p->vk;
  return 0;
}

}  // namespace

int VirtualKeyFromQt(int k, bool keypad) {
  if (keypad && k == Qt::Key_Asterisk) return kVkMultiply;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 0x41 + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x30 + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  if (int vk = find(std::begin(kKeys), std::end(kKeys), k)) return vk;
  return find(std::begin(kShifted), std::end(kShifted), k);
}

int KeyTracker::Press(int qt_key, uint32_t scan_code, bool keypad, bool shift) {
  int vk = VirtualKeyFromQt(qt_key, keypad);
  if (scan_code != 0) {
    if (!shift && vk != 0)
      unshifted_[scan_code] = vk;
    else if (auto known = unshifted_.find(scan_code); known != unshifted_.end())
      vk = known->second;
  }
  const uint32_t id = scan_code != 0 ? scan_code : static_cast<uint32_t>(qt_key);
  if (vk != 0) held_[id] = vk;
  return vk;
}

int KeyTracker::Release(int qt_key, uint32_t scan_code, bool keypad, bool* held) {
  const uint32_t id = scan_code != 0 ? scan_code : static_cast<uint32_t>(qt_key);
  if (held) *held = false;
  if (auto it = held_.find(id); it != held_.end()) {
    const int vk = it->second;
    held_.erase(it);
    if (held) *held = true;
    return vk;
  }
  if (auto known = unshifted_.find(scan_code); scan_code != 0 && known != unshifted_.end())
    return known->second;
  const int vk = VirtualKeyFromQt(qt_key, keypad);
  // Without scan codes (keys a program sends) the shifted symbol's press is found by its code.
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (it->second == vk) {
      held_.erase(it);
      if (held) *held = true;
      break;
    }
  return vk;
}
