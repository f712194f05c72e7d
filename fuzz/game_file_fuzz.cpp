// The game file: keyword lines applied to the settings and the configuration model, then
// written back as the game file writer would. What is written must read back as the same
// values: read again and written again, it gives the same text.
#include <cstdint>
#include <cstdlib>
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
  std::string unwritable;
  const std::string written = game.GameFileText({}, &unwritable);
  if (!unwritable.empty()) std::abort();
  // In the same file, so that the folder the names are looked up in is as it was.
  fuzz::write_scratch("game.gam", reinterpret_cast<const uint8_t*>(written.data()), written.size());
  const int32_t played = game.files.PlayedCount;
  game.ReadGameFile(path);
  // Each read counts one play.
  if (game.files.PlayedCount != (played < INT32_MAX ? played + 1 : played)) std::abort();
  game.files.PlayedCount = played;
  if (game.GameFileText() != written) std::abort();
  return 0;
}
