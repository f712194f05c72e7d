/*
 * Empties the running program of its game and can put chosen parts of the old one back.
 * ClearLayout resets the window, settings, configuration and file lists, calling out through hooks
 * for what it cannot reach itself. A KeptGameLines must be built before that, since it copies the
 * same objects ClearLayout wipes; its Restore then writes the copies back, sparing whatever a
 * newly read layout supplied.
 */
#include "model/clear_layout.h"

#include "formats/game_file.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/config_model.h"
#include "model/main_model.h"

void ClearLayout(MainModel& main, config::ConfigModel& config, GameFiles& files,
                 const ClearLayoutHooks& hooks) {
  auto call = [](const std::function<void()>& f) {
    // An unset hook is skipped, so a caller fills in just the ones it needs.
    if (f) f();
  };
  settings.run_flags.file_loading = 1;
  if (settings.run_flags.sound_disabled == 0) call(hooks.reset_sound);
  files.SettingsInLayout = true;
  call(hooks.clear_panel);
  config.SetDefaults();
  call(hooks.uncheck_doors);
  reset_settings();
  // reset_settings ends its own loading phase; ours goes on.
  settings.run_flags.file_loading = 1;
  files.PlayedCount = 0;
  call(hooks.reset_meters);
  files.Clear();
  main.LayoutName.clear();
  main.LayoutPath.clear();
  main.GameName.clear();
  main.LayoutEdited = false;
  main.CaptionSuffix.clear();
  main.UpdateCaption();
  call(hooks.hide_game_manager);
  settings.run_flags.file_loading = 0;
}

// Full copies, not references, so nothing done to the live objects afterwards alters them.
struct KeptGameLines::State {
  GameFiles files;
  std::string layout_name, layout_path, game_name;
  settings_record settings;
  config::ConfigModel config;
};

KeptGameLines::KeptGameLines(const MainModel& main, const config::ConfigModel& config,
                             const GameFiles& files)
    : s_(std::make_unique<State>(
          State{files, main.LayoutName, main.LayoutPath, main.GameName, settings, config})) {}

// Defaulted here because unique_ptr needs the complete State to delete it.
KeptGameLines::~KeptGameLines() = default;

void KeptGameLines::Restore(MainModel& main, config::ConfigModel& config, GameFiles& files,
                            bool layout_read) const {
  const State& k = *s_;
  // True just when a layout was read and it carries settings; a failed read or a layout without
  // them takes the full restore below.
  const bool layout_settings = layout_read && files.SettingsInLayout;
  files.RomList = k.files.RomList;
  files.DotRomList = k.files.DotRomList;
  files.SoundRoms = k.files.SoundRoms;
  files.UnreadRoms = k.files.UnreadRoms;
  files.UnreadDotRoms = k.files.UnreadDotRoms;
  files.UnreadSounds = k.files.UnreadSounds;
  files.UnreadLayout = k.files.UnreadLayout;
  files.LastRomName = k.files.LastRomName;
  files.LastDotRomName = k.files.LastDotRomName;
  files.RamName = k.files.RamName;
  files.PlayedCount = k.files.PlayedCount;
  if (!layout_read) {
    files.SettingsInLayout = k.files.SettingsInLayout;
    main.LayoutName = k.layout_name;
    main.LayoutPath = k.layout_path;
    main.GameName = k.game_name;
    main.UpdateCaption();
  }
  // Doors and run flags belong to the window, not to the game.
  const auto run_flags = settings.run_flags;
  const auto doors = settings.door_switches;
  if (layout_settings) {
    settings.dip_switches = k.settings.dip_switches;
    settings.cash_totals = k.settings.cash_totals;
    settings.sec_counters = k.settings.sec_counters;
    settings.key_settings = k.settings.key_settings;
    settings.machine_options.Delay = k.settings.machine_options.Delay.load();
    settings.machine_options.DMDelay = k.settings.machine_options.DMDelay.load();
    using config::Edit;
    using config::List;
    // The configuration keeps its own texts and list choices, so restoring the settings alone
    // would leave the two disagreeing.
    for (Edit e : {Edit::TDelay, Edit::Delay2, Edit::TPercentage})
      config.set_text(e, k.config.text(e));
    for (List l : {List::StakeKey, List::JackpotKey, List::PercentKey})
      config.select(l, k.config.list_index(l));
    // Shown from the live settings, so this has to follow the copy of dip_switches above.
    config.ShowDip1(settings.dip_switches[0]);
    config.ShowDip2(settings.dip_switches[1]);
    config.ShowDip3(settings.dip_switches[2]);
  } else {
    settings = k.settings;
    settings.run_flags = run_flags;
    settings.door_switches = doors;
    // The copy holds the board pointer from when it was taken; the current one is carried across
    // the assignment because boards can start or end in between.
    TSystem* board = config.board;
    config = k.config;
    config.board = board;
    if (config.changed) config.changed();
  }
}
