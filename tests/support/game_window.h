// Helpers of the tests that play a fixture program through the main window (offscreen): the
// event pump, named layout components and the game file's text. Front-end tests only.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "ui/main_files.h"
#include "ui/main_window.h"

namespace testing_support {

// How long a test waits for a board or the program to show what it waits for: it only catches
// a hang, on a machine busy with other suites, and leaves room for a few within ctest's limit.
inline constexpr std::chrono::seconds kBoardEventLimit{60};

// Runs the main thread's events until pred holds or the time is up.
inline bool pump_events_until(const std::function<bool()>& pred,
                              std::chrono::milliseconds limit = kBoardEventLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The window's reads run while the event loop does: these run it until the read stands.
inline bool read_game(TForm1& window, const std::string& path) {
  window.files().ReadGameFile(path);
  return pump_events_until([&] { return !window.model().Loading(); }, std::chrono::seconds(120));
}

inline bool read_layout(TForm1& window, const std::filesystem::path& path) {
  bool read = false;
  window.files().ReadLayoutFile(path, [&](bool r) { read = r; });
  pump_events_until([&] { return !window.model().Loading(); }, std::chrono::seconds(120));
  return read;
}

inline bool load_layout(TForm1& window, const std::filesystem::path& path) {
  bool read = false;
  window.files().LoadLayout(path, [&](bool r) { read = r; });
  pump_events_until([&] { return !window.model().Loading(); }, std::chrono::seconds(120));
  return read;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A component of a registered class, named, tagged and placed on the panel.
template <class T>
T* add_named(TCanvasPanel& panel, const char* class_name, const std::string& name, int left,
             int top, int width, int height, int tag = 0) {
  auto c = ComponentRegistry::instance().create(class_name);
  auto* typed = dynamic_cast<T*>(c.get());
  c->Name = name;
  c->Tag = tag;
  c->SetBounds(left, top, width, height);
  panel.Add(std::move(c));
  return typed;
}

// Whether the X server the tests run on has a window manager, which frames every window.
inline bool windows_get_frames() {
  return qgetenv("TAVO_TEST_WINDOW_MANAGER") != "none";
}

// Framed by the window manager, exposed, and standing still (offscreen: shown).
inline bool window_settled(QWidget& w, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  QRect last;
  int still = 0;
  return pump_events_until(
      [&] {
        if (!w.isVisible() || !w.windowHandle() || !w.windowHandle()->isExposed()) return false;
        if (QGuiApplication::platformName() != "xcb") return true;
        // The native window's frame: the widget's record of it goes stale when a window is
        // shown again.
        const QRect f = w.windowHandle()->frameGeometry();
        if (windows_get_frames() && f.size() == w.size()) return false;  // not framed yet
        still = f == last ? still + 1 : 0;
        last = f;
        return still >= 3;
      },
      limit);
}

// The tool windows of the main window's menus, each with the command that opens it.
struct ToolCommand {
  const char* name;
  MenuCommand command;
};
inline const std::vector<ToolCommand>& tool_window_commands() {
  static const std::vector<ToolCommand> tools = {
      {"IO Monitor", MenuCommand::kIoMonitor},
      {"Samples", MenuCommand::kSamples},
      {"SEC", MenuCommand::kSec},
      {"Diagnostics", MenuCommand::kDiag},
      {"Configuration", MenuCommand::kConfiguration},
      {"Reel Editor", MenuCommand::kReelEditor},
      {"Debugger", MenuCommand::kDebugMainBoard},
      {"Dot-matrix debugger", MenuCommand::kDebugDotmatrixBoard},
      {"About", MenuCommand::kAbout},
  };
  return tools;
}

inline std::set<QWidget*> shown_windows() {
  std::set<QWidget*> s;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->isVisible()) s.insert(t);
  return s;
}

// Chooses the command and returns the window it opened, or null when none opened in time.
inline QWidget* open_tool(TForm1& window, MenuCommand command) {
  const std::set<QWidget*> before = shown_windows();
  window.command(command)->trigger();
  QWidget* opened = nullptr;
  pump_events_until([&] {
    for (QWidget* s : shown_windows())
      if (!before.count(s)) opened = s;
    return opened != nullptr;
  });
  return opened;
}

template <class T>
T* find_named(TCanvasPanel& panel, const std::string& name) {
  for (const auto& c : panel.Components())
    if (c->Name == name) return dynamic_cast<T*>(c.get());
  return nullptr;
}

}  // namespace testing_support
