// Where our tool windows and the dialogs the user must answer open: beside the game where the
// screen has room, otherwise where they cover the least of it, never over the main window's
// title and menu bar, and never hidden under another of our windows.
#pragma once

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

// What a window about to open must keep clear of, in screen coordinates (frames).
struct PlaceScene {
  QRect screen;               // the available area
  QRect main;                 // the main window's frame
  QRect bar;                  // its title and menu bar, which stay reachable
  QRect keep;                 // a part of the layout the window works on (empty: none)
  std::vector<QRect> others;  // our other windows on the screen
};

// The top-left corner for a frame of this size.
QPoint place_frame(const QSize& frame, const PlaceScene& scene);

// Two frames the window manager may leave sharing a border column or row are side by side,
// not over each other.
bool frames_overlap(const QRect& a, const QRect& b);

// Places a tool window of the main window (when it is hidden) and shows it above our others;
// keep is the part of the layout it works on, in screen coordinates. Where the window fits
// beside the game only once the main window moves sideways, or covers less of it there, the
// main window moves, and goes back when the window closes.
void open_tool_window(QWidget& window, const QRect& keep = {});

// Places a window as a tool window is placed, without showing it; `clear`, a strip of the main
// window just below its menu bar, stays as clear as the bar.
void place_tool_window(QWidget& window, const QRect& keep = {}, const QWidget* clear = nullptr);

// For a window that has just been moved to a place of its own choosing: the same watch as a
// tool window's while the window manager settles it and the main window. `main_taken` is where
// the choice took the main window to stand (or sent it); where it comes to rest elsewhere,
// `again` is called to choose anew (a few times at most).
void watch_placement(QWidget& window, const QRect& main_taken = {},
                     std::function<void()> again = {});

// Moves the main window aside for `for_window`, which is about to open or has opened: the main
// window goes back to where it was before any of our windows moved it once the last of those
// has closed, unless it has been moved since.
void move_main_window(QWidget& main, QPoint to, QWidget& for_window);

// Places a dialog the user must answer and runs it; its result.
int run_dialog(QDialog& dialog);

// Places a box that leaves its window usable behind it, as a dialog is placed and clear of
// `keep` (screen coordinates) where it can be, and opens it.
void open_box(QDialog& box, const QRect& keep);

// The file dialogs, run as above: Qt's own, since a desktop's native dialog goes where it likes.
// Each opens in `folder`, or in the nearest folder above it that exists (never with a name
// taken from a folder that is missing); a folder whose name Qt cannot read (bytes that are not
// UTF-8) opens through a link of a name it can. What they give are the bytes of the chosen
// names (platform/qt/path_text.h), empty when cancelled.
std::filesystem::path ask_open_file(QWidget* parent, const QString& caption,
                                    const std::filesystem::path& folder, const QString& filter);
// A typed name without a suffix gets `suffix` where one is given.
std::vector<std::filesystem::path> ask_open_files(QWidget* parent, const QString& caption,
                                                  const std::filesystem::path& folder,
                                                  const QString& filter,
                                                  const QString& suffix = {});
// Every save dialog: the name field starts with `name` (none: empty); a chosen name that does
// not end in "." + suffix gets it, and the name that results is what the question "already
// exists, replace it?" is asked for, whatever was typed. No answers return to the dialog.
std::filesystem::path ask_save_file(QWidget* parent, const QString& caption,
                                    const std::filesystem::path& folder, const QString& filter,
                                    const QString& suffix, const std::filesystem::path& name = {});
std::filesystem::path ask_directory(QWidget* parent, const QString& caption,
                                    const std::filesystem::path& folder);

// `path` with ".suffix" added unless its name ends so already (in any case).
std::filesystem::path with_suffix(const std::filesystem::path& path, const QString& suffix);

// The folder a dialog opens in for `folder`: it, or the nearest folder above it that exists;
// empty for an empty one.
std::filesystem::path existing_folder(const std::filesystem::path& folder);
