// The game manager's summary row of one game file, with the title of the layout it names. The
// input is the game file; bytes after a "\n@@\n" line are the content of "game.dat", stored in
// a container, and "game.p1" exists beside it, so that the named files can be found.
#include <cstdint>
#include <exception>
#include <string_view>

#include "container/ecl_stream.h"
#include "fuzz_support.h"
#include "ui/layout_file.h"
#include "ui/tools/game_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find("\n@@\n");
  const std::string_view game = all.substr(0, cut);
  const std::string_view layout =
      cut == std::string_view::npos ? std::string_view() : all.substr(cut + 4);
  fuzz::write_scratch("game.p1", data, 0);
  try {
    TECLFileStream out(fuzz::scratch_dir() / "game.dat", fmCreate, "", eclNone);
    out.WriteBuffer(layout.data(), static_cast<int64_t>(layout.size()));
    out.Commit();
  } catch (const std::exception&) {
    return 0;
  }
  const auto path = fuzz::write_scratch("game.gam", data, game.size());
  if (auto row = ReadGameSummary(path, [](const auto& p, std::string& name, std::string& version) {
        ReadLayoutTitle(p, name, version);
      })) {
    ManagerTotalsText totals = FormatTotals(1, row->total_in, row->total_out);
    (void)totals;
  }
  return 0;
}
