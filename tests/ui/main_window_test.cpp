// ctest-labels: ui
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>

#include "boards/board_table.h"
#include "components/tcanvaspanel.h"
#include "components/tzcshapebitcolbtn.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "test_support.h"
#include "ui/debugger/tdebugform.h"
#include "ui/designer/designer_view.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/main_play.h"
#include "ui/reel_editor/lamp_tools.h"
#include "ui/reel_editor/teditor.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"
#include "ui/tools/game_manager_panel.h"
#include "ui/tools/tdatawindow.h"
#include "ui/tools/tiomonitor.h"
#include "ui/tools/tsecform.h"

namespace {

TEST(MainWindow, OpensWithItsMenusAndHistoryAndCloses) {
  // Declared before the window so that the folder, and the game file in it, outlast the window.
  testing_support::TempDir dir;
  std::string game = (dir / "Demo.gam").string();
  // Opening for writing creates the file and it stays empty; for the history entry to survive the
  // file just has to exist. gone.gam is never created, so its entry must go.
  QFile f(QString::fromStdString(game));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  auto store = std::make_unique<MemorySettingsStore>();
  store->values["history0"] = (dir / "gone.gam").string();
  store->values["history1"] = game;
  store->values["VTP"] = "77";
  // Taken before the store is moved into the window, which owns it from then on. The pointer is
  // usable as long as w lives.
  MemorySettingsStore* s = store.get();

  TForm1 w(std::move(store));
  w.show();
  EXPECT_EQ(w.windowTitle(), "TAVO");
  QStringList top;
  for (QAction* a : w.menuBar()->actions()) top << a->text();
  EXPECT_EQ(top, (QStringList{"File", "Game Manager", "Design", "Configuration", "Debug",
                              "IO Monitor", "Samples", "SEC", "Diag", "About"}));
  // The game was stored second, as history1. After the removal it is numbered 1 and shown without
  // folder or extension.
  QAction* first = w.menu_action("1.  Demo");
  ASSERT_NE(first, nullptr) << "the missing game's entry was removed and the rest moved up";
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(s->values["history0"], game) << "the store is rewritten after a removal";
  // The store holds text; the window's start turned "77" into a number in the global settings.
  EXPECT_EQ(settings.cash_totals.VTP, 77);

  ASSERT_NE(w.menu_action("Configuration"), nullptr);
  w.menu_action("Configuration")->trigger();
  EXPECT_TRUE(w.config()->isVisible());
  w.close();
  EXPECT_FALSE(w.isVisible());
}

// A window installed twice opens twice on one click and registers its second copy as the
// board's view; each must exist once, with its command enabled.
TEST(MainWindow, InstallsEachToolWindowOnceWithItsCommand) {
  TForm1 w(std::make_unique<MemorySettingsStore>());
  // Not every window class has its own meta-object, so findChildren<T> would match any widget.
  auto count = [&w]<typename T>(T*, const char* name = nullptr) {
    qsizetype n = 0;
    // findChildren searches the whole tree below the window, so a copy nested inside another
    // widget is counted too.
    for (QObject* o : w.findChildren<QObject*>())
      if (dynamic_cast<T*>(o) && (!name || o->objectName() == name)) ++n;
    return n;
  };
  struct Count {
    const char* what;
    qsizetype found;
  };
  // The two debuggers share one class and are told apart by object name; counting by type alone
  // would find both.
  for (const Count& c : {
           Count{"debugger", count(static_cast<TDebugForm*>(nullptr), "DebugForm")},
           Count{"dot matrix debugger",
                 count(static_cast<TDebugForm*>(nullptr), "DotmatrixDebugForm")},
           Count{"reel band loader", count(static_cast<TLoadBandForm*>(nullptr))},
           Count{"reel band maker", count(static_cast<TCreateBandForm*>(nullptr))},
           Count{"game manager", count(static_cast<GameManagerPanel*>(nullptr))},
           Count{"IO monitor", count(static_cast<TIOMonitor*>(nullptr))},
           Count{"diagnostics", count(static_cast<TDataWindow*>(nullptr))},
           Count{"SEC", count(static_cast<TSECForm*>(nullptr))},
           Count{"inspector", count(static_cast<TPropertiesForm*>(nullptr))},
           Count{"designer", count(static_cast<designer::DesignerView*>(nullptr))},
           Count{"lamp tools", count(static_cast<LampImageTools*>(nullptr))},
           Count{"configuration", count(static_cast<TConfig*>(nullptr))},
       })
    EXPECT_EQ(c.found, 1) << c.what;
  EXPECT_NE(w.properties(), nullptr);
  using C = MenuCommand;
  for (C c :
       {C::kGameManager, C::kEditMode, C::kSnapToGrid, C::kLampImages, C::kReelEditor,
        C::kConfiguration, C::kDebugMainBoard, C::kDebugDotmatrixBoard, C::kIoMonitor, C::kSamples, C::kSec, C::kDiag})
    EXPECT_TRUE(w.command(c)->isEnabled()) << static_cast<int>(c);
}

}  // namespace

