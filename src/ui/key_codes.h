// Layouts bind keys by the platform's virtual-key codes (letters 0x41-0x5A, digits 0x30-0x39,
// the number pad 0x60-0x6F, F1 0x70 ...). A key is known by where it sits: on a window system
// that names its keys (X key codes), by a fixed table of places, the same under every keyboard
// layout and with Shift or without; elsewhere (keys a program sends) by Qt's key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The virtual-key code of a Qt key, or 0 when it has none. A shifted symbol gives the key it
// is typed with on a US keyboard ('!' the '1' key); with `keypad` the number pad's own codes,
// whether Num Lock made the key a digit or a cursor key.
int VirtualKeyFromQt(int qt_key, bool keypad = false);

// The virtual-key code of the key at an X key code, or 0 for a place the table does not name.
int VirtualKeyFromPlace(uint32_t x_key_code);

// One key event as the window system gave it.
struct KeyStroke {
  int qt_key = 0;
  uint32_t scan_code = 0;  // 0: none given
  bool keypad = false;
  bool scan_code_is_place = false;  // the scan code is an X key code
};

// The key's virtual-key code, 0 none: by its place where the window system names it.
int VirtualKeyOf(const KeyStroke& k);

// Matches each release to its press, and tells a held key's repeated presses from new ones.
class KeyTracker {
 public:
  struct Held {
    int vk = 0;
    bool used = false;  // its press acted
  };
  // The key as held when it is held already (a repeat), else nothing.
  std::optional<Held> Repeat(const KeyStroke& k) const;
  void Press(const KeyStroke& k, int vk, bool used);
  // The key's press, forgotten now; nothing when it was not pressed here. Without scan codes
  // a release of a shifted symbol finds the press by its code.
  std::optional<Held> Release(const KeyStroke& k);
  // Every key held, forgotten now.
  std::vector<Held> ReleaseAll();

 private:
  static uint32_t id(const KeyStroke& k);
  std::map<uint32_t, Held> held_;  // by scan code, or by Qt key where there is none
};
