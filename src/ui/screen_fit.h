// Sizing and placing top-level windows so that they fit the screen they open on, title bar
// included.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

class QWidget;

// From now on every window of the program tells the window manager a base size of 0 x 0: the
// toolkit's unset one, at a fractional scale, reaches it as -2, and a window manager that counts
// sizes from the base in whole steps (fluxbox) gives the window 65534 pixels a side.
void install_window_size_hints();

// False on an X server where no window manager runs: windows there have no frame.
bool window_manager_frames();

// The room the window manager takes around a window: measured once the window is framed,
// otherwise borrowed from another framed window, otherwise a typical title bar.
QSize frame_decoration(const QWidget& window);
// Where the client area sits in the frame: the left border and the title bar. Until the window
// manager has framed the window, as in the frame it will get.
QPoint client_inset(const QWidget& window);

// A shown window's frame and client area as the X server has them now, and whether the window
// manager has framed it. The toolkit's own record is updated the moment a move is asked and by
// every report on the way, so it cannot tell where a window is. None off X.
struct ServerFrame {
  QRect frame;
  QRect client;
  bool framed = false;
};
std::optional<ServerFrame> server_frame(const QWidget& window);
// The frame as the X server has it where it can say, else as the toolkit records it.
QRect frame_of(const QWidget& window);
// Within the pixel a fractional scale may round a place or size by.
bool near(const QRect& a, const QRect& b, const QWidget& window);

// The screen area the window may use (the screen of its parent window where it has one).
QRect available_area(const QWidget& window);

// Resizes the window to `wanted`, or less where the screen is smaller, title bar included.
void fit_to_screen(QWidget& window, QSize wanted);

// Moves the window as little as needed to bring its frame inside the screen.
void move_inside_screen(QWidget& window);

// Puts the window's frame in the middle of its screen; with `client`, sized to that too.
void centre_on_screen(QWidget& window, std::optional<QSize> client = std::nullopt);

// A size just asked of the window manager, held against its late answer to an earlier ask: where
// that answer puts `undone`'s size back within a few seconds, or `undone`'s place where `again`
// (the ask, with the move that went with it) is given, it is asked again. A later call replaces
// it.
void keep_asked_size(QWidget& window, QRect undone, QSize asked, std::function<void()> again = {});
// The size last asked is no longer held.
void forget_asked_size(QWidget& window);

// A window sized for a panel of `layout`'s size that lies in a scrolling area: where the window
// would not fit the screen it is made to fit, the panel keeps its size and scrolls, and the
// window is centred again; where it fits, the panel follows the window's size as before.
void fit_scrolling_panel(QWidget& window, QWidget& panel, QSize layout);
