// The one place the main window's tool windows are made and bound to their menu commands.
#pragma once

class ToolHost;
class TConfig;
class TPropertiesForm;

// The windows the host itself shows or consults: the inspector, shown for a component's
// "Properties", and the configuration window, whose meters follow the host's while it shows.
struct InstalledWindows {
  TPropertiesForm* properties = nullptr;
  TConfig* config = nullptr;
};

// Call once the host's layout, files and board host exist.
InstalledWindows install_windows(ToolHost& host);
