// The stop signals: the first one reaches the main loop once; what follows while the stop runs
// leaves it to finish, except Ctrl+C or Ctrl+\ pressed again once the stop has had its time.
#include "platform/qt/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/tcanvaspanel.h"
#include "game_window.h"
#include "platform/own_files.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/settings_store.h"

namespace {

using namespace std::chrono_literals;
using testing_support::pump_events_until;

// How a copy of this process ends when it receives sig: 0 when it lives on, else the signal
// that ended it.
int how_a_copy_ends_on(int sig) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::raise(sig);
    ::_exit(0);
  }
  const int status = testing_support::wait_for_child(pid);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// A disk of 256 KB mounted for a row (root only), gone with the row.
struct SmallDisk {
  std::filesystem::path at;
  bool mount(const std::filesystem::path& where) {
    if (::geteuid() != 0 || ::mount("tavo-full", where.c_str(), "tmpfs", 0, "size=256k") != 0)
      return false;
    at = where;
    return true;
  }
  ~SmallDisk() {
    if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
  }
};

// The disk under the folder filled to its last byte.
void fill_up(const std::filesystem::path& folder) {
  std::ofstream out(folder / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

// The dispositions this test starts from, whatever the process that ran it ignored.
class StopSignals : public testing::Test {
 protected:
  void SetUp() override {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);
  }
};

TEST_F(StopSignals, TheFirstSignalStopsOnceAndOnlyARepeatFromTheKeyboardEndsTheStop) {
  struct Case {
    const char* name;
    int first, repeat;
    std::chrono::milliseconds hand_repeat;
    int ends_by;  // 0: the stop goes on
  } cases[] = {
      {"a log-out's SIGHUP after its SIGTERM", SIGTERM, SIGHUP, 0ms, 0},
      {"SIGTERM after a SIGHUP", SIGHUP, SIGTERM, 0ms, 0},
      {"a kill repeated", SIGTERM, SIGTERM, 0ms, 0},
      {"Ctrl+C again before the stop had its time", SIGINT, SIGINT, 1h, 0},
      {"Ctrl+\\ again before the stop had its time", SIGQUIT, SIGQUIT, 1h, 0},
      {"Ctrl+C again once the stop had its time", SIGINT, SIGINT, 0ms, SIGINT},
      {"Ctrl+\\ again once the stop had its time", SIGQUIT, SIGQUIT, 0ms, SIGQUIT},
      {"Ctrl+C during a stop a kill began", SIGTERM, SIGINT, 0ms, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int stops = 0;
    QuitSignals quit([&stops] { ++stops; }, c.hand_repeat);
    ASSERT_TRUE(quit.installed());
    ASSERT_EQ(::raise(c.first), 0);
    ASSERT_TRUE(pump_events_until([&] { return stops > 0; }, 20s)) << "the first signal stops";
    EXPECT_EQ(how_a_copy_ends_on(c.repeat), c.ends_by);
    if (c.ends_by == 0) {
      // This process too: the repeat is taken in and no second stop begins.
      ASSERT_EQ(::raise(c.repeat), 0);
      QApplication::processEvents();
      EXPECT_EQ(stops, 1);
    }
  }
}

TEST_F(StopSignals, WithoutItTheSignalsHaveTheirOwnEffectAgain) {
  {
    QuitSignals quit([] {});
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    EXPECT_EQ(how_a_copy_ends_on(sig), sig) << strsignal(sig);
}

// What comes after the loop (the window and the game's lock going) is part of the stop: a
// signal then is taken in, not left to kill the program there. Without a stop signal, the
// dispositions from before come back.
TEST_F(StopSignals, AfterAStopSignalLaterOnesAreTakenInUpToTheEnd) {
  int stops = 0;
  {
    QuitSignals quit([&stops] { ++stops; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(pump_events_until([&] { return stops > 0; }, 20s));
  }
  // Ctrl+C and Ctrl+\ keep their way out, which depends on how long the stop has run.
  for (int sig : {SIGTERM, SIGHUP})
    EXPECT_EQ(how_a_copy_ends_on(sig), 0) << strsignal(sig) << " once the object has gone";
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(stops, 1);
  {
    QuitSignals quit([] {});
  }
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    EXPECT_EQ(how_a_copy_ends_on(sig), sig) << strsignal(sig) << " after one without a signal";
}

TEST_F(StopSignals, UnderNohupAHangUpStaysIgnored) {
  ::signal(SIGHUP, SIG_IGN);
  int stops = 0;
  {
    QuitSignals quit([&stops] { ++stops; });
    ASSERT_EQ(::raise(SIGHUP), 0);
    QApplication::processEvents();
  }
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(how_a_copy_ends_on(SIGHUP), 0) << "still ignored once it is gone";
}

// A stop signal with the layout edited, as the program's main() wires it: the edits are kept
// beside the layout, which stays as it was, and the game's next start says where they are.
TEST_F(StopSignals, EditsOfTheLayoutAreKeptBesideItAndTheNextStartSaysWhere) {
  namespace fs = std::filesystem;
  // What stands at the recovery's own name stays, and the edits take the next free name; where
  // the layout's folder takes none, they go to the program's data folder.
  enum Where { kBeside, kSecond, kDataFolder };
  struct Case {
    const char* name;
    int sig;
    bool behind_exit_question;  // the signal comes while "Save before exit ?" stands
    std::function<void(const fs::path& recovery)> plant;
    Where where;
    bool full_disk;  // the game on a disk with no byte left
  } cases[] = {
      {"a kill while the game plays", SIGTERM, false, {}, kBeside, false},
      {"Ctrl+C behind the question of File > Exit", SIGINT, true, {}, kBeside, false},
      {"the user's own file of the recovery's name", SIGTERM, false,
       [](const fs::path& p) { std::ofstream(p) << "my own notes"; }, kSecond, false},
      {"a folder of the recovery's name", SIGTERM, false,
       [](const fs::path& p) { fs::create_directory(p); }, kSecond, false},
      {"a full disk", SIGTERM, false, {}, kDataFolder, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir, data;
    struct DataHome {
      explicit DataHome(const fs::path& p) { ::setenv("XDG_DATA_HOME", p.c_str(), 1); }
      ~DataHome() { ::unsetenv("XDG_DATA_HOME"); }
    } data_home(data.path());
    fs::path folder = dir.path();
    SmallDisk small_disk;
    if (c.full_disk) {
      folder = dir / "disk";
      fs::create_directory(folder);
      if (!small_disk.mount(folder)) {
        std::printf("[  SKIPPED ROW ] %s: no small disk can be mounted here\n", c.name);
        continue;
      }
    }
    const fs::path game =
        WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    const fs::path layout = folder / demo_game::kLayoutFile;
    const fs::path first = folder / "tavo_demo.recovered.dat";
    std::string planted;
    if (c.plant) {
      c.plant(first);
      planted = testing_support::read_text(first);
    }
    if (c.full_disk) {
      fill_up(folder);
    }
    const std::string before = testing_support::read_text(layout);
    std::string moved, told;
    int moved_left = 0;
    {
      // The window's end can still call its shutdown hook: what the hook touches outlives it.
      bool shut = false;
      std::function<void()> shutdown;
      TForm1 w(std::make_unique<MemorySettingsStore>());
      w.show();
      ASSERT_TRUE(testing_support::read_game(w, game.string()));
      ASSERT_NE(w.files().ActiveSystem(), nullptr);
      TComponent* edited = w.files().MainPanel().Components().front().get();
      moved = edited->Name;
      ASSERT_FALSE(moved.empty());
      moved_left = edited->Left + 7;
      edited->SetBounds(moved_left, edited->Top, edited->Width, edited->Height);
      w.model().SetEdited();

      shutdown = w.model().hooks.shutdown;
      w.model().hooks.shutdown = [&] {
        shut = true;
        shutdown();
      };
      QuitSignals quit([&w] { w.QuitFromSignal(); });
      std::string question;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !question.empty()) return;
        question = box->text().toStdString();
        ::raise(c.sig);
      });
      testing::internal::CaptureStderr();
      if (c.behind_exit_question) {
        poll.start(10);
        QTimer::singleShot(0, &w, [&w] { w.menu_action("E&xit")->trigger(); });
      } else {
        ASSERT_EQ(::raise(c.sig), 0);
      }
      const bool ended = pump_events_until([&] { return shut; }, 60s);
      told = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(ended) << "the signal ends the program";
      if (c.behind_exit_question) {
        EXPECT_EQ(question, "Layout has changed, Save before exit ?");
      }
    }
    EXPECT_EQ(testing_support::read_text(layout), before) << "the user's layout is left as it was";
    fs::path kept = c.where == kSecond ? folder / "tavo_demo.recovered2.dat" : first;
    if (c.where == kDataFolder) {
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(data.path(), ec))
        if (e.path().filename().string().ends_with(".recovered.dat")) kept = e.path();
      EXPECT_TRUE(kept.filename().string().ends_with(".recovered.dat")) << kept;
      EXPECT_FALSE(fs::exists(first));
      fs::remove(folder / "filler");
    }
    if (c.plant) {
      EXPECT_EQ(testing_support::read_text(first), planted) << "what had the name stays";
      EXPECT_EQ(fs::symlink_status(first).type(),
                planted.empty() ? fs::file_type::directory : fs::file_type::regular);
    }
    ASSERT_TRUE(fs::is_regular_file(kept)) << kept;
    const std::string line = "TAVO: the layout's unsaved edits were written to " + kept.string();
    const auto at = told.find(line);
    EXPECT_NE(at, std::string::npos) << told;
    EXPECT_EQ(told.find(kept.string(), at + line.size()), std::string::npos) << "said once";

    TForm1 next(std::make_unique<MemorySettingsStore>());
    std::vector<std::string> boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back(box->text().toStdString());
        box->accept();
      }
    });
    closer.start(10);
    auto told_of_kept = [&] {
      return std::count_if(boxes.begin(), boxes.end(), [&](const std::string& text) {
        return text.find(kept.string()) != std::string::npos;
      });
    };
    ASSERT_TRUE(testing_support::read_game(next, game.string()));
    ASSERT_EQ(told_of_kept(), 1) << "one box at the next start names the kept file";
    // Once the layout is saved again, a start says nothing more of them.
    next.model().SetEdited();
    next.files().WriteLayoutFile(false);
    ASSERT_FALSE(next.model().LayoutEdited);
    next.model().StopMachine(kActionNewLayout);
    ASSERT_TRUE(pump_events_until([&] { return !next.files().ActiveSystem(); }));
    ASSERT_TRUE(testing_support::read_game(next, game.string()));
    EXPECT_EQ(told_of_kept(), 1) << "a start after the layout was saved";
    next.model().StopMachine(kActionNewLayout);
    ASSERT_TRUE(pump_events_until([&] { return !next.files().ActiveSystem(); }));

    // The kept file is the edited layout.
    ASSERT_TRUE(testing_support::read_layout(next, kept));
    auto* back = testing_support::find_named<TComponent>(next.files().MainPanel(), moved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Left, moved_left);
    EXPECT_EQ(told_of_kept(), 1) << "loading the kept file says nothing more";
  }
}

