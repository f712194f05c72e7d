// Layouts bind keys by the platform's virtual-key codes (letters 0x41-0x5A, digits 0x30-0x39,
// F1 0x70 ...); Qt's key codes are mapped to those by one table.
#pragma once

#include <cstdint>
#include <map>

// The virtual-key code of a Qt key, or 0 when it has none. A shifted symbol gives the key it
// is typed with on a US keyboard ('!' the '1' key); the number pad's '*' is a key of its own.
int VirtualKeyFromQt(int qt_key, bool keypad = false);

// Matches each release to its press: a key released with Shift changed since its press gives
// another symbol, and on a keyboard other than a US one a shifted symbol may lie on another key.
// Keys are told apart by the window system's scan code where it gives one.
class KeyTracker {
 public:
  // The key's virtual-key code (0 none); remembered until its release.
  int Press(int qt_key, uint32_t scan_code, bool keypad, bool shift);
  // The code its press gave, else the code of the symbol; held: it was pressed here.
  int Release(int qt_key, uint32_t scan_code, bool keypad, bool* held = nullptr);

 private:
  std::map<uint32_t, int> held_;       // by scan code, or by Qt key where there is none
  std::map<uint32_t, int> unshifted_;  // scan code -> its code, learnt from unshifted presses
};
