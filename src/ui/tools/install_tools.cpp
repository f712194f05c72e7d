/*
 * Builds the tool windows once and wires them to the host in both directions: boards write into
 * the models inside the diagnostics and SEC windows, and menu commands open the windows. The
 * callbacks keep plain pointers to the windows and a reference to the host, so both must outlive
 * them.
 */
#include "ui/tools/install_tools.h"

#include <QPointer>
#include <QScrollArea>

#include "boards/board_table.h"
#include "components/tcanvaspanel.h"
#include "machine/board_host.h"
#include "platform/file_util.h"
#include "ui/layout_edit.h"
#include "ui/tool_host.h"
#include "ui/tools/game_manager_panel.h"
#include "ui/tools/tdatawindow.h"
#include "ui/tools/tiomonitor.h"
#include "ui/tools/tsampler.h"
#include "ui/tools/tsecform.h"
#include "ui/window_place.h"

ToolWindows install_tools(ToolHost& host) {
  QWidget* form = &host.main_window();
  ToolWindows w;
  // The manager lies over the drawing panel, or over the area it scrolls in.
  QWidget* covers = &host.layout().MainPanel;
  // The walk goes on to the topmost parent, so with nested scroll areas the outermost one is
  // covered.
  for (QWidget* p = covers->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QScrollArea*>(p)) covers = p;
  w.manager = new GameManagerPanel(host, covers);
  w.io_monitor = new TIOMonitor(form);
  w.io_monitor->FollowBoard([&host] { return host.running_board(); });
  w.diagnostics = new TDataWindow(form);
  w.sec = new TSECForm(form);
  BoardHost& boards = host.boards();
  // These point into the windows, so the windows must stay alive while a board can still use them.
  boards.log = &w.diagnostics->model();
  boards.sec = &w.sec->model();

  SecModel& sec = w.sec->model();
  host.OnSecCounter([&sec](int index, const std::string& text, int value) {
    sec.SetCounterText(index, text);
    sec.SetCounterValue(index, value);
  });

  using C = MenuCommand;
  GameManagerPanel* manager = w.manager;
  host.EnableCommand(C::kGameManager, [manager] { manager->GameManager1Click(); });
  TIOMonitor* monitor = w.io_monitor;
  host.EnableCommand(C::kIoMonitor, [monitor, &host] { monitor->Open(host.game_board().type); });
  TDataWindow* diagnostics = w.diagnostics;
  host.EnableCommand(C::kDiag, [diagnostics] { open_tool_window(*diagnostics); });
  TSECForm* sec_form = w.sec;
  host.EnableCommand(C::kSec, [sec_form] { open_tool_window(*sec_form); });
  // At most one samples window; it frees itself when closed.
  auto sampler = std::make_shared<QPointer<TSampler>>();
  // The shared QPointer turns null when the window is destroyed, and the next command then makes a
  // new one. While a window exists, the command does nothing.
  host.EnableCommand(C::kSamples, [sampler, form, &host] {
    if (*sampler) return;
    *sampler = new TSampler(
        form, [&host] { return std::filesystem::path(host.game_dir()); }, host.dialogs());
    open_tool_window(**sampler);
  });
  return w;
}
