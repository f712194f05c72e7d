// A layout as the main window opens it, loaded into a panel that is then painted: the input as
// the content of a .dat (the settings records and the component resource, which the target
// stores in a container so that mutations reach the records and the stream), and the same
// bytes as a resource file of another name, which holds the resource alone.
#include <QApplication>
#include <cstdint>
#include <exception>
#include <filesystem>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "container/ecl_stream.h"
#include "fuzz_support.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "ui/layout_file.h"

namespace {

// Made on the first input, so the target needs no initialisation call from its driver.
void start_widgets() {
  static int argc = 1;
  static char name[] = "layout_fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    register_layout_classes();
    return a;
  }();
  (void)app;
}

void read_into_panel(const std::filesystem::path& path) {
  reset_settings();
  config::ConfigModel cfg;
  TCanvasPanel panel;
  bool in_layout = false;
  try {
    ReadLayoutInto(path, panel, cfg, in_layout);
  } catch (const std::exception&) {
    return;
  }
  panel.Render();
}

}  // namespace

// A refused layout frees nearly its whole picture budget at once: the default quarantine
// (256 MB) would keep that beside the next input's pictures, past the fuzzing memory limit.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_widgets();
  const auto dat = fuzz::scratch_dir() / "layout.dat";
  try {
    TECLFileStream out(dat, fmCreate, "", eclNone);
    out.WriteBuffer(data, static_cast<int64_t>(size));
    out.Commit();
    read_into_panel(dat);
  } catch (const std::exception&) {
  }
  read_into_panel(fuzz::write_scratch("layout.res", data, size));
  return 0;
}
