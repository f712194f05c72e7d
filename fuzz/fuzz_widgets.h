// The application the targets that read through widgets or pictures need: made on the first
// input on the offscreen platform, so that a target needs no initialisation call from its
// driver, with the layout classes registered.
#pragma once

#include <QApplication>

#include "components/component.h"

namespace fuzz {

inline void start_widgets() {
  static int argc = 1;
  static char name[] = "tavo_fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    register_layout_classes();
    return a;
  }();
  (void)app;
}

}  // namespace fuzz
