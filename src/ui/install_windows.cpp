/*
 * Runs the tool windows' installers against one host and returns the two windows the host goes on
 * using; the designer must be installed before the lamp images, which are given the object its
 * installer returns.
 */
#include "ui/install_windows.h"

#include "ui/about/tcredit.h"
#include "ui/debugger/tdebugform.h"
#include "ui/designer/designer_view.h"
#include "ui/inspector/install_inspector.h"
#include "ui/reel_editor/lamp_tools.h"
#include "ui/reel_editor/teditor.h"
#include "ui/tconfig.h"
#include "ui/tool_host.h"
#include "ui/tools/install_tools.h"

InstalledWindows install_windows(ToolHost& host) {
  InstalledWindows w;
  w.config = InstallConfig(host);
  install_debuggers(host);
  install_reel_editor(host);
  install_tools(host);
  install_about(host);
  w.properties = InstallInspector(host);
  // The lamp tools add to the designer's popup.
  install_lamp_images(host, *designer::InstallDesigner(host));
  return w;
}
