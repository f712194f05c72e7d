#include "model/clear_layout.h"

#include "model/config_model.h"
#include "machine/settings.h"
#include "formats/game_file.h"
#include "model/main_model.h"

void ClearLayout(MainModel& main, config::ConfigModel& config, GameFiles& files,
                 const ClearLayoutHooks& hooks) {
  auto call = [](const std::function<void()>& f) {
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
  main.GameName.clear();
  main.LayoutEdited = false;
  main.CaptionSuffix.clear();
  main.UpdateCaption();
  call(hooks.hide_game_manager);
  settings.run_flags.file_loading = 0;
}
