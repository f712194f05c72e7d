// The one place the main window's tool windows are made and bound to their menu commands.
#pragma once

class ToolHost;
class TPropertiesForm;

// Call once the host's layout, files and board host exist. Returns the inspector, which the
// host shows for a component's "Properties".
TPropertiesForm* install_windows(ToolHost& host);
