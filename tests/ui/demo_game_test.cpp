// ctest-labels: files demo
// The demonstration game played through the main window on the offscreen platform, from its
// generated game file to the stop that writes it back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <sstream>

#include "components/component.h"
#include "components/gdi.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "components/tzcshapebitcolbtn.h"
#include "formats/machine_state.h"
#include "game_window.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "platform/thread_start.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/main_files.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"
#include "ui/window_place.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, so a search for an expected line then fails
// rather than crashes. Binary mode keeps the bytes as written, as the comparisons of the RAM and
// layout need.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the main thread's events (the board's refreshes among them) until pred holds.
bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = testing_support::kBoardEventLimit) {
  return testing_support::pump_events_until(pred, limit);
}

// Waits out the whole time, unlike pump_until: it serves to show that something does not happen,
// such as a second pulse or a second message box.
void pump_for(std::chrono::milliseconds d) {
  auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// sendEvent returns only after the handler has run, so the effect of a key can be checked on the
// next line. No release follows.
void key(QWidget& w, int k) {
  QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
}

// Qt reports the buttons still held, so a release carries none while naming the left button as its
// cause.
void mouse(TCanvasPanel& p, QEvent::Type t, QPoint pos) {
  QMouseEvent e(t, QPointF(pos), QPointF(pos), QPointF(pos), Qt::LeftButton,
                t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&p, &e);
}

// Returns null both when no component has the name and when the first one that has it is of
// another type. The panel owns the component; the pointer is good only as long as the panel keeps
// it.
template <class T>
T* find(TCanvasPanel& panel, const std::string& name) {
  for (const auto& c : panel.Components())
    if (c->Name == name) return dynamic_cast<T*>(c.get());
  return nullptr;
}

// In the panel's own coordinates, so the same point serves for clicks and for reading pixels of
// its picture.
QPoint centre(const TComponent& c) {
  return QPoint(c.Left + c.Width / 2, c.Top + c.Height / 2);
}

// Each test starts with the demo game written to a fresh folder and loaded in a real main window,
// and ends with the board stopped. SetUp does not check that the start worked; tests assert on
// ActiveSystem or on what they need of the running game.
class DemoGame : public testing::Test {
 protected:
  void SetUp() override {
    game_ = WriteDemoGame(dir_.path(), fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    window_.show();
    testing_support::read_game(window_, game_.string());
  }
  void TearDown() override {
    // The settings are global and one test sets Delay to 0; a failed assertion there would skip
    // its own reset, so the value is put back here before stopping.
    settings.machine_options.Delay = 5000;
    if (files().ActiveSystem()) stop();
  }
  MainFiles& files() { return window_.files(); }
  TCanvasPanel& panel() { return files().MainPanel(); }
  // StopMachine only begins the stop. The events must run until no system is active, and then the
  // files of the game can be read. Running out of time is not reported here but shows in the
  // caller's checks.
  void stop() {
    window_.model().StopMachine(kActionNewLayout);
    pump_until([&] { return files().ActiveSystem() == nullptr; });
  }
  // A lamp missing from the layout leaves a null in its place, which the caller must check for.
  std::vector<TLamp2*> ring() {
    std::vector<TLamp2*> lamps;
    for (int i = 0; i < demo_game::kRingLamps; ++i)
      lamps.push_back(find<TLamp2>(panel(), "Ring" + std::to_string(i)));
    return lamps;
  }

  // The folder is declared first and so removed last, after the window that has its files in use
  // is gone. The settings store lives in memory, so no test touches the user's own settings.
  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

TEST_F(DemoGame, LoadsItsLayoutAndRunsTheBoard) {
  ASSERT_NE(files().ActiveSystem(), nullptr) << "the MPU4 started";
  EXPECT_EQ(window_.model().LayoutName, demo_game::kLayoutFile);
  auto lamps = ring();
  for (TLamp2* lamp : lamps) ASSERT_NE(lamp, nullptr);
  ASSERT_NE(find<TReel>(panel(), "Reel0"), nullptr);
  ASSERT_NE(find<TzcShapeBitColBtn>(panel(), "Start"), nullptr);
  // Each ring lamp number must lead to exactly one component: none would leave a lamp dark for
  // ever, two would mean a number used twice.
  const auto& tables = window_.play()->layout().tables;
  for (int i = 0; i < demo_game::kRingLamps; ++i)
    EXPECT_EQ(tables.LampMap[static_cast<size_t>(demo_game::kFirstRingLamp + i)].size(), 1u)
        << "ring lamp " << i;
  EXPECT_NE(tables.AlphaDisplays[0], nullptr);
  EXPECT_EQ(settings.coin_values.InMeter[0].load(), demo_game::kSpinMeterValue)
      << "the layout carries the spin meter's value";

  // The ROM chases one lamp round the ring: one is drawn in its lit colour, the others dark.
  TLamp2* lit = nullptr;
  TLamp2* dark = nullptr;
  ASSERT_TRUE(pump_until([&] {
    // Cleared on every pass, so the lit and the dark lamp come from the same moment and not from
    // two stages of the chase.
    lit = dark = nullptr;
    for (TLamp2* l : lamps) (l->GetState() == 1 ? lit : dark) = l;
    return lit && dark;
  })) << "a ring lamp lights";
  // No events run between the wait above and this drawing, so the lamps still have the states just
  // found.
  const QImage& image = panel().Render();
  EXPECT_EQ(image.pixel(centre(*lit)), gdi::qcolor(lit->Colour1()).rgb());
  EXPECT_EQ(image.pixel(centre(*dark)), gdi::qcolor(dark->BackColor()).rgb());
  TLamp2* first = lit;
  EXPECT_TRUE(pump_until([&] { return first->GetState() == 0; })) << "the light moves on";
}

TEST_F(DemoGame, StartSpinsTheReelAndTheMeterCountsIt) {
  ASSERT_NE(files().ActiveSystem(), nullptr);
  auto* start = find<TzcShapeBitColBtn>(panel(), "Start");
  auto* reel = find<TReel>(panel(), "Reel0");
  auto* units = find<TSevenSegment>(panel(), "Spins3");
  ASSERT_TRUE(start && reel && units);
  // The reel turns home at power-up; then START lights up.
  ASSERT_TRUE(pump_until([&] { return start->State(); })) << "START lit while the reel stands";
  // Read only after START has lit, since the reel is still moving to its home position before
  // that.
  const int home = reel->Position();
  EXPECT_EQ(home % reel->StepsPerStop(), 0) << "the reel stands on a symbol";
  // The value is a set of segments, not a number: 0x3F lights the six outer ones, a 0, and 0x06
  // below lights the two on the right, a 1.
  EXPECT_EQ(units->GetValue(), 0x3F) << "no spin yet: 0";
  // The totals are global and may carry counts from earlier tests, so the spin is measured as a
  // difference.
  const int total_in = settings.cash_totals.TotalIn.load();

  mouse(panel(), QEvent::MouseButtonPress, centre(*start));
  EXPECT_TRUE(input_pressed(demo_game::kStartInput)) << "the click reaches the input";
  // The ROM samples the switches once a lamp scan: hold the button until it has seen it.
  EXPECT_TRUE(pump_until([&] { return !start->State(); })) << "START goes dark while turning";
  mouse(panel(), QEvent::MouseButtonRelease, centre(*start));
  EXPECT_FALSE(input_pressed(demo_game::kStartInput));

  // Waits for any position other than home, as the length of the turn is up to the ROM.
  EXPECT_TRUE(pump_until([&] { return reel->Position() != home; }))
      << "the reel turns; it stands at " << reel->Position();
  EXPECT_TRUE(pump_until([&] { return units->GetValue() == 0x06; }))
      << "the spin shows as 1; it shows " << units->GetValue();
  // The meter is counted apart from the display, so it gets its own wait: one spin must add
  // exactly kSpinMeterValue.
  EXPECT_TRUE(pump_until([&] {
    return settings.cash_totals.TotalIn.load() == total_in + demo_game::kSpinMeterValue;
  })) << "meter 0 counted the spin; TotalIn "
      << settings.cash_totals.TotalIn.load() << " from " << total_in;
  ASSERT_TRUE(pump_until([&] { return start->State(); })) << "the reel stopped";
  EXPECT_EQ(reel->Position() % reel->StepsPerStop(), 0) << "on a symbol";
  // Leaves time for a wrong second pulse to arrive before the total is compared again.
  pump_for(200ms);
  EXPECT_EQ(settings.cash_totals.TotalIn.load(), total_in + demo_game::kSpinMeterValue)
      << "one pulse per spin";
}

TEST_F(DemoGame, SnapshotScreenshotAndStop) {
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(pump_until([&] { return board->cycle_total.load() != 0; })) << "the MPU4 runs";

  key(window_, Qt::Key_F7);
  ASSERT_TRUE(files().SnapshotBuffer.has_value());
  // A copy, kept for both comparisons below.
  const std::vector<uint8_t> saved = files().SnapshotBuffer->bytes;
  const uint32_t at_save = board->cycle_total.load();
  // Lets the board run well past the snapshot; without a changed state the later match after F8
  // would prove nothing.
  ASSERT_TRUE(pump_until([&] { return board->cycle_total.load() - at_save > 100000u; }))
      << "the board runs on; cycles " << board->cycle_total.load() << " from " << at_save;
  auto later = SaveMachineState(*board);
  ASSERT_TRUE(later);
  EXPECT_NE(later->bytes, saved) << "running on changed the state";

  // With no steps per pass the board still parks but runs no instruction, so what F8 puts
  // back is what the next snapshot finds.
  settings.machine_options.Delay = 0;
  uint32_t seen = board->cycle_total.load();
  // exchange stores the new count and returns the previous one, so the wait ends when two samples
  // about 50 ms apart are equal, that is, when the board has stopped running instructions.
  ASSERT_TRUE(pump_until([&] {
    pump_for(50ms);
    const uint32_t now = board->cycle_total.load();
    return std::exchange(seen, now) == now;
  })) << "the board idles";
  key(window_, Qt::Key_F8);
  auto back = SaveMachineState(*board);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bytes, saved) << "F8 gives the F7 state";
  settings.machine_options.Delay = 5000;

  key(window_, Qt::Key_F9);
  const fs::path shot = dir_ / "tavo_demo1.bmp";
  ASSERT_TRUE(fs::exists(shot));
  QImage picture(QString::fromStdString(shot.string()), "BMP");
  EXPECT_EQ(picture.size(), panel().size());
  // The top byte of a pixel is its alpha, which the bitmap need not keep, so only the colour is
  // compared.
  EXPECT_EQ(picture.pixel(2, panel().height() / 2) & 0xFFFFFF,
            panel().Render().pixel(2, panel().height() / 2) & 0xFFFFFF)
      << "the picture is the panel";

  // The stop is what writes the game file and the RAM, so both are looked at only after it.
  stop();
  EXPECT_EQ(files().ActiveSystem(), nullptr) << "the board ended";
  const std::string text = read_text(game_);
  EXPECT_NE(text.find("Played 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Layout tavo_demo.dat\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ROM tavo_demo.p1\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(dir_ / "tavo_demo.ram")) << "the battery-backed RAM is kept";
}

// A session writes the game file, the NV-RAM and the layout over the user's files: each keeps
// the mode the user gave it, and the start's clean-up takes only what the program left.
TEST_F(DemoGame, ASessionKeepsTheUsersModesAndFiles) {
  // The first stop creates the RAM file whose mode is set below; it also counts as play 1, which
  // is why the file says Played 2 at the end.
  stop();
  const fs::path ram = dir_ / "tavo_demo.ram", layout = dir_ / "tavo_demo.dat";
  ASSERT_TRUE(fs::exists(ram));
  // These modes are narrower than those new files commonly get, so a save that put a fresh file in
  // place without copying the mode would show.
  fs::permissions(game_, fs::perms(0600));
  fs::permissions(ram, fs::perms(0600));
  fs::permissions(layout, fs::perms(0640));
  // Names that resemble temporary files but belong to the user; a clean-up that matched too
  // loosely would take them.
  const std::vector<std::string> users = {"notes.txt", ".notes.txt.tmp2024",
                                          ".tavo_demo1.bmp.tmp77", ".tavo_demo.gam.tmp1"};
  for (const auto& n : users) testing_support::write_bytes(dir_ / n, {'m', 'y'});
  // What a kill during F9 left (the writer's own temporary name).
  const fs::path leftover = dir_ / ".tavo-00000000deadbeef.tmp";
  testing_support::write_bytes(leftover, std::vector<uint8_t>(656 * 1024, 0x42));

  testing_support::read_game(window_, game_.string());
  ASSERT_NE(files().ActiveSystem(), nullptr);
  EXPECT_FALSE(fs::exists(leftover)) << "the start left the program's own leftover";
  for (const auto& n : users) EXPECT_TRUE(fs::exists(dir_ / n)) << "the start removed " << n;

  // Marks the layout as changed before it is saved; with false it goes over the file it came from.
  window_.model().SetEdited();
  const auto layout_time = fs::last_write_time(layout);
  files().WriteLayoutFile(false);
  EXPECT_NE(fs::last_write_time(layout), layout_time) << "the layout was written";
  // Runs the screenshot writer as well, so the last check covers the user's files after every kind
  // of write in the session.
  key(window_, Qt::Key_F9);
  ASSERT_TRUE(fs::exists(dir_ / "tavo_demo1.bmp"));
  stop();
  EXPECT_NE(read_text(game_).find("Played 2\n"), std::string::npos) << "the game file was written";

  // Checked only after the stop, when the game file and the RAM have been written over.
  EXPECT_EQ(fs::status(game_).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(ram).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(layout).permissions(), fs::perms(0640));
  for (const auto& n : users) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
}

// Dismisses the message boxes a damaged file raises, so the modal loop they open ends.
struct MessageCloser {
  // A message box runs its own event loop, which still fires this timer; without it the call that
  // opened the box would never return. Each text is recorded before the box is closed, so the
  // tests can check both how many boxes came and what they said.
  MessageCloser() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      // Any other modal window fails the cast and is left alone.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        // Pressing OK answers a question with yes, which the RAM Clear test relies on; a box
        // without that button is simply accepted.
        if (auto* ok = box->button(QMessageBox::Ok))
          ok->click();
        else
          box->accept();
      }
    });
    timer.start(20);
  }
  QTimer timer;
  std::vector<std::string> texts;
};

