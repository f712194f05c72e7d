// Helpers of the tests that play a fixture program through the main window (offscreen): the
// event pump, named layout components and the game file's text. Front-end tests only.
#pragma once

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "ui/main_files.h"
#include "ui/main_window.h"

namespace testing_support {

// Runs the main thread's events until pred holds or the time is up.
inline bool pump_events_until(const std::function<bool()>& pred,
                              std::chrono::milliseconds limit = std::chrono::seconds(20)) {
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

template <class T>
T* find_named(TCanvasPanel& panel, const std::string& name) {
  for (const auto& c : panel.Components())
    if (c->Name == name) return dynamic_cast<T*>(c.get());
  return nullptr;
}

}  // namespace testing_support
