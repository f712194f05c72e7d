// The main window's tool windows: the game manager panel, the IO monitor, the diagnostics and
// SEC windows, and the samples window made on demand, each bound to its menu command and to the
// board host's views (the IO monitor to the running board, which it reads).
#pragma once

class ToolHost;
class GameManagerPanel;
class TDataWindow;
class TIOMonitor;
class TSECForm;

struct ToolWindows {
  GameManagerPanel* manager = nullptr;
  TIOMonitor* io_monitor = nullptr;
  TDataWindow* diagnostics = nullptr;
  TSECForm* sec = nullptr;
};

ToolWindows install_tools(ToolHost& host);