// The user edits the game file in a text editor while the game runs: Exit keeps the edit and
// writes the game beside it, told in one box.
TEST_F(DemoGame, AGameFileEditedWhileThePlayRunsIsKeptAtTheStop) {
  ASSERT_NE(files().ActiveSystem(), nullptr);
  const std::string edited = read_text(game_) + "Delay 4000\n";
  // The temporary stream closes at the end of the statement, so the edit is on disk before the
  // stop compares the file.
  std::ofstream(game_, std::ios::binary) << edited;
  // Must exist before the stop, as the box may open while the stop is still being pumped.
  MessageCloser closer;
  stop();
  EXPECT_EQ(read_text(game_), edited) << "the user's edit stands";
  const fs::path beside = dir_ / "tavo_demo-played.gam";
  ASSERT_TRUE(fs::exists(beside));
  EXPECT_NE(read_text(beside).find("Played 1\n"), std::string::npos) << read_text(beside);
  // The box may also come after the board has ended, so its text is waited for. The comparison
  // with a list of one then rules out a second box.
  ASSERT_TRUE(pump_until([&] { return !closer.texts.empty(); }));
  EXPECT_EQ(closer.texts,
            std::vector<std::string>{game_.string() +
                                     " was changed by another program while the game ran: it is "
                                     "kept and the game is saved as tavo_demo-played.gam"});
}

