#include "ui/tools/install_tools.h"

#include <QPointer>

#include "components/tcanvaspanel.h"
#include "machine/board_host.h"
#include "platform/file_util.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/tools/game_manager_panel.h"
#include "ui/tools/tdatawindow.h"
#include "ui/tools/tiomonitor.h"
#include "ui/tools/tsampler.h"
#include "ui/tools/tsecform.h"

ToolWindows install_tools(TForm1& form, BoardHost& host) {
  ToolWindows w;
  w.manager = new GameManagerPanel(form, &form.files().MainPanel());
  w.io_monitor = new TIOMonitor(&form);
  w.diagnostics = new TDataWindow(&form);
  w.sec = new TSECForm(&form);
  host.io_monitor = w.io_monitor;
  host.log = &w.diagnostics->model();
  host.sec = &w.sec->model();

  SecModel& sec = w.sec->model();
  form.files().game().hooks.show_sec = [&sec](int index, const std::string& text, int value) {
    sec.SetCounterText(index, text);
    sec.SetCounterValue(index, value);
  };

  using C = MenuCommand;
  GameManagerPanel* manager = w.manager;
  form.EnableCommand(C::kGameManager, [manager] { manager->GameManager1Click(); });
  TIOMonitor* monitor = w.io_monitor;
  form.EnableCommand(C::kIoMonitor, [monitor, &form] { monitor->Open(form.model().MachineType); });
  TDataWindow* diagnostics = w.diagnostics;
  form.EnableCommand(C::kDiag, [diagnostics] {
    diagnostics->show();
    diagnostics->raise();
  });
  TSECForm* sec_form = w.sec;
  form.EnableCommand(C::kSec, [sec_form] {
    sec_form->show();
    sec_form->raise();
  });
  // At most one samples window; it frees itself when closed.
  auto sampler = std::make_shared<QPointer<TSampler>>();
  form.EnableCommand(C::kSamples, [sampler, &form] {
    if (*sampler) return;
    *sampler = new TSampler(
        &form, [&form] { return std::filesystem::path(form.model().GameDir); }, form.dialogs());
    (*sampler)->show();
  });
  return w;
}
