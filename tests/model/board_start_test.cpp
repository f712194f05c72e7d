// ctest-labels: ui thread
#include "model/board_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <thread>

#include "boards/board_table.h"
#include "boards/mpu4/tmpu4.h"
#include "layout_fakes.h"
#include "machine/sound_bridge.h"
#include "machine/tsystem.h"
#include "model/game_file.h"
#include "model/main_model.h"
#include "mpu4_speech.h"
#include "platform/sound/sound_device.h"
#include "platform/thread_start.h"
#include "sound/sample.h"
#include "stub_board.h"
#include "test_support.h"

namespace {

// Answers each question with OK and records each message as "caption: text", so a test can compare
// whole strings and count the boxes shown.
struct FakeDialogs : UiDialogs {
  std::vector<std::string> messages;
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
};

// Hands back `chosen` whatever is asked, so an empty list plays the cancelled dialog. `opened`
// lets a test prove that a refusal came before the dialog was shown.
struct FakeFiles : FileDialogs {
  std::vector<std::string> chosen;
  std::string filter, ext;
  int opened = 0;
  std::vector<std::string> OpenFiles(const std::string& f, const std::string& e) override {
    ++opened;
    filter = f;
    ext = e;
    return chosen;
  }
};

// Runs until told to end and writes its NV-RAM as a board does.
class FakeBoard final : public testing_support::StubBoard {
 public:
  // Boards are made by a factory and owned elsewhere, so the newest one is found through this
  // pointer. Null after a stop means that board has been destroyed.
  static inline FakeBoard* last = nullptr;
  // Makes LoadRoms throw. Being static it outlives a test, which is why the Fixture constructor
  // clears it.
  static inline bool fail_roms = false;
  FakeBoard(BoardHost& h, std::string game, std::string dir, std::vector<std::string> roms)
      : StubBoard(h, std::move(game), std::move(dir), std::move(roms)) {
    last = this;
  }
  ~FakeBoard() override {
    // Called here and not left to a base destructor: once this destructor has finished, virtual
    // calls no longer reach the RunLoop and SaveNvram of this class.
    Shutdown();
    // A newer board may already have put itself into `last`, and the death of an older one must
    // not wipe that.
    if (last == this) last = nullptr;
  }
  void LoadRoms() override {
    if (fail_roms) throw std::runtime_error("ROM file not found");
  }
  // Polls every millisecond, so a stop is noticed quickly without the thread spinning.
  void RunLoop() override {
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The fixed bytes 1, 2, 3, 4 differ from what the tests put into the files beforehand, so an
  // unwanted write would show.
  void SaveNvram() override {
    const uint8_t nv[4] = {1, 2, 3, 4};
    SaveNvramFile(nv, sizeof nv);
  }
};

// Records what the bridge sends. `status` is set by the test to steer what the starter reports as
// readiness.
struct FakeDotmatrix : DotmatrixLink {
  std::vector<uint8_t> bytes;
  uint32_t status = 0;
  int resets = 0;
  void PushCommandByte(uint8_t b) override { bytes.push_back(b); }
  uint32_t StatusWord() const override { return status; }
  void ResetBoard() override { ++resets; }
};

// Board and link in one object: dotmatrix_link returns the object itself, so a test can cast the
// model's link back to DotBoard and read the recorded bytes.
class DotBoard final : public testing_support::StubBoard, public FakeDotmatrix {
 public:
  DotBoard(BoardHost& h, std::string game, std::string dir, std::vector<std::string> roms)
      : StubBoard(h, std::move(game), std::move(dir), std::move(roms)) {}
  ~DotBoard() override { Shutdown(); }
  void RunLoop() override {
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  DotmatrixLink* dotmatrix_link() override { return this; }
};

const BoardRow& command(int type) {
  return board_row(type);
}

// Wires a starter to fakes and logs the model's hooks in call order. The members handed to the
// starter are declared before it, so they are destroyed after it; likewise `dialogs` must come
// before `model`, which takes it in its initializer.
struct Fixture {
  // Boards started here write their NV-RAM into the game folder: this one.
  testing_support::TempDir game_dir;
  QueueExecutor ui;
  BoardHost host;
  FakeDialogs dialogs;
  FakeFiles files;
  MainModel model{dialogs};
  GameFiles roms;
  std::vector<std::string> log;
  std::unique_ptr<BoardStarter> starter;
  std::vector<int> rates;
  Fixture() {
    host.ui = &ui;
    model.GameDir = model.BrowseDir = game_dir.path().string();
    starter = std::make_unique<BoardStarter>(model, dialogs, files, host, roms);
    // Only these three types get fake boards. The factories sit in the starter's own table, so the
    // menu command runs its normal path up to the creation of the board.
    starter->makers[kSystemMPU4] = make_board<FakeBoard>;
    starter->makers[kSystemIMPACT] = make_board<FakeBoard>;
    starter->makers[kSystemDotmatrix] = make_board<DotBoard>;
    // Collecting the rates shows both that a main board sets one and that a dot-matrix board sets
    // none.
    starter->set_sound_rate = [this](int r) { rates.push_back(r); };
    model.hooks.clear_layout = [this] { log.push_back("clear layout"); };
    model.hooks.open_game_dialog = [this] { log.push_back("open dialog"); };
    model.hooks.write_game_file = [this] { log.push_back("write game " + model.GameFileName); };
    // A test that made ROM loading fail may have run earlier in the same process.
    FakeBoard::fail_roms = false;
  }
  // Pumps the queue on the test's own thread while it waits. A board's end is handled through that
  // queue, so merely sleeping would never see ActiveSystem become null. The 30 seconds are only an
  // upper bound for slow machines.
  bool wait(FunctionRef<bool()> pred) { return ui.wait_until(pred, std::chrono::seconds(30)); }
};

// Follows one ROM start from the dialog to the end of the board: the picked files join the list
// and are sorted, the board gets that list, a second start is refused, and the stop leaves the
// files of the earlier game alone.
TEST(BoardStart, RomCommandStartsTheBoardWithSortedRoms) {
  testing_support::TempDir dir;
  Fixture f;
  // Stands for a game loaded earlier. Starting from ROMs must cut the tie to it, or the stop below
  // would write to its files.
  f.model.GameFileName = "Old.gam";
  f.model.GameDir = dir.path().string();
  f.model.BrowseDir = dir.path().string();
  f.roms.RomList = {"/r/middle.bin"};  // what the last reset left
  f.files.chosen = {"/r/b.BIN", "/r/A.hex"};
  f.starter->LoadRomClick(command(kSystemMPU4));

  EXPECT_EQ(f.files.filter, "MPU4 ROM images (*.hex *.bin)|*.hex;*.bin| Any file (*.*) | *.*");
  EXPECT_EQ(f.files.ext, "hex");
  EXPECT_EQ(f.roms.RomList, (std::vector<std::string>{"/r/A.hex", "/r/b.BIN", "/r/middle.bin"}));
  // The name comes from the picked files and not from the end of the joined list, where middle.bin
  // stands.
  EXPECT_EQ(f.roms.LastRomName, "b.BIN");
  EXPECT_EQ(f.model.MachineType, kSystemMPU4);
  EXPECT_EQ(f.rates, (std::vector<int>{16000}));
  ASSERT_NE(FakeBoard::last, nullptr);
  EXPECT_EQ(f.model.ActiveSystem, FakeBoard::last);
  EXPECT_EQ(FakeBoard::last->rom_list, f.roms.RomList);
  EXPECT_EQ(FakeBoard::last->game_file, "") << "not tied to the game loaded before";

  // Counting from zero again shows that the running board is noticed before a file dialog opens,
  // not after the user has chosen.
  f.files.opened = 0;
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_EQ(f.dialogs.messages,
            (std::vector<std::string>{"Error: Cannot load ROM while game is running"}));
  EXPECT_EQ(f.files.opened, 0);

  // Stopping it writes nothing over the old game, and its NV-RAM is not the old game's.
  testing_support::write_bytes(dir / "Old.ram", {9});
  f.model.StopMachine(kActionLoadGame);
  // The pointer is cleared while the queue is pumped, after the board's thread has ended, so the
  // log is complete once this returns.
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
  // The hook logs the prefix plus GameFileName. Nothing after "write game " means the old name was
  // dropped at the start.
  EXPECT_EQ(f.log, (std::vector<std::string>{"write game ", "clear layout", "open dialog"}));
  EXPECT_EQ(testing_support::read_bytes(dir / "Old.ram"), (std::vector<uint8_t>{9}));
  EXPECT_EQ(FakeBoard::last, nullptr) << "the ended board was freed";
}

// The system gives the board no thread: one box says so, and no board is known to be running.
TEST(BoardStart, ABoardTheSystemGivesNoThreadStartsNothing) {
  Fixture f;
  // The main board and the dot-matrix board are held in separate model fields, so the failed start
  // is tried for both.
  for (const int type : {kSystemMPU4, kSystemDotmatrix}) {
    SCOPED_TRACE(type);
    f.dialogs.messages.clear();
    f.files.chosen = {"/r/a.bin"};
    // Zero lets no thread start. The limit is lifted with -1 right after the click, because the
    // last part of the test needs a real thread.
    limit_thread_starts_for_testing(0);
    f.starter->LoadRomClick(command(type));
    limit_thread_starts_for_testing(-1);
    EXPECT_EQ(
        f.dialogs.messages,
        std::vector<std::string>{"Error: Cannot start a thread: Resource temporarily unavailable"});
    EXPECT_EQ(f.model.ActiveSystem, nullptr);
    EXPECT_EQ(f.model.ActiveDotmatrix, nullptr);
  }
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_NE(f.model.ActiveSystem, nullptr) << "with a thread to be had, the board starts";
  f.starter->ShutdownAll();
}

// Three ways a ROM command comes to nothing. A cancelled dialog and three files for IMPACT are
// dropped without a box; an empty file is named in one. None of them may leave an entry in
// RomList.
TEST(BoardStart, CancelledDialogOddPairsAndEmptyRomsStartNothing) {
  Fixture f;
  // `chosen` is still empty here, which is what a cancelled dialog returns.
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_EQ(f.model.ActiveSystem, nullptr);
  f.files.chosen = {"/r/1.bin", "/r/2.bin", "/r/3.bin"};
  f.starter->LoadRomClick(command(kSystemIMPACT));
  EXPECT_EQ(f.model.ActiveSystem, nullptr);
  EXPECT_TRUE(f.roms.RomList.empty());
  EXPECT_TRUE(f.dialogs.messages.empty());
  testing_support::TempDir dir;
  // The file has to exist with zero length to be refused. Made-up paths such as /r/a.bin get
  // through in the other tests, since the fake board reads no ROM.
  testing_support::write_bytes(dir / "empty.bin", {});
  f.files.chosen = {(dir / "empty.bin").string()};
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_EQ(f.model.ActiveSystem, nullptr);
  EXPECT_TRUE(f.roms.RomList.empty());
  EXPECT_EQ(f.dialogs.messages,
            std::vector<std::string>{"Error: ROM file is empty: " + (dir / "empty.bin").string()});
  // Each menu row must be available exactly when its table row has a make function.
  for (const BoardRow* row : rom_menu_rows())
    EXPECT_EQ(f.starter->Available(*row), row->make != nullptr)
        << row->rom_menu << ": only a built board";
}

TEST(BoardStart, BoardThatEndsOnItsOwnRunsNoAction) {
  Fixture f;
  // Set after the fixture is built, because its constructor clears the flag.
  FakeBoard::fail_roms = true;
  f.files.chosen = {"/r/a.bin"};
  f.starter->LoadRomClick(command(kSystemMPU4));
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
  // The log would hold "write game", "clear layout" or "open dialog" if the end of the board had
  // been taken for a requested stop.
  EXPECT_TRUE(f.log.empty()) << "the pending quit must not run";
}

// Checks the calls that go to the dot-matrix board before it exists, while it runs and after it
// has stopped.
TEST(BoardStart, DotmatrixBridgeFollowsItsBoard) {
  Fixture f;
  EXPECT_EQ(f.starter->DotmatrixReady(), 0) << "no dot-matrix board";
  // With no board there is nobody to receive these; both calls must simply return.
  f.starter->SendDotmatrixData(1);
  f.starter->ResetDotmatrix();

  // A main type is set first, so the test can show that starting the dot-matrix board does not
  // replace it.
  f.model.MachineType = kSystemSCORPION2;
  f.files.chosen = {"/r/dm.bin"};
  f.starter->LoadRomClick(command(kSystemDotmatrix));
  auto* dm = dynamic_cast<DotBoard*>(f.model.ActiveDotmatrix);
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(f.model.MachineType, kSystemSCORPION2) << "the main board's type stays";
  EXPECT_EQ(f.roms.DotRomList, (std::vector<std::string>{"/r/dm.bin"}));
  EXPECT_TRUE(f.rates.empty());
  f.starter->SendDotmatrixData(0x42);
  f.starter->ResetDotmatrix();
  EXPECT_EQ(dm->bytes, (std::vector<uint8_t>{0x42}));
  EXPECT_EQ(dm->resets, 1);
  // Readiness is the reverse of the status bit: status 0 gives 0x40, and with bit 0x08 set the
  // answer is 0.
  EXPECT_EQ(f.starter->DotmatrixReady(), 0x40);
  dm->status = 0x08;
  EXPECT_EQ(f.starter->DotmatrixReady(), 0);

  f.starter->LoadRomClick(command(kSystemDotmatrix));
  EXPECT_EQ(f.dialogs.messages.size(), 1u);

  // No main board runs here, so this also shows that a stop reaches a dot-matrix board running
  // alone.
  f.model.StopMachine(kActionNewLayout);
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveDotmatrix == nullptr; }));
  EXPECT_EQ(f.starter->DotmatrixReady(), 0);
}

