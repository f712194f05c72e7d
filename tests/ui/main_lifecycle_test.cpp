// ctest-labels: ui
// ctest-no-gui
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "machine/tsystem.h"
#include "model/main_model.h"
#include "stub_board.h"

namespace {

// Answers questions from a script and records what was asked, so no real dialog opens. Questions
// and messages share one list, which means an unexpected message also breaks a comparison of
// asked.
struct FakeDialogs : UiDialogs {
  std::deque<Answer> answers;
  std::vector<std::string> asked;
  Answer Question(const std::string& text, const std::string& caption, bool) override {
    asked.push_back(caption + ": " + text);
    // With the script used up the answer is kOk, so a test that does not care about a confirmation
    // gets past it.
    Answer a = answers.empty() ? Answer::kOk : answers.front();
    if (!answers.empty()) answers.pop_front();
    return a;
  }
  void Message(const std::string& text, const std::string& caption) override {
    asked.push_back(caption + ": " + text);
  }
};

// A board for the model to stop. Terminated() shows that the stop was requested; the tests then
// play the end of the board themselves by calling MachineTerminated.
class IdleBoard final : public testing_support::StubBoard {
 public:
  explicit IdleBoard(BoardHost& h) : StubBoard(h, "g.gam", "/tmp", {}) {}
};

// The model with its hooks replaced by entries in one log, so the order of calls across different
// hooks can be compared as a single list. The hooks capture this, so a Fixture must not be copied
// or moved once built.
struct Fixture {
  FakeDialogs dialogs;
  MainModel model{dialogs};
  std::vector<std::string> log;
  InlineExecutor ui;
  BoardHost host;
  Fixture() {
    host.ui = &ui;
    // Returns a hook that appends its fixed text. It stores the bare pointer, so pass string
    // literals, which live as long as the program.
    auto rec = [this](const char* what) { return [this, what] { log.push_back(what); }; };
    model.hooks.stop_sample_channels = rec("stop channels");
    model.hooks.write_game_file = rec("write game");
    model.hooks.write_layout_file = [this](bool) { log.push_back("write layout"); };
    model.hooks.clear_layout = rec("clear layout");
    model.hooks.open_game_dialog = rec("open dialog");
    model.hooks.read_manager_game = rec("read manager game");
    model.hooks.read_history_game = rec("read history game");
    model.hooks.hide_game_manager = rec("hide manager");
    model.hooks.shutdown = rec("shutdown");
    model.hooks.sound_rom_loaded = [] { return true; };
  }
};

// Stopping has two phases. StopMachine silences the sound, saves the game and asks the board to
// end; the action itself waits until MachineTerminated reports that end. The log is cleared in
// between so each phase is checked alone.
TEST(MainLifecycle, PendingActionsInOrder) {
  struct Case {
    uint8_t action;
    std::vector<std::string> after_end;
  };
  const Case cases[] = {
      {kActionQuit, {"shutdown"}},
      {kActionNewLayout, {"clear layout"}},
      {kActionLoadGame, {"clear layout", "open dialog"}},
      {kActionManagerGame, {"clear layout", "hide manager", "read manager game"}},
      {kActionHistoryGame, {"clear layout", "read history game"}},
      {1, {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Built from the fixture's host, so it must come after f; being declared later, it is also
    // destroyed first.
    IdleBoard board(f.host);
    f.model.ActiveSystem = &board;
    f.model.BrowseDir = "/games";
    f.model.StopMachine(c.action);
    EXPECT_EQ(f.log, (std::vector<std::string>{"stop channels", "write game"}))
        << "action " << int(c.action);
    EXPECT_TRUE(board.Terminated());
    f.log.clear();
    f.model.MachineTerminated();
    EXPECT_EQ(f.log, c.after_end) << "action " << int(c.action);
    // The board lives on this test's stack; the model just lets go of its pointer.
    EXPECT_EQ(f.model.ActiveSystem, nullptr);
    EXPECT_EQ(f.model.GameDir, "/games");
  }
}

// With no board there is nothing to save or wait for: "write game" is missing, and the action runs
// inside StopMachine without a call to MachineTerminated.
TEST(MainLifecycle, WithoutABoardTheActionRunsAtOnce) {
  Fixture f;
  f.model.StopMachine(kActionNewLayout);
  EXPECT_EQ(f.log, (std::vector<std::string>{"stop channels", "clear layout"}));
}

TEST(MainLifecycle, LoadGameAsksWhileABoardRuns) {
  Fixture f;
  IdleBoard board(f.host);
  f.model.ActiveSystem = &board;
  f.dialogs.answers = {Answer::kCancel};
  f.model.LoadGameClick();
  EXPECT_EQ(f.dialogs.asked, (std::vector<std::string>{"Confirm: Are you sure ?"}));
  EXPECT_FALSE(board.Terminated()) << "Cancel keeps the game running";
  f.dialogs.answers = {Answer::kOk};
  f.model.LoadGameClick();
  EXPECT_TRUE(board.Terminated());
  // The action is still pending because the test has not reported the end of the board.
  EXPECT_EQ(f.model.PendingAction, kActionLoadGame);
}

TEST(MainLifecycle, EditedLayoutIsOfferedForSavingOnExit) {
  for (Answer a : {Answer::kYes, Answer::kNo}) {
    Fixture f;
    std::string caption;
    f.model.hooks.set_caption = [&](const std::string& c) { caption = c; };
    f.model.GameName = "Demo";
    f.model.SetEdited();
    EXPECT_EQ(caption, "Demo [edited]");
    f.dialogs.answers = {a};
    f.model.Exit1Click();
    EXPECT_EQ(f.dialogs.asked,
              (std::vector<std::string>{"Confirm: Layout has changed, Save before exit ?"}));
    std::vector<std::string> expect = {"stop channels", "shutdown"};
    // Saving comes before everything else, since the shutdown follows in the same call. With kNo
    // the list stays as it is.
    if (a == Answer::kYes) expect.insert(expect.begin(), "write layout");
    EXPECT_EQ(f.log, expect) << "either answer quits";
  }
}

// An edit reported during a load is dropped, not postponed: after the load ends the flag is still
// clear until SetEdited is called again.
TEST(MainLifecycle, EditsWhileLoadingDoNotFlagTheLayout) {
  Fixture f;
  bool loading = true;
  f.model.hooks.file_loading = [&] { return loading; };
  f.model.SetEdited();
  EXPECT_FALSE(f.model.LayoutEdited);
  loading = false;
  f.model.SetEdited();
  EXPECT_TRUE(f.model.LayoutEdited);
  f.model.ClearEdited();
  EXPECT_TRUE(f.model.CaptionSuffix.empty());
}

TEST(MainLifecycle, ClosingWithARunningBoardWaitsForItsEnd) {
  Fixture f;
  IdleBoard board(f.host);
  f.model.ActiveSystem = &board;
  // False tells the window to stay open. The close is finished later, when the board has ended and
  // "shutdown" is logged.
  EXPECT_FALSE(f.model.FormClose());
  EXPECT_TRUE(board.Terminated());
  EXPECT_EQ(f.log, (std::vector<std::string>{"write game"}));
  f.model.MachineTerminated();
  EXPECT_EQ(f.log.back(), "shutdown");
}

}  // namespace

namespace {

// Commands given while a game loads wait for it, run in their order, and each waits for the
// stop and the load the one before began.
TEST(MainLifecycle, CommandsDuringALoadRunAfterItInTurn) {
  Fixture f;
  IdleBoard board(f.host);
  // Replaces the plain log hook with one that leaves a load open, as the load outlasts the call.
  // The test closes it with EndLoad further down.
  f.model.hooks.read_history_game = [&] {
    f.log.push_back("read history game");
    f.model.BeginLoad();  // the history game loads while the event loop runs
  };
  f.model.BeginLoad();
  f.model.LoadHistory(3);
  f.model.NewLayoutClick();
  EXPECT_TRUE(f.log.empty()) << "nothing runs before the game stands";

  f.model.ActiveSystem = &board;  // the game stood and started its board
  // Ending the load releases the first waiting command, the history game. It finds a running
  // board, so it gets no further than asking it to stop, and the new layout stays queued behind
  // it.
  f.model.EndLoad();
  EXPECT_EQ(f.model.HistoryIndex, 3);
  EXPECT_EQ(f.log, (std::vector<std::string>{"stop channels", "write game"}));
  EXPECT_TRUE(board.Terminated());
  EXPECT_TRUE(f.model.Loading()) << "the new layout waits for the board to end";

  f.log.clear();
  f.model.MachineTerminated();
  EXPECT_EQ(f.log, (std::vector<std::string>{"clear layout", "read history game"}));
  EXPECT_TRUE(f.model.Loading()) << "and then for the history game";

  f.log.clear();
  f.model.EndLoad();
  // The board is gone by now, so this stop has no game to write and the layout is cleared at once.
  EXPECT_EQ(f.log, (std::vector<std::string>{"stop channels", "clear layout"}));
  EXPECT_FALSE(f.model.Loading());
}

// A quit ends the load under way at its next step: what waited for the load is dropped, one
// quit runs once the load has ended, and a board already stopping ends the program.
TEST(MainLifecycle, AQuitDuringALoadEndsItAndDropsWhatWaited) {
  struct Case {
    const char* name;
    std::function<void(MainModel&)> quit;
  };
  const Case cases[] = {
      {"File > Exit", [](MainModel& m) { m.Exit1Click(); }},
      {"the close button", [](MainModel& m) { EXPECT_FALSE(m.FormClose()) << "the window stays"; }},
      {"a signal", [](MainModel& m) { m.QuitNow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    int cancels = 0;
    f.model.hooks.cancel_loads = [&] { ++cancels; };
    f.model.BeginLoad();
    f.model.LoadHistory(3);
    c.quit(f.model);
    // The repeat must be absorbed: one cancel and one shutdown are expected however often the user
    // asks.
    c.quit(f.model);
    EXPECT_EQ(cancels, 1) << "the load is told once";
    EXPECT_TRUE(f.model.Cancelling());
    EXPECT_TRUE(f.log.empty()) << "nothing runs before the load has ended";
    f.model.EndLoad();
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.back(), "shutdown");
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "shutdown"), 1);
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "clear layout"), 0)
        << "the history game never loads";
    // The flag has to drop with the load it belonged to, or a later load would be cancelled from
    // its start.
    EXPECT_FALSE(f.model.Cancelling()) << "the next load runs whole";
  }

  Fixture f;
  IdleBoard board(f.host);
  f.model.ActiveSystem = &board;
  // No answer is scripted, so the confirmation gets the default kOk and the board is asked to
  // stop, with the load of a game pending.
  f.model.LoadGameClick();
  ASSERT_TRUE(f.model.Loading()) << "the board has yet to end";
  f.model.QuitNow();
  // Removes the entries of the stop, leaving just what the end of the board triggers. The quit has
  // replaced the pending load, so not even "clear layout" may appear.
  f.log.clear();
  f.model.MachineTerminated();
  EXPECT_EQ(f.log, (std::vector<std::string>{"shutdown"})) << "no game dialog opens";
}

}  // namespace
