// The game file: keyword lines applied to the settings and the configuration model; its text
// is then written back as the game file writer would.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "machine/settings.h"
#include "model/clear_layout.h"
#include "model/config_model.h"
#include "model/game_file.h"
#include "model/main_model.h"

namespace {

struct QuietDialogs : UiDialogs {
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = fuzz::write_scratch("game.gam", data, size);
  reset_settings();
  QuietDialogs dialogs;
  MainModel main{dialogs};
  config::ConfigModel cfg;
  GameFile game{main, cfg, dialogs};
  game.hooks.clear_layout = [&] { ClearLayout(main, cfg, game.files, {}); };
  game.hooks.read_layout = [](const std::filesystem::path&, const std::function<void(bool)>& done) {
    done(false);
  };
  game.ReadGameFile(path);
  game.GameFileText();
  return 0;
}
