/*
 * Keeps the recent games packed, so that empty slots come last: Add reuses or shifts entries, and
 * Update closes the gap a vanished file leaves while it builds the captions.
 */
#include "model/game_history.h"

#include <filesystem>

void GameHistory::Add(const std::string& path) {
  for (auto& e : entries) {
    if (e.empty() || e == path) {
      e = path;
      return;
    }
  }
  for (int i = 0; i + 1 < kEntries; ++i) entries[i] = entries[i + 1];
  entries[kEntries - 1] = path;
}

bool GameHistory::Update(bool write, FunctionRef<bool(const std::string&)> exists,
                         std::array<MenuItem, kEntries>& items) {
  bool removed = false;
  int i = 0;
  while (i < kEntries) {
    const std::string& e = entries[i];
    if (!e.empty() && exists(e)) {
      std::string name = std::filesystem::path(e).filename().string();
      // Cuts an extension such as ".gam"; a name under four characters stays whole.
      if (name.size() >= 4) name.resize(name.size() - 4);
      items[i].visible = true;
      items[i].caption = std::to_string(i + 1) + ".  " + name;
      ++i;
    } else if (!e.empty()) {
      // i stays put: the entry moved into this slot is still unchecked.
      for (int j = i; j + 1 < kEntries; ++j) entries[j] = entries[j + 1];
      entries[kEntries - 1].clear();
      removed = true;
    } else {
      items[i] = MenuItem{};
      ++i;
    }
  }
  return write || removed;
}
