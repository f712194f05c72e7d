// The X server's keyboard as the windows need it: a key held down is one press and one release.
// The server's autorepeat would send a release and a press for every repeat, and Qt marks only
// those pairs it finds together in its queue; asked instead to repeat presses only, the server
// leaves the releases to the hand, and a press of a key already down is a repeat.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>

class QKeyEvent;

namespace x_keyboard {

// Once, where the program runs on X; elsewhere nothing. True when the server repeats presses
// only from now on.
bool Install();
// True when the server was asked to repeat presses only, and agreed.
bool RepeatsPressesOnly();
// A repeat of a held key: where the server repeats presses only, a press of a key that was down
// when the server sent it; elsewhere as Qt marks it.
bool IsRepeat(const QKeyEvent& e);
// Key events carry X key codes as their scan codes (the key's place on the keyboard).
bool ScanCodesArePlaces();

// The server's key events in the order it sent them, each press known as new or a repeat, until
// Qt hands on the key event it made of it. An event is known by its place in that order: a
// repeat, the release and the next press of a key can carry one time stamp.
class SentKeys {
 public:
  void Sent(bool press, uint8_t code, uint32_t time);
  // Whether the next event sent like this one was a repeat. The events before it that Qt made
  // no key event of (a shortcut's, an input method's) are passed over; an event the server did
  // not send is none.
  bool TakeRepeat(bool press, uint8_t code, uint32_t time);
  // The keys down are up from here on: their releases went to another program.
  void AllUp();

 private:
  struct Event {
    bool press = false, repeat = false;
    uint8_t code = 0;
    uint32_t time = 0;
  };
  static constexpr size_t kKept = 4096;  // far more than a program runs behind
  std::bitset<256> down_;
  std::deque<Event> sent_;
};

}  // namespace x_keyboard