namespace {

// Sends keys through the real window, from the Qt event on the panel to the input matrix, and then
// clears the layout through the menu.
TEST(MainWindow, BoundKeyPressesItsButtonAndNewLayoutClearsThePanel) {
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  TCanvasPanel* panel = w.play()->panel();
  auto btn = std::make_unique<TzcShapeBitColBtn>();
  btn->Tag = (14 << 8) | (0x4B << 20);  // input 14, key 'K'
  panel->Add(std::move(btn));
  // Add only puts the button on the panel. Its key and input are bound here, so without this call
  // the key would press nothing.
  w.play()->layout().RegisterLayout();

  // sendEvent does not take ownership, unlike postEvent, so the event can live on the stack.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k");
  QCoreApplication::sendEvent(panel, &down);
  EXPECT_TRUE(input_pressed(14));
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, "k");
  QCoreApplication::sendEvent(panel, &up);
  EXPECT_FALSE(input_pressed(14));

  ASSERT_NE(w.menu_action("Load MPU4 ROM..."), nullptr);
  EXPECT_TRUE(w.menu_action("Load MPU4 ROM...")->isEnabled());
  EXPECT_TRUE(w.menu_action("Load MPU3 ROM...")->isEnabled());
  // Every row needs a menu entry, but the entry is enabled just when the row has a make function
  // to build its board.
  for (const BoardRow* row : rom_menu_rows()) {
    ASSERT_NE(w.menu_action(row->rom_menu), nullptr) << row->rom_menu;
    EXPECT_EQ(w.menu_action(row->rom_menu)->isEnabled(), row->make != nullptr)
        << row->rom_menu << ": only a built board";
  }

  // No board is running, so the layout is cleared before trigger returns. The button is destroyed
  // with it, and its key slot must not keep the old pointer.
  w.menu_action("New Layout")->trigger();
  EXPECT_TRUE(panel->Components().empty());
  EXPECT_EQ(w.play()->layout().KeyControls[0x4B], nullptr);
  w.close();
}

TEST(MainWindow, RomDialogOpensInTheBrowseFolderWithItsFilterOnce) {
  testing_support::TempDir dir;
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  w.model().BrowseDir = dir.path().string();
  QString title, folder;
  QStringList filters;
  // Has to be queued before the trigger below, which blocks in the dialog's own event loop. The
  // timer fires inside that loop, reads the dialog and rejects it, which lets trigger return.
  QTimer::singleShot(0, [&] {
    // If no file dialog is open the strings stay empty and the comparisons below fail.
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      title = d->windowTitle();
      folder = d->directory().absolutePath();
      filters = d->nameFilters();
      d->reject();
    }
  });
  QAction* a = w.rom_action(kSystemMPU4);
  ASSERT_NE(a, nullptr);
  a->trigger();
  EXPECT_EQ(title, "Open");
  EXPECT_EQ(folder, QString::fromStdString(dir.path().string()));
  // Compares the complete list, so a filter added twice fails as well as a missing one.
  EXPECT_EQ(filters, (QStringList{"MPU4 ROM images (*.hex *.bin)", "Any file (*.*)"}));
  EXPECT_EQ(w.model().ActiveSystem, nullptr) << "cancelled: nothing starts";
}

}  // namespace
