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