// Whatever the stop could do with the edits, the next start of the game tells it: the note of a
// layout of any name fits the data folder, and where no note file can be written the settings
// file holds it.
TEST_F(StopSignals, TheNextStartTellsWhatBecameOfTheEditsWhereverTheNoteCouldGo) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::string layout_name;
    bool note_folder;  // a folder stands at the note's name
    bool lost;         // neither the layout's folder nor the data folder takes the edits
  } cases[] = {
      {"a layout name of 250 bytes", std::string(246, 'n') + ".dat", false, false},
      {"a folder at the note's name", demo_game::kLayoutFile, true, false},
      {"both folders refusing", demo_game::kLayoutFile, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir, data;
    fs::path folder = dir / "game";
    fs::create_directory(folder);
    SmallDisk small_disk;
    if (c.lost) {
      if (!small_disk.mount(folder)) {
        std::printf("[  SKIPPED ROW ] %s: no small disk can be mounted here\n", c.name);
        continue;
      }
    }
    // A data folder below a file cannot be made.
    const fs::path data_home = c.lost ? data / "file" / "data" : data.path();
    if (c.lost) std::ofstream(data / "file") << "x";
    struct DataHome {
      explicit DataHome(const fs::path& p) { ::setenv("XDG_DATA_HOME", p.c_str(), 1); }
      ~DataHome() { ::unsetenv("XDG_DATA_HOME"); }
    } home(data_home);
    const fs::path game =
        WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    if (c.layout_name != demo_game::kLayoutFile) {
      fs::rename(folder / demo_game::kLayoutFile, folder / c.layout_name);
      std::string text = testing_support::read_text(game);
      const std::string line = std::string("Layout ") + demo_game::kLayoutFile;
      text.replace(text.find(line), line.size(), "Layout " + c.layout_name);
      std::ofstream(game, std::ios::trunc) << text;
    }
    const fs::path layout = folder / c.layout_name;
    if (c.note_folder) {
      // The note's name, as the data folder names it: the layout's stem and a number of its path.
      char number[17];
      std::snprintf(number, sizeof number, "%016llx",
                    static_cast<unsigned long long>(own_files::name_number(layout.string())));
      const fs::path program_data =
          QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
      fs::create_directories(program_data / "Recovered" /
                             (layout.stem().string() + "-" + number + ".note"));
    }
    if (c.lost) {
      fill_up(folder);
    }
    const fs::path settings_file = dir / "settings" / "TAVO.conf";
    std::string told;
    {
      bool shut = false;
      std::function<void()> shutdown;
      TForm1 w(std::make_unique<QtSettingsStore>(settings_file));
      w.show();
      ASSERT_TRUE(testing_support::read_game(w, game.string()));
      TComponent* edited = w.files().MainPanel().Components().front().get();
      edited->SetBounds(edited->Left + 7, edited->Top, edited->Width, edited->Height);
      w.model().SetEdited();
      shutdown = w.model().hooks.shutdown;
      w.model().hooks.shutdown = [&] {
        shut = true;
        shutdown();
      };
      QuitSignals quit([&w] { w.QuitFromSignal(); });
      testing::internal::CaptureStderr();
      ASSERT_EQ(::raise(SIGTERM), 0);
      const bool ended = pump_events_until([&] { return shut; }, 60s);
      told = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(ended) << "the signal ends the program";
    }
    if (c.lost) fs::remove(folder / "filler");
    const std::string kept_line = "TAVO: the layout's unsaved edits were written to ";
    const auto at = told.find(kept_line);
    EXPECT_EQ(at != std::string::npos, !c.lost) << told;
    const std::string kept =
        at == std::string::npos
            ? ""
            : told.substr(at + kept_line.size(), told.find('\n', at) - at - kept_line.size());

    TForm1 next(std::make_unique<QtSettingsStore>(settings_file));
    std::vector<std::string> boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back((box->text() + "\n" + box->detailedText()).toStdString());
        box->accept();
      }
    });
    closer.start(10);
    auto told_at_start = [&](const std::string& what) {
      return std::count_if(boxes.begin(), boxes.end(), [&](const std::string& text) {
        return text.find(what) != std::string::npos;
      });
    };
    ASSERT_TRUE(testing_support::read_game(next, game.string()));
    if (c.lost) {
      EXPECT_EQ(told_at_start("could not be kept"), 1) << told;
    } else {
      ASSERT_FALSE(kept.empty());
      EXPECT_TRUE(fs::is_regular_file(kept)) << kept;
      EXPECT_EQ(told_at_start("are in " + kept + "."), 1) << told;
    }
    next.model().StopMachine(kActionNewLayout);
    ASSERT_TRUE(pump_events_until([&] { return !next.files().ActiveSystem(); }));
  }
}

}  // namespace
