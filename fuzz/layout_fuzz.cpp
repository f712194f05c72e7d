// A layout as the main window opens it, built into a panel a slice at a time and then bound to
// the board's tables: the input as a .dat (written as it is when it is a container, so that
// seeds reach the decompressors, else stored in one so that mutations reach the records and the
// stream), and the same bytes as a resource file of another name, which holds the resource
// alone.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "components/tcanvaspanel.h"
#include "container/ecl_stream.h"
#include "fuzz_support.h"
#include "fuzz_widgets.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "ui/layout_file.h"
#include "ui/main_layout.h"

namespace {

void read_into_panel(const std::filesystem::path& path) {
  reset_settings();
  config::ConfigModel cfg;
  TCanvasPanel panel;
  bool in_layout = false;
  std::string game_name;
  try {
    LayoutReading reading(std::make_unique<DecodedLayout>(DecodeLayoutFile(path)), panel, cfg,
                          in_layout,
                          LayoutRecordHooks{[&](const std::string& n) { game_name = n; }});
    // The smallest slice there is: every step does one piece of the build, so that every seam
    // between two slices is crossed.
    while (!reading.Step(std::chrono::steady_clock::time_point::min())) {
    }
  } catch (const std::exception&) {
    return;
  }
  MainLayout layout(panel);
  layout.RegisterLayout();
  panel.Render();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_widgets();
  const auto dat = fuzz::scratch_dir() / "layout.dat";
  if (size >= 4 && std::memcmp(data, "AACS", 4) == 0) {
    read_into_panel(fuzz::write_scratch("layout.dat", data, size));
  } else {
    try {
      TECLFileStream out(dat, fmCreate, "", eclNone);
      out.WriteBuffer(data, static_cast<int64_t>(size));
      out.Commit();
      read_into_panel(dat);
    } catch (const std::exception&) {
    }
  }
  read_into_panel(fuzz::write_scratch("layout.res", data, size));
  return 0;
}
