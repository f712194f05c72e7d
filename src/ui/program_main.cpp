#include "ui/program_main.h"

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/qt/quit_signals.h"
#include "platform/single_instance.h"
#include "ui/main_window.h"

int RunProgram(int argc, char** argv, const std::function<void(TForm1&)>& started) {
  // Before anything asks where the user's folders are.
  home_from_account_when_unset();
  SingleInstanceLock instance("TAVO");
  if (!instance.acquired()) return 0;
  if (instance.path().empty())
    std::fprintf(stderr,
                 "TAVO: no folder can hold the single-instance lock%s%s; a second copy "
                 "would not be stopped\n",
                 instance.problem().empty() ? "" : ": ", instance.problem().c_str());
  QApplication app(argc, argv);
  QApplication::setApplicationName("TAVO");
  // Made before the window and gone after it: a signal while the window goes (with the game's
  // lock) is taken in, not left to end the program there.
  TForm1* form = nullptr;
  QuitSignals quit([&form] {
    if (form) form->QuitFromSignal();
  });
  TForm1 window;
  form = &window;
  // argv as the system gave it, with Qt's own options taken out: QApplication::arguments()
  // reads the bytes as UTF-8, and a name in another encoding would not reach the file calls.
  window.Start(std::vector<std::string>(argv, argv + argc));
  if (started) started(window);
  return QApplication::exec();
}
