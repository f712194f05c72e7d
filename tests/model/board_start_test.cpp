// ctest-labels: ui ui
#include "model/board_start.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <thread>

#include "boards/board_table.h"
#include "formats/game_file.h"
#include "machine/tsystem.h"
#include "model/main_model.h"
#include "stub_board.h"
#include "test_support.h"

namespace {

struct FakeDialogs : UiDialogs {
  std::vector<std::string> messages;
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
};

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
  static inline FakeBoard* last = nullptr;
  static inline bool fail_roms = false;
  FakeBoard(BoardHost& h, std::string game, std::string dir, std::vector<std::string> roms)
      : StubBoard(h, std::move(game), std::move(dir), std::move(roms)) {
    last = this;
  }
  ~FakeBoard() override {
    Shutdown();
    if (last == this) last = nullptr;
  }
  void LoadRoms() override {
    if (fail_roms) throw std::runtime_error("ROM file not found");
  }
  void RunLoop() override {
    while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void SaveNvram() override {
    const uint8_t nv[4] = {1, 2, 3, 4};
    SaveNvramFile(nv, sizeof nv);
  }
};

struct FakeDotmatrix : DotmatrixLink {
  std::vector<uint8_t> bytes;
  uint32_t status = 0;
  int resets = 0;
  void PushCommandByte(uint8_t b) override { bytes.push_back(b); }
  uint32_t StatusWord() const override { return status; }
  void ResetBoard() override { ++resets; }
};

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

struct Fixture {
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
    starter = std::make_unique<BoardStarter>(model, dialogs, files, host, roms);
    starter->makers[kSystemMPU4] = make_board<FakeBoard>;
    starter->makers[kSystemIMPACT] = make_board<FakeBoard>;
    starter->makers[kSystemDotmatrix] = make_board<DotBoard>;
    starter->set_sound_rate = [this](int r) { rates.push_back(r); };
    model.hooks.clear_layout = [this] { log.push_back("clear layout"); };
    model.hooks.open_game_dialog = [this] { log.push_back("open dialog"); };
    model.hooks.write_game_file = [this] { log.push_back("write game " + model.GameFileName); };
    FakeBoard::fail_roms = false;
  }
  bool wait(FunctionRef<bool()> pred) { return ui.wait_until(pred, std::chrono::seconds(5)); }
};

TEST(BoardStart, RomCommandStartsTheBoardWithSortedRoms) {
  testing_support::TempDir dir;
  Fixture f;
  f.model.GameFileName = "Old.gam";
  f.model.GameDir = dir.path().string();
  f.model.BrowseDir = dir.path().string();
  f.roms.RomList = {"/r/middle.bin"};  // what the last reset left
  f.files.chosen = {"/r/b.BIN", "/r/A.hex"};
  f.starter->LoadRomClick(command(kSystemMPU4));

  EXPECT_EQ(f.files.filter, "MPU4 ROM images (*.hex *.bin)|*.hex;*.bin| Any file (*.*) | *.*");
  EXPECT_EQ(f.files.ext, "hex");
  EXPECT_EQ(f.roms.RomList, (std::vector<std::string>{"/r/A.hex", "/r/b.BIN", "/r/middle.bin"}));
  EXPECT_EQ(f.roms.LastRomName, "b.BIN");
  EXPECT_EQ(f.model.MachineType, kSystemMPU4);
  EXPECT_EQ(f.rates, (std::vector<int>{16000}));
  ASSERT_NE(FakeBoard::last, nullptr);
  EXPECT_EQ(f.model.ActiveSystem, FakeBoard::last);
  EXPECT_EQ(FakeBoard::last->rom_list, f.roms.RomList);
  EXPECT_EQ(FakeBoard::last->game_file, "") << "not tied to the game loaded before";

  f.files.opened = 0;
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_EQ(f.dialogs.messages,
            (std::vector<std::string>{"Error: Cannot load ROM while game is running"}));
  EXPECT_EQ(f.files.opened, 0);

  // Stopping it writes nothing over the old game, and its NV-RAM is not the old game's.
  testing_support::write_bytes(dir / "Old.ram", {9});
  f.model.StopMachine(kActionLoadGame);
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
  EXPECT_EQ(f.log, (std::vector<std::string>{"write game ", "clear layout", "open dialog"}));
  EXPECT_EQ(testing_support::read_bytes(dir / "Old.ram"), (std::vector<uint8_t>{9}));
  EXPECT_EQ(FakeBoard::last, nullptr) << "the ended board was freed";
}

TEST(BoardStart, CancelledDialogOddPairsAndEmptyRomsStartNothing) {
  Fixture f;
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_EQ(f.model.ActiveSystem, nullptr);
  f.files.chosen = {"/r/1.bin", "/r/2.bin", "/r/3.bin"};
  f.starter->LoadRomClick(command(kSystemIMPACT));
  EXPECT_EQ(f.model.ActiveSystem, nullptr);
  EXPECT_TRUE(f.roms.RomList.empty());
  EXPECT_TRUE(f.dialogs.messages.empty());
  testing_support::TempDir dir;
  testing_support::write_bytes(dir / "empty.bin", {});
  f.files.chosen = {(dir / "empty.bin").string()};
  f.starter->LoadRomClick(command(kSystemMPU4));
  EXPECT_EQ(f.model.ActiveSystem, nullptr);
  EXPECT_TRUE(f.roms.RomList.empty());
  EXPECT_EQ(f.dialogs.messages,
            std::vector<std::string>{"Error: ROM file is empty: " + (dir / "empty.bin").string()});
  for (const BoardRow* row : rom_menu_rows())
    EXPECT_EQ(f.starter->Available(*row), row->make != nullptr)
        << row->rom_menu << ": only a built board";
}

TEST(BoardStart, BoardThatEndsOnItsOwnRunsNoAction) {
  Fixture f;
  FakeBoard::fail_roms = true;
  f.files.chosen = {"/r/a.bin"};
  f.starter->LoadRomClick(command(kSystemMPU4));
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveSystem == nullptr; }));
  EXPECT_TRUE(f.log.empty()) << "the pending quit must not run";
}

TEST(BoardStart, DotmatrixBridgeFollowsItsBoard) {
  Fixture f;
  EXPECT_EQ(f.starter->DotmatrixReady(), 0) << "no dot-matrix board";
  f.starter->SendDotmatrixData(1);
  f.starter->ResetDotmatrix();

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
  EXPECT_EQ(f.starter->DotmatrixReady(), 0x40);
  dm->status = 0x08;
  EXPECT_EQ(f.starter->DotmatrixReady(), 0);

  f.starter->LoadRomClick(command(kSystemDotmatrix));
  EXPECT_EQ(f.dialogs.messages.size(), 1u);

  f.model.StopMachine(kActionNewLayout);
  ASSERT_TRUE(f.wait([&] { return f.model.ActiveDotmatrix == nullptr; }));
  EXPECT_EQ(f.starter->DotmatrixReady(), 0);
}

}  // namespace
