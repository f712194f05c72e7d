#include "ui/inspector/install_inspector.h"

#include "ui/inspector/tpropertiesform.h"
#include "ui/main_play.h"
#include "ui/main_window.h"

TPropertiesForm* InstallInspector(TForm1& form) {
  auto* p = new TPropertiesForm(form.play()->layout(), &form);
  p->setWindowFlag(Qt::Tool);
  p->model().form_size = [&form] { return std::pair<int, int>{form.width(), form.height()}; };
  p->model().set_form_size = [&form](int w, int h) { form.resize(w, h); };
  return p;
}
