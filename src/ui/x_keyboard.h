// The X server's keyboard as the windows need it: a key held down is one press and one release.
// The server's autorepeat would send a release and a press for every repeat, and Qt marks only
// those pairs it finds together in its queue; asked instead to repeat presses only, the server
// leaves the releases to the hand, and a press of a key already down is a repeat.
#pragma once

class QKeyEvent;

namespace x_keyboard {

// Once, where the program runs on X; elsewhere nothing. True when the server repeats presses
// only from now on.
bool Install();
// True when the server was asked to repeat presses only, and agreed.
bool RepeatsPressesOnly();
// A repeat of a held key: where the server repeats presses only, a press of a key that is down;
// elsewhere as Qt marks it.
bool IsRepeat(const QKeyEvent& e);
// Key events carry X key codes as their scan codes (the key's place on the keyboard).
bool ScanCodesArePlaces();

}  // namespace x_keyboard
