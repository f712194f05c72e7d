// The program as its main() builds it, which moves one component of the layout once its game
// plays, as a user's drag in Edit Mode would: a copy with unsaved edits for the tests that stop
// several at once. Offscreen, the program itself takes no input from outside. It prints
// "edited" when the edit is made.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "components/tcanvaspanel.h"
#include "platform/qt/quit_signals.h"
#include "platform/single_instance.h"
#include "ui/main_files.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  home_from_account_when_unset();
  SingleInstanceLock instance("TAVO");
  if (!instance.acquired()) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName("TAVO");
  TForm1* form = nullptr;
  QuitSignals quit([&form] {
    if (form) form->QuitFromSignal();
  });
  TForm1 window;
  form = &window;
  window.Start(std::vector<std::string>(argv, argv + argc));
  QTimer edit;
  QObject::connect(&edit, &QTimer::timeout, [&] {
    auto& components = window.files().MainPanel().Components();
    if (!window.files().ActiveSystem() || window.model().Loading() || components.empty()) return;
    edit.stop();
    TComponent* c = components.front().get();
    c->SetBounds(c->Left + 7, c->Top, c->Width, c->Height);
    window.model().SetEdited();
    std::printf("edited\n");
    std::fflush(stdout);
  });
  edit.start(20);
  return QApplication::exec();
}
