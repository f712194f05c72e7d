// ctest-labels: files demo
// The file dialogs as a user meets them: Qt's own dialog (never the desktop's) on the offscreen
// platform, a name typed into its name field and Return pressed, the questions that follow
// answered. Every save dialog adds its suffix and asks before it replaces the file of the name
// that results; names whose bytes are not UTF-8 reach the files as they are; the dialogs open
// in folders that exist; a layout saved and read again keeps the window's size.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "game_window.h"
#include "machine/settings.h"
#include "model/main_model.h"
#include "platform/qt/path_text.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/main_files.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/reel_editor/teditor.h"
#include "ui/settings_store.h"
#include "ui/tools/game_manager_panel.h"
#include "ui/window_place.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::pump_events_until;
using testing_support::read_text;

const char kKept[] = "the file as it was";

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

std::size_t entries_in(const fs::path& folder) {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// "d\xe9": a Latin-1 "dé", bytes that are not UTF-8.
const std::string kLatin1 = "d\xe9";

// Answers the next file dialog as a user would: optionally goes to `folder`, types `typed`
// into the name field (a null text leaves what the dialog put there) and presses Return; a
// question is answered with `answer`, a message closed. A dialog seen again after a No is
// cancelled.
class DialogUser {
 public:
  explicit DialogUser(QString typed, QMessageBox::StandardButton answer = QMessageBox::No,
                      fs::path folder = {})
      : typed_(std::move(typed)), answer_(answer), folder_(std::move(folder)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { step(); });
    timer_.start(10);
  }

  QStringList questions;   // the texts of the questions with Yes and No
  QStringList messages;    // the texts of any other boxes
  bool seen = false;       // a file dialog opened
  bool cancelled = false;  // it was still open after the answer, and was cancelled
  QString folder_shown, name_shown, title, selected;  // as the dialog opened
  bool save_dialog = false;

 private:
  void step() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) {
        questions << box->text();
        box->button(answer_)->click();
      } else {
        messages << box->text();
        box->accept();
      }
      return;
    }
    auto* d = qobject_cast<QFileDialog*>(modal);
    if (!d) return;
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return;
    if (seen) {
      cancelled = true;
      d->reject();
      return;
    }
    seen = true;
    title = d->windowTitle();
    save_dialog = d->acceptMode() == QFileDialog::AcceptSave;
    folder_shown = d->directory().absolutePath();
    name_shown = name->text();
    if (!folder_.empty()) d->setDirectory(path_text(folder_));
    // Typed with the field's focus, as a user types: the text then takes the place of a file
    // the dialog had selected in its list.
    QApplication::setActiveWindow(d);
    name->setFocus(Qt::OtherFocusReason);
    if (!typed_.isNull()) name->setText(typed_);
    // From the event loop: the question runs a loop of its own, inside the key's handling,
    // and this timer does not fire again inside its own call.
    QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
  }

  QString typed_;
  QMessageBox::StandardButton answer_;
  fs::path folder_;
  QTimer timer_;
};

QString replace_question(const QString& name) {
  return name + " already exists.\nDo you want to replace it?";
}

