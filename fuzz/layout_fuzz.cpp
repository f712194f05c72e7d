// A .dat layout as the main window opens it: the settings records and the component resource
// inside a container, loaded into a panel that is then painted. The input is the content: the
// target stores it in a container, so that mutations reach the records and the stream.
#include <QApplication>
#include <cstdint>
#include <exception>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_widgets();
  const auto path = fuzz::scratch_dir() / "layout.dat";
  try {
    TECLFileStream out(path, fmCreate, "", eclNone);
    out.WriteBuffer(data, static_cast<int64_t>(size));
    out.Commit();
  } catch (const std::exception&) {
    return 0;
  }
  reset_settings();
  config::ConfigModel cfg;
  TCanvasPanel panel;
  bool in_layout = false;
  try {
    ReadLayoutInto(path, panel, cfg, in_layout);
  } catch (const std::exception&) {
    return 0;
  }
  panel.Render();
  return 0;
}
