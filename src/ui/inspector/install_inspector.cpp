/*
 * Builds the properties window as a child of the main window and gives its model two functions
 * that read and set that window's size.
 */
#include "ui/inspector/install_inspector.h"

#include <QWidget>

#include "ui/inspector/tpropertiesform.h"
#include "ui/layout_edit.h"
#include "ui/tool_host.h"

TPropertiesForm* InstallInspector(ToolHost& host) {
  QWidget& form = host.main_window();
  auto* p = new TPropertiesForm(host.layout(), &form);
  p->setWindowFlag(Qt::Tool);
  p->model().form_size = [&form] { return std::pair<int, int>{form.width(), form.height()}; };
  p->model().set_form_size = [&form](int w, int h) { form.resize(w, h); };
  return p;
}