// The board writes its memory as it ends; a write that fails is told before the pending action
// (here the quit) goes on, and the file that was there is left whole.
TEST(BoardStart, AnNvramThatCannotBeWrittenIsToldBeforeTheQuit) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    // Runs after the board has been adopted and before it is stopped, so only the write at the end
    // meets the damage.
    std::function<void(const fs::path& game_dir)> spoil;
  };
  const Case cases[] = {
      {"a folder where the NV-RAM goes",
       [](const fs::path& d) {
         // A folder cannot be replaced by a file, and the file inside keeps it from being removed
         // as an empty folder. Its byte 7 shows afterwards that nothing was touched.
         fs::remove(d / "g.ram");
         fs::create_directory(d / "g.ram");
         testing_support::write_bytes(d / "g.ram" / "inside", {7});
       }},
      {"the game folder moved away",
       [](const fs::path& d) { fs::rename(d, d.parent_path() / "moved"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    // One level below the temporary folder, so the second case can rename it to a sibling that is
    // still cleaned up with `dir`.
    const fs::path game_dir = dir / "game";
    fs::create_directory(game_dir);
    testing_support::write_bytes(game_dir / "g.ram", {9, 9});
    Fixture f;
    // Holds the number of boxes shown at the moment the shutdown hook runs. 1 proves the failure
    // was told first; 0 would mean the program went before the user heard of it.
    std::size_t told_at_quit = 0;
    f.model.hooks.shutdown = [&] { told_at_quit = f.dialogs.messages.size(); };
    // Adopted with a game file name, unlike a ROM start, so the NV-RAM belongs to g.gam and goes
    // to g.ram.
    f.starter->Adopt(make_board<FakeBoard>(f.host, "g.gam", game_dir.string(), {}), false);
    c.spoil(game_dir);
    f.model.StopMachine(kActionQuit);
    ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    const std::string& m = f.dialogs.messages[0];
    // rfind with position 0 tests for a prefix. The system's reason follows it and is left out of
    // the comparison because its wording varies with the case.
    EXPECT_EQ(m.rfind("Error: cannot write " + (game_dir / "g.ram").string() + ": ", 0), 0u) << m;
    // The user must be told the name of the real file, not of a temporary one.
    EXPECT_EQ(m.find(".tmp"), std::string::npos) << m;
    EXPECT_EQ(told_at_quit, 1u) << "told before the program went";
    // The folder "moved" exists only in the second case, so this picks the check that fits the
    // damage done.
    if (fs::exists(dir / "moved"))
      EXPECT_EQ(testing_support::read_bytes(dir / "moved" / "g.ram"), (std::vector<uint8_t>{9, 9}));
    else
      EXPECT_EQ(testing_support::read_bytes(game_dir / "g.ram" / "inside"),
                std::vector<uint8_t>{7});
  }
}

// Every stop ends the board, which writes its NV-RAM, before the game file is written: the
// write may stand on a box (the file changed by another program) that nobody answers at a
// log-out. The board's end notice, which runs the action, waits for the box.
TEST(BoardStart, AStopEndsTheBoardBeforeTheGameFileAndItsBox) {
  namespace fs = std::filesystem;
  // `action` lists what the hooks log after the box is answered. For the window's close, FormClose
  // must return false: the window may not go yet, and the shutdown hook follows once the board has
  // ended.
  struct Case {
    const char* name;
    std::function<void(MainModel&)> stop;
    std::vector<std::string> action;
  } cases[] = {
      {"File > Load Game",
       [](MainModel& m) { m.StopMachine(kActionLoadGame); },
       {"clear layout", "open dialog"}},
      {"the window's close", [](MainModel& m) { EXPECT_FALSE(m.FormClose()); }, {"shutdown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.model.hooks.shutdown = [&f] { f.log.push_back("shutdown"); };
    const fs::path ram = f.game_dir / "g.ram";
    f.starter->Adopt(make_board<FakeBoard>(f.host, "g.gam", f.game_dir.path().string(), {}), false);
    TSystem* board = f.model.ActiveSystem;
    ASSERT_NE(board, nullptr);
    // Replaces the fixture's hook. The state of the board and the file are put into the log text
    // before any event is pumped, so they show the moment the write began.
    f.model.hooks.write_game_file = [&] {
      f.log.push_back(std::string("write game: ") +
                      (board->Finished() ? "board ended" : "running") +
                      (fs::exists(ram) ? ", NV-RAM written" : ""));
      // The box's own loop, answered a while later.
      for (int i = 0; i < 20; ++i) {
        // Pumps for about 20 ms as an open box would. If the board's end notice were not held
        // back, the action would appear in the log before "box answered".
        f.ui.process_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      f.log.push_back("box answered");
    };
    c.stop(f.model);
    ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
    std::vector<std::string> expected = {"write game: board ended, NV-RAM written", "box answered"};
    expected.insert(expected.end(), c.action.begin(), c.action.end());
    EXPECT_EQ(f.log, expected);
  }
}

using layout_fakes::SoundingBridge;

// An MPU4 holds BUSY while its speech phrase plays and waits to be told the phrase ended; the
// engine tells whichever board the starter runs, and nobody once that board is gone.
TEST(BoardStart, TheRunningBoardIsToldWhenItsPhraseEnds) {
  using namespace std::chrono_literals;
  reset_settings();
  testing_support::TempDir dir;
  // The ROM is copied so that the board's game folder is the temporary one and its NV-RAM does not
  // land in the source tree.
  testing_support::write_bytes(
      dir / "fixture.bin", testing_support::read_bytes(std::string(TAVO_SOURCE_DIR) +
                                                       "/tests/boards/fixtures/mpu4_fixture.bin"));
  testing_support::write_bytes(dir / "sound.bin", mpu4_speech::one_phrase_rom());

  // Separate from the fixture's queue, so the test decides when the engine's notices are
  // delivered, independently of the board's.
  QueueExecutor sound_ui;
  auto backend = std::make_unique<NullSoundBackend>(64000);
  // The engine takes ownership of the backend; this pointer is kept because the test moves sound
  // time forward by hand through it.
  NullSoundBackend* out = backend.get();
  Sample engine(sound_ui);
  ASSERT_TRUE(engine.init_sound(std::move(backend), 64000));
  SampleEngine = &engine;
  // Runs on an early return from a failed ASSERT too. It is declared after the engine and before
  // the fixture, so the starter is destroyed first and the global pointer is cleared while the
  // engine still exists.
  struct Restore {
    Sample& engine;
    ~Restore() {
      engine.set_board(nullptr);
      SampleEngine = nullptr;
      reset_settings();
    }
  } restore{engine};
  sound_bridge::LoadSampleRoms({(dir / "sound.bin").string()});
  ASSERT_NE(engine.sample_length(1), 0);

  Fixture f;
  LayoutTables layout;
  SoundingBridge bridge;
  f.host.layout = &layout;
  f.host.main = &bridge;
  f.starter->Adopt(std::make_unique<TMPU4>(f.host, "game.gam", dir.path().string(),
                                           std::vector<std::string>{"fixture.bin"}, false),
                   false);
  auto* board = static_cast<TMPU4*>(f.model.ActiveSystem);
  ASSERT_NE(board, nullptr);
  // Reads the port while the board is parked, so the read does not race with the board's own
  // thread.
  auto speech_inputs = [&] {
    uint8_t bits = 0;
    EXPECT_TRUE(board->WithBoardParked([&] { bits = board->board.speech.port_b_inputs(); },
                                       run_states::kRun, testing_support::kParkLimit));
    return bits;
  };

  constexpr uint8_t kBusy = 0x40;  // low while a phrase plays
  ASSERT_TRUE(board->WithBoardParked(
      [&] {
        mpu4_speech::open_port(board->board);
        board->board.write(0x0882, 0x03);  // start and channel lines high
      },
      run_states::kRun, testing_support::kParkLimit));
  // The predicate never holds, so this just pumps the queue for 50 ms and gives the board time to
  // settle.
  f.ui.wait_until([] { return false; }, 50ms);
  ASSERT_EQ(speech_inputs() & kBusy, kBusy) << "idle before the phrase";

  ASSERT_TRUE(board->WithBoardParked(
      [&] {
        MPU4& m = board->board;
        m.write(0x0880, 0x01);  // phrase 1
        // Against the idle value 0x03, bit 0 drops and comes back with the next write, which makes
        // the pulse; bit 1 stays high.
        m.write(0x0882, 0x02);  // a start pulse on channel 0
        m.write(0x0882, 0x03);
      },
      run_states::kRun, testing_support::kParkLimit));
  ASSERT_NE(std::find(bridge.samples.begin(), bridge.samples.end(), std::make_pair(1, 0)),
            bridge.samples.end())
      << "phrase 1 started on channel 0";
  EXPECT_TRUE(engine.is_playing(1));
  // The board shows it once it has run the steps that see the start: on a loaded machine that
  // may take a while. The sound stands still meanwhile, so the phrase cannot end first.
  bool busy = false;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       !busy && std::chrono::steady_clock::now() < until;) {
    f.ui.wait_until([] { return false; }, 5ms);
    sound_ui.process_events();
    // BUSY is active low: a cleared bit means the phrase is playing.
    busy = (speech_inputs() & kBusy) == 0;
  }
  EXPECT_TRUE(busy) << "BUSY while the phrase plays";

  bool idle = false;
  // Bounded by time, not by rounds: on a loaded machine the board may take a while to run the
  // steps that hear the notice.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!idle && std::chrono::steady_clock::now() < deadline) {
    out->advance(256);  // 4 ms of sound
    sound_ui.wait_for_work(2ms);
    sound_ui.process_events();  // the engine's end notice, on this thread
    // Rounds are short while the sound plays. After it has ended, 20 ms give the board time to run
    // the steps that see the notice.
    f.ui.wait_until([] { return false; }, engine.is_playing(1) ? 2ms : 20ms);
    idle = (speech_inputs() & kBusy) != 0;
  }
  EXPECT_FALSE(engine.is_playing(1));
  EXPECT_TRUE(idle) << "the board heard of the phrase's end and let BUSY go";

  f.model.StopMachine(kActionNewLayout);
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
  // Stopping every channel tells the engine's board at once: the freed one must not be it.
  engine.start_sample(0, 0);
}

}  // namespace
