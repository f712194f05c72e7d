// The ten most recent game files of the File menu, oldest first.
#pragma once

#include <array>
#include <string>

#include "platform/function_ref.h"

class GameHistory {
 public:
  static constexpr int kEntries = 10;

  std::array<std::string, kEntries> entries{};

  // A game file was read: it takes the first empty slot or its own; when all ten hold other
  // games the oldest is dropped and the new one goes last.
  void Add(const std::string& path);

  struct MenuItem {
    bool visible = false;
    std::string caption;  // "3.  name" without the folder and the last four characters
  };
  // Rebuilds the menu items; entries whose file has gone are removed (the later ones move up).
  // Returns true when the stored values must be rewritten (write asked, or an entry removed).
  bool Update(bool write, FunctionRef<bool(const std::string&)> exists,
              std::array<MenuItem, kEntries>& items);
  void Reset() { entries.fill({}); }
};
