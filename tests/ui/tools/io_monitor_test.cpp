// ctest-labels: tools
// The IO monitor: which shapes each row of a board's table sets, the switch rows a strobe shows,
// the rows each tab shows, and the feed from the board's table that closing the window stops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTabBar>
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/settings.h"
#include "machine/tsystem.h"
#include "platform/ui_executor.h"
#include "stub_board.h"
#include "ui/tools/io_monitor_model.h"
#include "ui/tools/tiomonitor.h"

namespace {

// Shape 0 comes first in the text, the reverse of a written binary number: 0x01 over eight shapes
// gives "10000000" and 0x80 gives "00000001".
template <std::size_t N>
std::string bits(const std::array<bool, N>& a) {
  std::string s;
  for (bool b : a) s += b ? '1' : '0';
  return s;
}

// One reader per row, each giving what the test puts there.
IoTable table_of(const std::vector<std::pair<IoRow, IoReading>>& readings) {
  // Each closure owns a copy of its reading, so the table stays valid after the argument, often a
  // temporary, is gone.
  IoTable t;
  for (const auto& r : readings) t.push_back({r.first, [reading = r.second] { return reading; }});
  return t;
}

// Packs byte 0 lowest: {0x01, 0x80, 0x0F, 0xF0} becomes 0xF00F8001. The cast on the top byte keeps
// the shift unsigned; as an int, a value of 0x80 or more would reach the sign bit.
uint32_t matrix_bits(const std::array<uint8_t, 4>& m) {
  return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24;
}

// The window's tab of that caption, or -1.
int tab_named(const std::string& caption) {
  // Looks the index up by caption, so the tests don't depend on fixed tab numbers.
  const std::vector<const char*> names = io_tab_names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (caption == names[i]) return static_cast<int>(i);
  return -1;
}

TEST(IoMonitorModel, TheStrobeRowLightsOneSelectAndShowsASwitchByte) {
  // Each byte has its own pattern, so the text shows which byte was taken and where it went: bytes
  // 0 and 1 fill the halves of the first group, bytes 2 and 3 those of the second.
  const std::array<uint8_t, 4> matrix = {0x01, 0x80, 0x0F, 0xF0};
  struct Case {
    int strobe;
    const char* selects;
    const char *first_group, *second_group;  // switch rows after the strobe, from blank
  };
  const Case cases[] = {
      {0, "1000000000000000", "1000000000000000", "0000000000000000"},
      {1, "0100000000000000", "0000000000000001", "0000000000000000"},
      {2, "0010000000000000", "0000000000000000", "1111000000000000"},
      {3, "0001000000000000", "0000000000000000", "0000000000001111"},
      {4, "0000100000000000", "1000000000000000", "0000000000000000"},  // byte 0 again
      {5, "0000010000000000", "0000000000000001", "0000000000000000"},  // byte 1 again
      {6, "0000001000000000", "0000000000000000", "0000000000000000"},  // select only
      {7, "0000000100000000", "0000000000000000", "0000000000000000"},
      {15, "0000000000000001", "0000000000000000", "0000000000000000"},
  };
  const auto strobe = [&](int n, const std::array<uint8_t, 4>& switches) {
    return table_of({{IoRow::kStrobe, {static_cast<uint32_t>(n)}},
                     {IoRow::kSwitches, {matrix_bits(switches)}}});
  };
  for (const Case& c : cases) {
    // A new model for each strobe, because a strobe leaves the other switch shapes alone and an
    // earlier case would show through.
    IoMonitorModel m;
    m.Read(strobe(c.strobe, matrix));
    EXPECT_EQ(bits(m.shapes().lamp_selects), c.selects) << "strobe " << c.strobe;
    EXPECT_EQ(bits(m.shapes().switches[0]), c.first_group) << "strobe " << c.strobe;
    EXPECT_EQ(bits(m.shapes().switches[1]), c.second_group) << "strobe " << c.strobe;
  }

  IoMonitorModel m;
  // One model over two reads: strobe 0 shows byte 0, then strobe 6 comes with every switch closed.
  // The rows must keep the old byte, not take 0xFF and not go blank.
  m.Read(strobe(0, matrix));
  m.Read(strobe(6, {0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(bits(m.shapes().switches[0]), "1000000000000000") << "6 leaves the rows as they were";
  const IoShapes before = m.shapes();
  const uint32_t generation = m.generation();
  // The helper casts to uint32_t, so -1 arrives as 0xFFFFFFFF and has to be caught as too large.
  // 16 is the first value past the last select.
  for (int past : {16, 17, -1, 1000}) m.Read(strobe(past, {0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(m.shapes(), before) << "strobes past the sixteen selects are ignored";
  EXPECT_EQ(m.generation(), generation);
}

TEST(IoMonitorModel, EachRowTakesItsOwnBits) {
  IoMonitorModel m;
  // The triac word 0xFC01 has bits 10-15 set, which have no shape; only bit 0 may light. The
  // positions all differ, which shows that reel row 2 fills Pos1 and Pos2, row 1 Pos3 and Pos4,
  // and row 3 Pos5 and Pos6.
  m.Read(table_of({{IoRow::kTriacs, {0xFC01}},
                   {IoRow::kMeters, {0x81}},
                   {IoRow::kReelRow1, {0x03, {12, 34}}},
                   {IoRow::kReelRow2, {0x30, {56, 78}}},
                   {IoRow::kReelRow3, {0xC0, {90, 91}}},
                   {IoRow::kLampDrives, {0x8001}},
                   {IoRow::kSegments, {0x7F}},
                   {IoRow::kAuxRow1, {0x01}},
                   {IoRow::kAuxRow2, {0x02}},
                   {IoRow::kAuxRow3, {0x80}}}));
  const IoShapes& s = m.shapes();
  EXPECT_EQ(bits(s.triacs), "1000000000") << "bits 0-9 only";
  EXPECT_EQ(bits(s.meters), "10000001");
  EXPECT_EQ(bits(s.reels[0]), "11000000");
  EXPECT_EQ(bits(s.reels[1]), "00001100");
  EXPECT_EQ(bits(s.reels[2]), "00000011");
  EXPECT_EQ(s.positions, (std::array<int, 6>{56, 78, 12, 34, 90, 91})) << "Pos1-Pos6";
  EXPECT_EQ(bits(s.lamp_drives), "1000000000000001");
  EXPECT_EQ(bits(s.segments), "11111110");
  EXPECT_EQ(bits(s.aux[0]), "10000000");
  EXPECT_EQ(bits(s.aux[1]), "01000000");
  EXPECT_EQ(bits(s.aux[2]), "00000001");
}

TEST(IoMonitorModel, TabsAndWhatTheyShow) {
  // In the bar's order; a tab without rows of its own changes nothing.
  struct Case {
    const char* tab;
    // Empty for a tab that leaves the rows as the previous tab had them.
    std::optional<IoVisibility> shown;
  };
  const Case cases[] = {
      {"MPU3", IoVisibility{.third_reel_row = false, .meters78 = true, .triacs910 = true}},
      {"MPU4", IoVisibility{.third_reel_row = false, .meters78 = true, .triacs910 = false}},
      {"MPU5", IoVisibility{.third_reel_row = true, .meters78 = true, .triacs910 = false}},
      {"IMPACT", IoVisibility{.third_reel_row = true, .meters78 = false, .triacs910 = false}},
      {"M1A", std::nullopt},
  };
  // Checks the other direction from the loop below: a tab added to the bar without a case fails
  // here.
  for (const char* name : io_tab_names()) {
    const bool known = std::any_of(std::begin(cases), std::end(cases),
                                   [&](const Case& c) { return std::string(name) == c.tab; });
    EXPECT_TRUE(known) << "no case for tab " << name;
  }
  const IoVisibility all{}, none{false, false, false};
  int before = -1;
  for (const Case& c : cases) {
    const int tab = tab_named(c.tab);
    ASSERT_NE(tab, -1) << "no tab " << c.tab << " of its case";
    // Indexes must rise from case to case, which pins the order of the tabs.
    EXPECT_GT(tab, before) << c.tab << " out of its place";
    before = tab;
    // Run from two starting states: a tab with rows of its own gives the same result from both,
    // while M1A hands back the one it was given.
    EXPECT_EQ(SelectChange(tab, all), c.shown.value_or(all)) << c.tab;
    EXPECT_EQ(SelectChange(tab, none), c.shown.value_or(none)) << c.tab;
  }

  struct Board {
    int type;
    const char* tab;
  };
  // The board type and the tab's caption don't always match: an M1A board opens on the MPU5 tab,
  // and SCORPION2 and no board at all open on MPU3.
  const Board boards[] = {{kSystemMPU4, "MPU4"}, {kSystemMPU5, "MPU5"},
                          {kSystemM1A, "MPU5"},  {kSystemIMPACT, "IMPACT"},
                          {kSystemMPU3, "MPU3"}, {kSystemSCORPION2, "MPU3"},
                          {kSystemNone, "MPU3"}};
  for (const Board& b : boards) EXPECT_EQ(TabForBoard(b.type), tab_named(b.tab)) << b.type;
}

// A board whose IO table reads what the test sets; it never runs, so it reads as parked.
class TableBoard final : public testing_support::StubBoard {
 public:
  explicit TableBoard(BoardHost& host) : StubBoard(host, "game.gam", "", {}) {}
  uint8_t meters = 0, reel_bits = 0;
  int pos1 = 0, pos2 = 0;
  IoTable IoMonitorTable() override {
    // The readers hold the board pointer and look at the fields when called, so a test can change
    // a field after the table was made. The board must outlive the table.
    return {{IoRow::kMeters, [this] { return IoReading{meters}; }},
            {IoRow::kReelRow2, [this] {
               return IoReading{reel_bits, {pos1, pos2}};
             }}};
  }
};

TEST(IoMonitorWindow, OpensOnTheBoardsTabAndClosingStopsTheFeed) {
  reset_settings();
  settings.run_flags.io_monitor_open = 0;
  InlineExecutor ui;
  BoardHost host;
  host.ui = &ui;
  TableBoard board(host);
  TIOMonitor w;
  TSystem* running = &board;
  // The window asks this callback for its board, and the callback reads the local variable.
  // Setting running to null later takes the board away without another FollowBoard call.
  w.FollowBoard([&] { return running; });
  board.meters = 0xFF;
  w.Refresh();
  EXPECT_FALSE(w.Meter[0]->on()) << "nothing is shown before the window opens";

  w.Open(kSystemIMPACT);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Select->tabText(w.Select->currentIndex()), "IMPACT");
  EXPECT_EQ(settings.run_flags.io_monitor_open.load(), 1);
  // IMPACT shows the third reel row but hides meters 7-8 and triacs 9-10. The checks use the last
  // shape of each row, index 7 and index 9.
  EXPECT_TRUE(w.Reel[2][0]->isVisibleTo(&w));
  EXPECT_FALSE(w.Meter[7]->isVisibleTo(&w));
  EXPECT_FALSE(w.Triac[9]->isVisibleTo(&w));

  // Many changes between two ticks: the shapes show the board as the tick reads it.
  for (int i = 0; i < 100; ++i) {
    // No Refresh in the loop, so only the last pass can be seen: i = 99 leaves the positions at 99
    // and 100.
    board.reel_bits = static_cast<uint8_t>(i);
    board.pos1 = i;
    board.pos2 = i + 1;
  }
  board.meters = 0x80;
  w.Refresh();
  // Meter 7 is hidden on this tab but must still switch on: visibility and state are kept apart.
  EXPECT_TRUE(w.Meter[7]->on());
  EXPECT_FALSE(w.Meter[0]->on());
  EXPECT_EQ(w.Pos[0]->text(), "99");
  EXPECT_EQ(w.Pos[1]->text(), "100");
  EXPECT_EQ(w.Pos[0]->objectName(), "Pos1");

  w.close();
  EXPECT_EQ(settings.run_flags.io_monitor_open.load(), 0);
  // Had this been read, meter 7 would go out and meter 0 come on, so a lit meter 7 proves that
  // Refresh did nothing.
  board.meters = 0x01;
  w.Refresh();
  EXPECT_TRUE(w.Meter[7]->on()) << "closed: the old shapes stay";
  // The board still holds 0x01 and the window is open again, so now only the null board keeps the
  // old shape.
  running = nullptr;
  w.Open(kSystemIMPACT);
  w.Refresh();
  EXPECT_TRUE(w.Meter[7]->on()) << "no board: nothing read";
  w.close();

  // MPU3 is chosen first to fix the starting rows. M1A has none of its own, so the hidden third
  // reel row and the visible triac 10 must carry over.
  w.Select->setCurrentIndex(tab_named("MPU3"));
  EXPECT_FALSE(w.Reel[2][0]->isVisibleTo(&w));
  w.Select->setCurrentIndex(tab_named("M1A"));
  EXPECT_FALSE(w.Reel[2][0]->isVisibleTo(&w)) << "M1A keeps the MPU3 tab's rows";
  EXPECT_TRUE(w.Triac[9]->isVisibleTo(&w));

  w.Open(kSystemMPU4);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the checks can follow without running an
  // event loop.
  QApplication::sendEvent(&w, &escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(settings.run_flags.io_monitor_open.load(), 0) << "Escape stops the feed too";
}

}  // namespace