// Out of threads or of address space: whichever thread of the start the system refuses (the
// layout's reader, the sound decoder, the board), the game stays unstarted with one box that
// says why, and its files are as they were.
TEST_F(DemoGame, AThreadTheSystemRefusesLeavesTheGameUnstartedWithOneBox) {
  stop();
  // A sound file makes the start need a decoder thread as well, giving three threads that can be
  // refused.
  testing_support::write_bytes(dir_ / "tavo_demo.snd", std::vector<uint8_t>(4096, 0));
  std::ofstream(game_, std::ios::binary) << "System MPU4\nPlayed 3\nLayout tavo_demo.dat\n"
                                            "Sound tavo_demo.snd\nROM tavo_demo.p1\n";
  const std::string game_text = read_text(game_), ram = read_text(dir_ / "tavo_demo.ram");
  int refused = 0;
  // Each round allows one more thread than the last: with 0 the layout's reader is refused, with 1
  // the sound decoder, with 2 the board. With 3 the game starts and the loop ends, so refused is
  // then 3.
  for (;; ++refused) {
    SCOPED_TRACE("starts allowed: " + std::to_string(refused));
    ASSERT_LT(refused, 10) << "the game never started";
    MessageCloser closer;
    limit_thread_starts_for_testing(refused);
    const bool ended = testing_support::read_game(window_, game_.string());
    // Lifts the limit at once, so that nothing after the start is refused a thread.
    limit_thread_starts_for_testing(-1);
    ASSERT_TRUE(ended);
    if (files().ActiveSystem()) {
      EXPECT_EQ(closer.texts, std::vector<std::string>{});
      break;
    }
    ASSERT_TRUE(pump_until([&] { return !closer.texts.empty(); }));
    // Time for a second box to appear, which the comparison with a single text would catch.
    pump_for(100ms);
    EXPECT_EQ(closer.texts,
              std::vector<std::string>{"Cannot start a thread: Resource temporarily unavailable"});
    EXPECT_EQ(files().ActiveSystem(), nullptr);
    EXPECT_EQ(window_.model().ActiveDotmatrix, nullptr);
    // Stopping a game that never started must not write its files: the play count and the RAM stay
    // as they were.
    window_.model().StopMachine(kActionNewLayout);
    EXPECT_EQ(read_text(game_), game_text) << "nothing of the game is lost";
    EXPECT_EQ(read_text(dir_ / "tavo_demo.ram"), ram);
  }
  EXPECT_EQ(refused, 3) << "the layout's reader, the sound decoder and the board were refused";
  stop();
  // The file began at Played 3, so one successful play gives 4; the refused starts did not count.
  EXPECT_NE(read_text(game_).find("Played 4\n"), std::string::npos) << "the game plays after";
}

