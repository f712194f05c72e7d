/*
 * Turns key events into virtual-key codes through constant tables and remembers which keys are
 * down. VirtualKeyOf tries the key's physical place first and falls back on Qt's key. KeyTracker
 * files each press under an id taken from the event, so that a later repeat or release finds the
 * code stored at the press. Zero means "no code" throughout, which lets one lookup fall through to
 * the next.
 */
#include "ui/key_codes.h"

#include <Qt>
#include <array>

namespace {

struct Pair {
  int qt, vk;
};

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

// The number pad's keys with Num Lock on, and with it off (the cursor keys it then gives).
constexpr Pair kKeypad[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},   {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E},  {Qt::Key_Slash, 0x6F},
    {Qt::Key_Insert, 0x60},   {Qt::Key_End, 0x61},    {Qt::Key_Down, 0x62},
    {Qt::Key_PageDown, 0x63}, {Qt::Key_Left, 0x64},   {Qt::Key_Clear, 0x65},
    {Qt::Key_Right, 0x66},    {Qt::Key_Home, 0x67},   {Qt::Key_Up, 0x68},
    {Qt::Key_PageUp, 0x69},   {Qt::Key_Delete, 0x6E}, {Qt::Key_Enter, 0x0D},
    {Qt::Key_Return, 0x0D},
};

// Linear search. Returning 0 for a miss is unambiguous because no table holds a vk of 0.
int find(const Pair* begin, const Pair* end, int k) {
  for (const Pair* p = begin; p != end; ++p)
    if (p->qt == k) return p->vk;
  return 0;
}

// X key codes (the Linux input codes + 8) of a PC keyboard, each with the code of the key that
// sits there on a US keyboard.
constexpr std::array<uint8_t, 256> kPlaces = [] {
  // Starts zeroed, so a place not assigned below answers 0.
  std::array<uint8_t, 256> t{};
  // Fills consecutive places with the characters' own ASCII values, which equal the virtual-key
  // codes for digits and capitals: row(24, "QWERTYUIOP") sets t[24] to 0x51 and t[33] to 0x50. The
  // strings must therefore stay in upper case.
  auto row = [&t](int first, const char* keys) {
    for (int i = 0; keys[i]; ++i) t[static_cast<size_t>(first + i)] = static_cast<uint8_t>(keys[i]);
  };
  t[9] = 0x1B;
  row(10, "1234567890");
  t[20] = 0xBD, t[21] = 0xBB, t[22] = 0x08, t[23] = 0x09;
  row(24, "QWERTYUIOP");
  t[34] = 0xDB, t[35] = 0xDD, t[36] = 0x0D, t[37] = 0x11;
  row(38, "ASDFGHJKL");
  t[47] = 0xBA, t[48] = 0xDE, t[49] = 0xC0, t[50] = 0x10, t[51] = 0xDC;
  row(52, "ZXCVBNM");
  t[59] = 0xBC, t[60] = 0xBE, t[61] = 0xBF, t[62] = 0x10, t[63] = 0x6A, t[64] = 0x12;
  t[65] = 0x20, t[66] = 0x14;
  // F1 to F10 run without a gap, 67 to 76 giving 0x70 to 0x79; F11 and F12 lie apart, at 95 and
  // 96.
  for (int f = 0; f < 10; ++f) t[static_cast<size_t>(67 + f)] = static_cast<uint8_t>(0x70 + f);
  t[77] = 0x90, t[78] = 0x91;
  // The number pad, row by row: 7 8 9 -, 4 5 6 +, 1 2 3, 0 and the decimal point.
  t[79] = 0x67, t[80] = 0x68, t[81] = 0x69, t[82] = 0x6D;
  t[83] = 0x64, t[84] = 0x65, t[85] = 0x66, t[86] = 0x6B;
  t[87] = 0x61, t[88] = 0x62, t[89] = 0x63, t[90] = 0x60, t[91] = 0x6E;
  t[94] = 0xE2;  // the key beside left Shift on a European keyboard
  t[95] = 0x7A, t[96] = 0x7B;
  // Places 105 and 108 repeat the codes of 37 and 64, so two different keys can be held with one
  // virtual-key code.
  t[104] = 0x0D, t[105] = 0x11, t[106] = 0x6F, t[107] = 0x2C, t[108] = 0x12;
  t[110] = 0x24, t[111] = 0x26, t[112] = 0x21, t[113] = 0x25, t[114] = 0x27;
  t[115] = 0x23, t[116] = 0x28, t[117] = 0x22, t[118] = 0x2D, t[119] = 0x2E;
  t[127] = 0x13, t[129] = 0x6C;
  t[133] = 0x5B, t[134] = 0x5C, t[135] = 0x5D;
  return t;
}();

}  // namespace

int VirtualKeyFromQt(int k, bool keypad) {
  // Must come before the general tests, which would accept the same Qt keys: Key_5 is 0x65 here
  // but 0x35 below. A pad key not found here goes on to the general tables.
  if (keypad) {
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x60 + (k - Qt::Key_0);
    if (int vk = find(std::begin(kKeypad), std::end(kKeypad), k)) return vk;
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 0x41 + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return 0x30 + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  if (int vk = find(std::begin(kKeys), std::end(kKeys), k)) return vk;
  return find(std::begin(kShifted), std::end(kShifted), k);
}

int VirtualKeyFromPlace(uint32_t code) {
  // The bound check comes first because the code is an arbitrary 32-bit number; 256 and above give
  // 0.
  return code < kPlaces.size() ? kPlaces[code] : 0;
}

int VirtualKeyOf(const KeyStroke& k) {
  // A place the table leaves at 0 is not final: Qt's key still gets its chance.
  if (k.scan_code_is_place && k.scan_code != 0)
    if (int vk = VirtualKeyFromPlace(k.scan_code)) return vk;
  return VirtualKeyFromQt(k.qt_key, k.keypad);
}

uint32_t KeyTracker::id(const KeyStroke& k) {
  // The scan code stays the same when Shift changes between press and release, while the Qt key
  // may not, so it is preferred.
  return k.scan_code != 0 ? k.scan_code : static_cast<uint32_t>(k.qt_key);
}

std::optional<KeyTracker::Held> KeyTracker::Repeat(const KeyStroke& k) const {
  if (auto it = held_.find(id(k)); it != held_.end()) return it->second;
  return std::nullopt;
}

void KeyTracker::Press(const KeyStroke& k, int vk, bool used) {
  // A key without a code is not stored, so its repeats look like new presses and its release finds
  // nothing.
  if (vk != 0) held_[id(k)] = {vk, used};
}

std::optional<KeyTracker::Held> KeyTracker::Release(const KeyStroke& k) {
  if (auto it = held_.find(id(k)); it != held_.end()) {
    const Held h = it->second;
    held_.erase(it);
    return h;
  }
  // With a scan code the id is reliable, so a miss is final; matching by code could release
  // another held key, such as the other Shift.
  if (k.scan_code != 0) return std::nullopt;
  // Key_Exclam pressed is stored with 0x31; if Shift goes up first, the release comes as Key_1,
  // whose id differs but whose code is also 0x31.
  const int vk = VirtualKeyOf(k);
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (it->second.vk == vk) {
      // Copied before the erase, which invalidates the iterator.
      const Held h = it->second;
      held_.erase(it);
      return h;
    }
  return std::nullopt;
}

std::vector<KeyTracker::Held> KeyTracker::ReleaseAll() {
  std::vector<Held> out;
  for (const auto& [id, h] : held_) out.push_back(h);
  held_.clear();
  return out;
}
