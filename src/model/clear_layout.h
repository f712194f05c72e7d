// The reset before every game load and the "New Layout" result: settings, configuration window,
// names and lists back to their start, the layout emptied. The parts that touch widgets (the
// drawing panel, its tables, the door boxes, the meters panel) are the main window's hooks.
#pragma once

#include <functional>
#include <memory>

class MainModel;
struct GameFiles;
namespace config {
class ConfigModel;
}

struct ClearLayoutHooks {
  std::function<void()> reset_sound;    // when sound is not disabled
  std::function<void()> clear_panel;    // lamp map, slots, every component, panel colour
  std::function<void()> uncheck_doors;  // "B Door", "C Door", "Refill"
  std::function<void()> reset_meters;   // the meters panel's toggles off, then refreshed
  std::function<void()> hide_game_manager;
};

void ClearLayout(MainModel& main, config::ConfigModel& config, GameFiles& files,
                 const ClearLayoutHooks& hooks);

// A running game goes on when only its layout is replaced: what its game file names and counts
// is taken before the reset and put back after the new layout has been read.
class KeptGameLines {
 public:
  KeptGameLines(const MainModel& main, const config::ConfigModel& config, const GameFiles& files);
  ~KeptGameLines();
  // layout_read: the new layout was read; a layout that failed leaves the old one named.
  void Restore(MainModel& main, config::ConfigModel& config, GameFiles& files,
               bool layout_read) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};