// A game folder of 4,081 bytes: the game's own names just fit the system's path limit, and
// every write of a play (game file, NV-RAM, layout) fits with them.
TEST(DemoGameFolder, AFolderAtThePathLimitPlaysAndSaves) {
  testing_support::TempDir top;
  fs::path folder = top.path();
  while (folder.native().size() + 1 + 200 < 4081) folder /= std::string(200, 'f');
  // Fills up the rest with one last name. From a top folder of 20 characters, twenty names of 200
  // and their slashes make 4040, and 4081 - 4040 - 1 leaves 40. No name exceeds 200, which keeps
  // each below the usual limit of 255 for a single name.
  folder /= std::string(4081 - folder.native().size() - 1, 'e');
  ASSERT_EQ(folder.native().size(), 4081u);
  fs::create_directories(folder);
  const fs::path game =
      WriteDemoGame(folder, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
  // PATH_MAX counts the terminating null, so the longest usable path is one less: 4081 + 1 for the
  // slash + 13 for the file name = 4095. A temporary name longer than the game's own would no
  // longer fit.
  ASSERT_EQ((folder / demo_game::kGameFile).native().size(), std::size_t{PATH_MAX - 1});
  ASSERT_TRUE(fs::exists(game));
  TForm1 window(std::make_unique<MemorySettingsStore>());
  window.show();
  ASSERT_TRUE(testing_support::read_game(window, game.string()));
  TSystem* board = window.files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(pump_until([&] { return board->cycle_total.load() != 0; }));
  MessageCloser closer;
  const auto layout_time = fs::last_write_time(folder / demo_game::kLayoutFile);
  window.model().SetEdited();
  window.files().WriteLayoutFile(false);
  EXPECT_NE(fs::last_write_time(folder / demo_game::kLayoutFile), layout_time);
  window.model().StopMachine(kActionNewLayout);
  ASSERT_TRUE(pump_until([&] { return window.files().ActiveSystem() == nullptr; }));
  // Lets a late message about a failed write appear before the list is checked to be empty.
  pump_for(100ms);
  EXPECT_EQ(closer.texts, std::vector<std::string>{}) << "no write failed";
  EXPECT_NE(read_text(game).find("Played 1\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "tavo_demo.ram"));
}

TEST_F(DemoGame, LoadLayoutWhilePlayingKeepsTheGameFile) {
  const auto layout = dir_ / demo_game::kLayoutFile;
  fs::copy_file(layout, dir_ / "other.dat");
  const std::string bytes = read_text(layout);
  // Half of a valid layout: it opens and begins well, then ends too soon.
  std::ofstream(dir_ / "cut.dat", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  struct Case {
    const char* name;
    const char* layout;
    bool reads;
    // The second row also expects other.dat, because the first row's load and stop have already
    // changed the game file; the rows depend on their order.
    const char* named;  // what the game file names after the stop: a failed read changes nothing
  } cases[] = {
      {"good layout", "other.dat", true, "other.dat"},
      {"truncated layout", "cut.dat", false, "other.dat"},
  };
  MessageCloser closer;
  int played = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(files().ActiveSystem(), nullptr);
    // A recognisable total set during play; finding it in the file shows that the stop saved the
    // running values although the layout was changed.
    settings.cash_totals.TotalIn = 4321;
    EXPECT_EQ(testing_support::load_layout(window_, dir_ / c.layout), c.reads);
    EXPECT_NE(files().ActiveSystem(), nullptr) << "the game runs on";
    stop();
    const std::string text = read_text(game_);
    EXPECT_NE(text.find("ROM tavo_demo.p1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Layout " + std::string(c.named) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Played " + std::to_string(played) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TotalIn 4321\n"), std::string::npos) << text;

    // Starts the game again for the next row, and shows that the file just written can be played.
    testing_support::read_game(window_, game_.string());
    ++played;
    ASSERT_NE(files().ActiveSystem(), nullptr) << "the game file still plays";
    EXPECT_EQ(window_.model().LayoutName, c.named);
  }
  ASSERT_EQ(closer.texts.size(), 1u);
  // rfind with position 0 looks for the text at the very start only, so this is a test for a
  // prefix; the reason after the line break is left open.
  EXPECT_EQ(closer.texts[0].rfind("Invalid Layout: " + (dir_ / "cut.dat").string() + "\n", 0), 0u)
      << "the box names the file and why: " << closer.texts[0];
}

TEST_F(DemoGame, LayoutAndGameSavedInOtherFoldersStillPlay) {
  fs::create_directories(dir_ / "layouts");
  fs::create_directories(dir_ / "copies");
  fs::path answer;
  std::vector<std::string> starts;
  // Takes the place of the save dialog: it notes which folder and name were proposed and returns
  // the prepared answer. An empty answer stands for a cancelled dialog.
  files().ask_save_name = [&](const QString&, const fs::path& folder, const fs::path& name,
                              const QString&, const QString& suffix) {
    starts.push_back((folder / name).string());
    // The dialog adds the extension.
    return answer.empty() ? answer : with_suffix(answer, suffix);
  };
  MessageCloser closer;
  answer = dir_ / "layouts" / "moved";
  files().WriteLayoutFile(true);
  ASSERT_TRUE(fs::exists(dir_ / "layouts" / "moved.dat"));
  stop();
  // The game file stores the layout relative to its own folder, with forward slashes.
  EXPECT_NE(read_text(game_).find("Layout layouts/moved.dat\n"), std::string::npos)
      << read_text(game_);
  testing_support::read_game(window_, game_.string());
  ASSERT_NE(files().ActiveSystem(), nullptr) << "the game file still finds its layout";
  EXPECT_EQ(window_.model().LayoutName, "moved.dat");

  answer = dir_ / "copies" / "copy.gam";
  files().SaveGameClick();
  // The game lives in its new folder from now on: its stop writes the copy again.
  stop();
  const std::string copy = read_text(dir_ / "copies" / "copy.gam");
  // Seen from the copies folder the same files need other paths: the layout is now at ../layouts
  // and the ROM one folder up.
  EXPECT_NE(copy.find("Layout ../layouts/moved.dat\n"), std::string::npos) << copy;
  EXPECT_NE(copy.find("ROM ../tavo_demo.p1\n"), std::string::npos) << copy;
  testing_support::read_game(window_, (dir_ / "copies" / "copy.gam").string());
  ASSERT_NE(files().ActiveSystem(), nullptr) << "the copy plays";

  // Saving the layout again starts in its own folder.
  answer.clear();
  files().WriteLayoutFile(true);
  ASSERT_FALSE(starts.empty());
  // The proposal may still contain ".." from the game's relative path, so it is normalised first.
  // The name comes without extension, which the dialog adds.
  EXPECT_EQ(fs::path(starts.back()).lexically_normal(), dir_ / "layouts" / "moved");
  for (const auto& t : closer.texts) EXPECT_EQ(t.find("not found"), std::string::npos) << t;
}

TEST_F(DemoGame, ConfigurationResetAndRamClearActOnTheRunningBoard) {
  TSystem* board = files().ActiveSystem();
  ASSERT_NE(board, nullptr);
  // The ROM counts its resets in battery-backed RAM and keeps the spins there.
  auto word = [board](uint32_t a) { return board->ReadMemory(a) << 8 | board->ReadMemory(a + 1); };
  ASSERT_TRUE(pump_until([&] { return word(0) != 0; })) << "the ROM booted";
  TConfig& config = *window_.config();
  config.show();
  // Finds a button by its caption. The cast on the last return gives both returns the same type,
  // which the lambda needs to deduce its result.
  auto button = [&config](const QString& text) {
    for (auto* b : config.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return static_cast<QPushButton*>(nullptr);
  };
  ASSERT_TRUE(button("Reset") && button("RAM Clear"));

  const int boots = word(0);
  button("Reset")->click();
  // Exactly one more: a reset that ran twice would step past this value.
  EXPECT_TRUE(pump_until([&] { return word(0) == boots + 1; }))
      << "Reset restarts the ROM; boots " << word(0) << " from " << boots;

  // Puts something other than zero into the spin count, so that its clearing can be seen; word(3)
  // below covers this byte and the next.
  board->WriteMemory(3, 0x12);
  settings.cash_totals.TotalIn = 500;
  settings.cash_totals.cash_in_since_start = 500;
  QLineEdit* total_in = nullptr;
  for (auto* e : files().meters_panel()->findChildren<QLineEdit*>())
    if (e->toolTip() == "Total In") total_in = e;
  ASSERT_NE(total_in, nullptr);
  // Brings the panel to 500 first, so the 0 seen later must come from the RAM Clear itself.
  files().UpdateMeters();
  ASSERT_EQ(total_in->text().trimmed(), "500");
  // Must be running before the click, because the click opens a question and does not return until
  // it is answered.
  MessageCloser closer;
  button("RAM Clear")->click();
  EXPECT_EQ(closer.texts, std::vector<std::string>{"Are you sure ?"});
  EXPECT_EQ(settings.cash_totals.TotalIn.load(), 0);
  EXPECT_EQ(total_in->text().trimmed(), "0") << "the meters panel shows the cleared totals";
  // Cleared to 0 and then counted up by the restart gives 1. A reset without clearing would go on
  // from the earlier count, which is at least 2 by now.
  EXPECT_TRUE(pump_until([&] { return word(0) == 1; }))
      << "the RAM was cleared, then a reset; boots " << word(0);
  EXPECT_EQ(word(3), 0) << "the spin count went with it";
}

TEST_F(DemoGame, LoadedStateShowsAtOnceOnAReelThatStands) {
  auto* start = find<TzcShapeBitColBtn>(panel(), "Start");
  auto* reel = find<TReel>(panel(), "Reel0");
  ASSERT_TRUE(start && reel);
  // START lights only when the reel is at rest, so the snapshot holds a settled position.
  ASSERT_TRUE(pump_until([&] { return start->State(); })) << "the reel stands";
  const int saved = reel->Position();
  key(window_, Qt::Key_F7);
  mouse(panel(), QEvent::MouseButtonPress, centre(*start));
  ASSERT_TRUE(pump_until([&] { return !start->State(); }));
  mouse(panel(), QEvent::MouseButtonRelease, centre(*start));
  ASSERT_TRUE(pump_until([&] { return reel->Position() != saved; }))
      << "the reel turns; it stands at " << reel->Position();
  key(window_, Qt::Key_F8);
  // Checked straight after the key with no events run in between, so the key handler itself must
  // have moved the reel on screen.
  EXPECT_EQ(reel->Position(), saved) << "the restored reel shows before the ROM moves it";
}

}  // namespace