class SaveDialogs : public testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    game_ = WriteDemoGame(dir_.path(), fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    window_.show();
    ASSERT_TRUE(testing_support::read_game(window_, game_.string()));
    ASSERT_NE(files().ActiveSystem(), nullptr) << "the demo's board runs";
  }
  void TearDown() override {
    if (auto* e = window_.findChild<TEditor*>()) e->dialogs.confirm_close = [] { return true; };
    if (files().ActiveSystem()) {
      window_.model().StopMachine(kActionNewLayout);
      pump_events_until([&] { return files().ActiveSystem() == nullptr; });
    }
    reset_settings();
  }
  MainFiles& files() { return window_.files(); }
  TCanvasPanel& panel() { return files().MainPanel(); }

  // A shift-click on the Properties window's "On" picture of the first lamp: its save dialog.
  void save_lamp_picture() {
    TComponent* lamp = nullptr;
    for (const auto& c : panel().Components())
      if (dynamic_cast<TLamp2*>(c.get())) lamp = c.get();
    ASSERT_NE(lamp, nullptr);
    window_.ShowProperties(lamp);
    QWidget* picture = window_.properties()->findChild<QWidget*>("OnImage1");
    ASSERT_NE(picture, nullptr);
    QPointF at(2, 2);
    QMouseEvent e(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(picture, &e);
  }
  TEditor* reel_editor() {
    window_.command(MenuCommand::kReelEditor)->trigger();
    TEditor* e = window_.findChild<TEditor*>();
    if (e) {
      // The band's sizes, asked before its file.
      e->dialogs.run = [](QDialog& d) {
        if (auto* f = dynamic_cast<TCreateBandForm*>(&d)) {
          f->BandHeight->setText("20");
          f->BandWidth->setText("30");
          return true;
        }
        return false;
      };
    }
    return e;
  }

  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

struct SaveCommand {
  const char* name;
  const char* file;  // the file already there
  bool navigate;     // the dialog opens in no folder of its own: the user goes to dir_
  std::function<void()> run;
};

TEST_F(SaveDialogs, EverySaveDialogAsksBeforeReplacingTheFileABareNameNames) {
  const SaveCommand commands[] = {
      {"Save State", "snap.ste", false, [&] { files().SaveState1Click(); }},
      {"Save Game", "copy.gam", false, [&] { files().SaveGameClick(); }},
      {"Save Layout", "panel.dat", false, [&] { files().WriteLayoutFile(true); }},
      {"Properties picture", "lamp.bmp", true, [&] { save_lamp_picture(); }},
      {"Reel editor Save Images", "cells.bmp", true, [&] { reel_editor()->SaveImagesClick(); }},
      {"Reel editor Save Bands", "band.bmp", true, [&] { reel_editor()->SaveBandsClick(); }},
  };
  for (const SaveCommand& c : commands) {
    SCOPED_TRACE(c.name);
    const fs::path there = dir_ / c.file;
    write_text(there, kKept);
    const std::size_t entries = entries_in(dir_.path());
    const QString bare = QString(c.file).section('.', 0, 0);

    DialogUser user(bare, QMessageBox::No, c.navigate ? dir_.path() : fs::path());
    c.run();
    ASSERT_TRUE(user.seen) << "the real dialog opened";
    EXPECT_TRUE(user.save_dialog);
    EXPECT_EQ(user.questions, QStringList{replace_question(c.file)})
        << "the question names the file the bare name reaches";
    EXPECT_TRUE(user.cancelled) << "No goes back to the dialog";
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join("; ").toStdString();
    EXPECT_EQ(read_text(there), kKept) << "the file is whole";
    EXPECT_EQ(entries_in(dir_.path()), entries) << "nothing else was written";
  }
}

TEST_F(SaveDialogs, TheQuestionIsAskedForTheNameThatIsWritten) {
  struct Case {
    const char* name;
    QString typed;  // null: the name the dialog put in its field
    const char* file;
    std::function<void()> run;
  } cases[] = {
      {"a name with its extension", "snap.ste", "snap.ste", [&] { files().SaveState1Click(); }},
      {"a name with a dot of its own", "v1.2", "v1.2.ste", [&] { files().SaveState1Click(); }},
      {"the layout's own name, as the dialog offers it", QString(), demo_game::kLayoutFile,
       [&] { files().WriteLayoutFile(true); }},
      {"the game's own name", QString(), demo_game::kGameFile, [&] { files().SaveGameClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path there = dir_ / c.file;
    const std::string before = fs::exists(there) ? read_text(there) : std::string(kKept);
    if (!fs::exists(there)) write_text(there, kKept);
    DialogUser user(c.typed);
    c.run();
    ASSERT_TRUE(user.seen);
    EXPECT_EQ(user.questions, QStringList{replace_question(c.file)});
    EXPECT_TRUE(user.cancelled);
    EXPECT_EQ(read_text(there), before) << "No leaves the file whole";
  }

  // Yes replaces it; a name nobody has is written with its suffix and no question.
  write_text(dir_ / "snap.ste", kKept);
  {
    DialogUser user("snap", QMessageBox::Yes);
    files().SaveState1Click();
    EXPECT_EQ(user.questions, QStringList{replace_question("snap.ste")});
    EXPECT_FALSE(user.cancelled);
    EXPECT_NE(read_text(dir_ / "snap.ste"), kKept) << "the state replaced it";
  }
  {
    DialogUser user("fresh");
    files().SaveState1Click();
    EXPECT_TRUE(user.questions.isEmpty());
    EXPECT_TRUE(fs::is_regular_file(dir_ / "fresh.ste"));
  }
  // A link where the name points: asked as well, since the save replaces the link.
  fs::create_symlink(dir_ / "nowhere.ste", dir_ / "link.ste");
  {
    DialogUser user("link");
    files().SaveState1Click();
    EXPECT_EQ(user.questions, QStringList{replace_question("link.ste")});
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ste"));
  }
}

TEST_F(SaveDialogs, NamesThatAreNotUtf8ReachTheirFilesThroughTheDialogs) {
  // The game in a folder whose name Qt cannot read: the dialogs open there all the same.
  const fs::path folder = dir_ / kLatin1;
  const fs::path game =
      WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  window_.model().StopMachine(kActionNewLayout);
  ASSERT_TRUE(pump_events_until([&] { return files().ActiveSystem() == nullptr; }));
  ASSERT_TRUE(testing_support::read_game(window_, game.string()));
  ASSERT_NE(files().ActiveSystem(), nullptr);
  EXPECT_EQ(window_.model().GameDir, folder.string());

  {
    DialogUser user("snap");
    files().SaveState1Click();
    ASSERT_TRUE(user.seen);
    EXPECT_TRUE(user.questions.isEmpty());
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join("; ").toStdString();
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "snap.ste")) << "written in the game's own folder";
  for (const auto& e : fs::recursive_directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().string().find("\xef\xbf\xbd"), std::string::npos)
        << "no name of U+FFFD's bytes: " << e.path();
  {
    DialogUser user("snap");
    files().SaveState1Click();
    EXPECT_EQ(user.questions, QStringList{replace_question("snap.ste")})
        << "the question finds the file in that folder too";
  }
  {
    DialogUser user("snap.ste");
    files().LoadState1Click();
    ASSERT_TRUE(user.seen);
    EXPECT_FALSE(user.cancelled);
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join("; ").toStdString();
  }

  // A file of such a name in a folder Qt can read, picked from the list (which shows the
  // name as Qt reads it).
  fs::copy_file(folder / "snap.ste", dir_ / ("\xe9tat.ste"));
  {
    DialogUser user(QFile::decodeName("\xe9tat.ste"), QMessageBox::No, dir_.path());
    files().LoadState1Click();
    ASSERT_TRUE(user.seen);
    EXPECT_FALSE(user.cancelled) << "the file was found";
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join("; ").toStdString();
  }
  // Save Game into the folder, which then becomes the game's.
  {
    DialogUser user("again");
    files().SaveGameClick();
    EXPECT_TRUE(user.questions.isEmpty());
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "again.gam"));
  EXPECT_EQ(window_.model().GameDir, folder.string());
}

TEST(PathText, BytesThatAreNotUtf8ComeBackFromTheDisk) {
  testing_support::TempDir dir;
  const fs::path folder = dir / kLatin1;
  fs::create_directories(folder / "inner");
  EXPECT_FALSE(text_keeps(folder));
  EXPECT_TRUE(text_keeps(dir.path()));
  EXPECT_EQ(file_path(path_text(folder)), folder);
  EXPECT_EQ(file_path(path_text(folder / "inner" / "new.gam")), folder / "inner" / "new.gam")
      << "a name not there yet keeps its folder's bytes";
  EXPECT_EQ(file_path(folder, QString("a/b")), folder / "a" / "b");
  EXPECT_EQ(file_path(QString("/abs")), fs::path("/abs"));
  // Two entries that Qt reads alike: neither is guessed.
  fs::create_directories(dir / "d\xe8");
  EXPECT_EQ(file_path(path_text(folder)).string(), (dir / "d\xef\xbf\xbd").string());
  EXPECT_EQ(with_suffix("a/b", "gam"), fs::path("a/b.gam"));
  EXPECT_EQ(with_suffix("a/b.GAM", "gam"), fs::path("a/b.GAM"));
  EXPECT_EQ(with_suffix("a/b.gam.x", "gam"), fs::path("a/b.gam.x.gam"));
}

TEST(StartPath, AGameNamedByBytesThatAreNotUtf8Starts) {
  reset_settings();
  testing_support::TempDir dir;
  const fs::path game =
      WriteDemoGame(dir / kLatin1, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  TForm1 window(std::make_unique<MemorySettingsStore>());
  window.Start({"tavo", game.string()});
  ASSERT_TRUE(pump_events_until(
      [&] { return !window.model().Loading() && window.files().ActiveSystem(); }, 120s))
      << "the game named by the argument's bytes runs";
  EXPECT_EQ(window.model().GameDir, (dir / kLatin1).string());
  EXPECT_EQ(window.model().LayoutName, demo_game::kLayoutFile);
  window.model().StopMachine(kActionNewLayout);
  ASSERT_TRUE(pump_events_until([&] { return !window.files().ActiveSystem(); }));
  EXPECT_NE(read_text(game).find("Played 1\n"), std::string::npos)
      << "the stop wrote the game file where it lies";
  reset_settings();
}

// The user's data folder (the browse folder) does not exist yet, and a game was started by
// name: Load Game and the game manager open where there is something to see.
TEST_F(SaveDialogs, DialogsOpenInFoldersThatExist) {
  testing_support::TempDir home;
  const fs::path missing = home / ".local" / "share" / "TAVO";
  const std::string game_dir = window_.model().GameDir;
  window_.model().BrowseDir = missing.string();
  {
    DialogUser user(QString(""));
    window_.model().hooks.open_game_dialog();
    ASSERT_TRUE(user.seen);
    EXPECT_EQ(user.title, "Load Game");
    EXPECT_EQ(file_path(user.folder_shown), dir_.path()) << "the game's own folder";
    EXPECT_EQ(user.name_shown, "") << "no name taken from the missing folder";
  }
  // A save dialog given a missing folder: the same.
  {
    window_.model().GameDir = (dir_ / "away" / "deeper").string();
    DialogUser user(QString(""));
    files().SaveState1Click();
    ASSERT_TRUE(user.seen);
    EXPECT_EQ(file_path(user.folder_shown), dir_.path());
    EXPECT_EQ(user.name_shown, "");
  }
  window_.model().GameDir = game_dir;
}

// A board can end while its state dialog stands (a failure of its own, the game stopped from
// another window): the name the user then gives has no board to go with.
TEST_F(SaveDialogs, AStateDialogAnsweredAfterTheBoardHasEndedDoesNothing) {
  write_text(dir_ / "old.ste", kKept);
  const struct {
    const char* name;
    QString typed;
    std::function<void()> run;
  } commands[] = {
      {"Save State", "snap", [&] { files().SaveState1Click(); }},
      {"Load State", "old.ste", [&] { files().LoadState1Click(); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    if (!files().ActiveSystem()) {
      ASSERT_TRUE(testing_support::read_game(window_, game_.string()));
    }
    std::optional<DialogUser> user;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
      if (!qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) return;
      if (files().ActiveSystem()) {
        window_.model().StopMachine(kActionNewLayout);
      } else if (!user) {
        user.emplace(c.typed);
      }
    });
    stopper.start(10);
    c.run();
    ASSERT_TRUE(user && user->seen) << "the dialog was answered once the board had ended";
    EXPECT_TRUE(user->messages.isEmpty()) << user->messages.join("; ").toStdString();
    EXPECT_EQ(files().ActiveSystem(), nullptr);
  }
  EXPECT_FALSE(fs::exists(dir_ / "snap.ste")) << "no state was written";
  EXPECT_EQ(read_text(dir_ / "old.ste"), kKept);
}

TEST(GameManagerRoot, AMissingBrowseFolderGivesWayToAnExistingOne) {
  reset_settings();
  testing_support::TempDir dir;
  const fs::path game =
      WriteDemoGame(dir / "games", fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  auto store = std::make_unique<MemorySettingsStore>();
  store->values["BrowseDir"] = (dir / "data" / "TAVO").string();
  TForm1 window(std::move(store));
  window.show();
  auto* manager = window.findChild<GameManagerPanel*>("Manager");
  ASSERT_NE(manager, nullptr);
  // No game: the nearest folder that exists.
  window.command(MenuCommand::kGameManager)->trigger();
  EXPECT_EQ(file_path(manager->RootDir->text()), dir.path());
  pump_events_until([&] { return !manager->scanning(); });
  manager->HideClick();

  // The missing folder again, with a game running: the game's folder.
  manager->RootDir->setText(path_text(dir / "data" / "TAVO"));
  ASSERT_TRUE(testing_support::read_game(window, game.string()));
  ASSERT_NE(window.files().ActiveSystem(), nullptr);
  window.command(MenuCommand::kGameManager)->trigger();
  EXPECT_EQ(file_path(manager->RootDir->text()), dir / "games");
  pump_events_until([&] { return !manager->scanning(); });
  manager->HideClick();
  // A folder that exists is left as it is.
  manager->RootDir->setText(path_text(dir.path()));
  window.command(MenuCommand::kGameManager)->trigger();
  EXPECT_EQ(file_path(manager->RootDir->text()), dir.path());
  pump_events_until([&] { return !manager->scanning(); });
  manager->HideClick();
  window.model().StopMachine(kActionNewLayout);
  pump_events_until([&] { return !window.files().ActiveSystem(); });
  reset_settings();
}

// Save Layout, then the program started again on the game: three times over, the window and
// the panel keep their sizes.
TEST(LayoutSize, ALayoutSavedAndReadAgainKeepsTheWindowsSize) {
  reset_settings();
  testing_support::TempDir dir;
  const fs::path game =
      WriteDemoGame(dir.path(), fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  std::vector<QSize> windows, panels, stored;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TForm1 window(std::make_unique<MemorySettingsStore>());
    window.Start({"tavo", game.string()});
    ASSERT_TRUE(pump_events_until(
        [&] { return !window.model().Loading() && window.files().ActiveSystem(); }, 120s));
    ASSERT_TRUE(window.isVisible());
    TCanvasPanel& panel = window.files().MainPanel();
    windows.push_back(window.size());
    panels.push_back(panel.size());
    stored.push_back(QSize(panel.Width, panel.Height));
    if (run < 3) {
      DialogUser user(QString(), QMessageBox::Yes);  // the layout's own name, replaced
      window.files().WriteLayoutFile(true);
      EXPECT_EQ(user.questions.size(), 1);
    }
    window.model().StopMachine(kActionNewLayout);
    ASSERT_TRUE(pump_events_until([&] { return !window.files().ActiveSystem(); }));
  }
  for (std::size_t i = 1; i < windows.size(); ++i) {
    EXPECT_EQ(windows[i], windows[0]) << "save " << i;
    EXPECT_EQ(panels[i], panels[0]) << "save " << i;
    EXPECT_EQ(stored[i], stored[0]) << "save " << i;
  }
  reset_settings();
}

}  // namespace
