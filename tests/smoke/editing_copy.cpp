// The program as its main() builds it, which moves one component of the layout once its game
// plays, as a user's drag in Edit Mode would: a copy with unsaved edits for the tests that stop
// several at once. Offscreen, the program itself takes no input from outside. It prints
// "edited" when the edit is made.
#include <QTimer>
#include <cstdio>

#include "components/tcanvaspanel.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/program_main.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [](TForm1& window) {
    auto* edit = new QTimer(&window);
    QObject::connect(edit, &QTimer::timeout, [edit, &window] {
      auto& components = window.files().MainPanel().Components();
      if (!window.files().ActiveSystem() || window.model().Loading() || components.empty()) return;
      edit->stop();
      TComponent* c = components.front().get();
      c->SetBounds(c->Left + 7, c->Top, c->Width, c->Height);
      window.model().SetEdited();
      std::printf("edited\n");
      std::fflush(stdout);
    });
    edit->start(20);
  });
}
