// Writes the demonstration game (game file, layout, ROM copy) into a folder:
//   tavo_make_demo <rom image> <folder>
#include <QApplication>
#include <cstdio>
#include <exception>

#include "ui/demo_layout.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <rom image> <folder>\n", argv[0]);
    return 2;
  }
  // The layout is drawn and written, never shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  try {
    WriteDemoGame(argv[2], argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
