// ctest-labels: debugger
// The register page of every board of the table: chosen by the board type, one edit per register
// of its CPU and board; and for the boards beyond MPU4 and MPU3, edits written into the CPU and
// read back by a refresh.
// The board headers come before Qt's, whose keyword macros clash with their field names.
// clang-format off
#include "boards/ace1/tace1.h"
#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "boards/impact/timpact.h"
#include "boards/m1a/tm1a.h"
#include "boards/mps2/tmps2.h"
#include "boards/mpu5/tmpu5.h"
#include "boards/proconn/tproconn.h"
#include "boards/scorpion2/tscorpion2.h"
#include "boards/space/tspace.h"
// clang-format on
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "platform/qt/qt_executor.h"
#include "ui/debugger/tdebugform.h"

namespace {

// Counts from 0, so numbered("M68000D", 8) gives M68000D0 to M68000D7; a count of 0 gives an empty
// list.
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// Keeps the order of the parts and of the names inside each, because the result is compared with a
// page's edits as a whole list.
std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The order is part of the expectation: the list is compared with == against the page's edits, so
// a moved register fails a case just as a missing one does.
const std::vector<std::string> k6809 = {"M6809_PC", "M6809_A",    "M6809_B", "M6809_DP",
                                        "M6809_D",  "M6809_X",    "M6809_Y", "M6809_U",
                                        "M6809_S",  "M6809_flags"};
const std::vector<std::string> kZ80 = {"Z80_PC",  "Z80_AF",  "Z80_BC",    "Z80_DE",  "Z80_HL",
                                       "Z80_IX",  "Z80_IY",  "Z80_SP",    "Z80_AAF", "Z80_ABC",
                                       "Z80_ADE", "Z80_AHL", "Z80_FLAGS", "Z80_IM",  "Z80_I"};

using Make = std::function<std::unique_ptr<TSystem>(BoardHost&)>;
// Returns a factory, not a board: the board is built later, when the test has a host with its form
// in place. The folder does not exist and the file list is empty, so the cases need no ROM file on
// disk.
template <class Thread>
Make make() {
  return [](BoardHost& host) {
    return std::make_unique<Thread>(host, "game.gam", "/nonexistent", std::vector<std::string>{},
                                    false);
  };
}

// The name is the object name by which findChild finds the edit; the text is what is typed into it
// or, in shown_after, what it must show.
struct Edit {
  const char* name;
  const char* text;
};

// One row of the table test. A null prepare, a null read_only and an empty module_names each skip
// their step, so a row fills in only what its board has.
struct Case {
  const char* board;
  Make make;
  const char* page;
  const char* caption;
  std::vector<std::string> names;
  std::vector<Edit> edits;  // applied in order
  // Looks at the CPU's own fields rather than at the form, so an edit that only changed its text
  // on screen does not pass.
  std::function<bool(TSystem&)> written;
  Edit shown_after;  // what a refresh then shows
  const char* read_only;
  std::function<void(TSystem&)> prepare = nullptr;  // what the board's reset would set up
  std::vector<std::string> module_names = {};       // on the "68340 - 2" page
};

// The cast is unchecked: Thread must be the type the same row gave to make, otherwise the access
// is undefined behaviour.
template <class Thread>
Thread& as(TSystem& s) {
  return static_cast<Thread&>(s);
}

// findChildren searches the whole subtree, so edits inside group boxes or other nested widgets of
// the page count too.
std::vector<std::string> edit_names(QWidget* page) {
  std::vector<std::string> names;
  for (QLineEdit* e : page->findChildren<QLineEdit*>())
    names.push_back(e->objectName().toStdString());
  return names;
}

// Takes its expectations from the boards themselves: whatever DebugRegisters declares must appear
// on the form. A board added to the table with a debugger page is thus covered without a change
// here.
TEST(DebugFormPages, EveryBoardOfTheTableHasItsPageAndAnEditPerRegister) {
  QtExecutor ui;
  int shown = 0;
  for (const BoardRow* row : board_table()) {
    // Rows without a factory or without a debugger page have nothing to show; the count at the end
    // keeps the test from passing when this skips every row.
    if (!row->make || row->debugger_page == DebuggerPage::kNone) continue;
    SCOPED_TRACE(row->game_name);
    TDebugForm form;
    BoardHost host;
    host.ui = &ui;
    // Both hooks lead to the same form, so a main board and a dot matrix board alike end up
    // attached to it.
    host.debugger_main = host.debugger_dotmatrix = &form;
    std::unique_ptr<TSystem> board = row->make(host, "game.gam", "/nonexistent", {}, false);
    // Building the board is enough to attach it; nothing here calls the form to do so.
    ASSERT_EQ(form.system(), board.get());
    // The enum value is used directly as a tab index, so the order of DebuggerPage must match the
    // order of the tabs.
    EXPECT_EQ(form.Registers->currentIndex(), static_cast<int>(row->debugger_page));
    std::vector<std::string> core, modules;
    // Registers flagged as module belong on the second 68340 page and the others on the board's
    // own page; each list keeps the order of the descriptors, which the edits must follow.
    for (const RegisterDescriptor& r : board->DebugRegisters()) {
      (r.module ? modules : core).push_back(r.name);
      auto* edit = form.findChild<QLineEdit*>(QString::fromStdString(r.name));
      ASSERT_NE(edit, nullptr) << r.name;
      // A descriptor without a write function must give a read-only edit, and one with it an
      // editable one.
      EXPECT_EQ(edit->isReadOnly(), !r.write) << r.name;
    }
    EXPECT_FALSE(core.empty());
    EXPECT_EQ(edit_names(form.Registers->currentWidget()), core);
    if (!modules.empty()) {
      EXPECT_EQ(edit_names(form.Registers->widget(static_cast<int>(DebuggerPage::k68340Second))),
                modules);
    }
    // The form lets go of the board while both still exist; the board is then destroyed first, as
    // it was declared last.
    form.Detach();
    ++shown;
  }
  EXPECT_GT(shown, 0);
}

// Spells out names, captions and values by hand, so unlike the test above it also notices a
// register that vanished from a board's own descriptors.
TEST(DebugFormPages, EveryBoardShowsAndWritesItsRegisters) {
  const Case cases[] = {
      {"IMPACT",
       make<TIMPACT>(),
       "68000",
       "MainBoard",
       joined({{"M68000PC"},
               numbered("M68000D", 8),
               numbered("M68000A", 8),
               {"M68000SCR", "M68000CCR", "M68000SFC", "M68000DFC"}}),
       {{"M68000D3", "12345678"}, {"M68000A6", "00FF0000"}},
       [](TSystem& s) {
         // Edits are read as hexadecimal without a prefix: "00FF0000" arrives as 0xFF0000.
         auto& b = as<TIMPACT>(s).board;
         return b.D[3] == 0x12345678u && b.A[6] == 0xFF0000u;
       },
       {"M68000D3", "12345678"},
       "M68000SCR"},
      {"M1A",
       make<TM1A>(),
       "6809",
       "MainBoard",
       joined({k6809, {"scnCnt"}}),
       {{"M6809_X", "BEEF"}},
       [](TSystem& s) { return as<TM1A>(s).board.x == 0xBEEF; },
       {"M6809_X", "BEEF"},
       "scnCnt"},
      {"SCORPION2",
       make<TSCORPION2>(),
       "6809",
       "MainBoard",
       joined({k6809, {"Pagelatch"}}),
       {{"Pagelatch", "02"}},
       [](TSystem& s) { return as<TSCORPION2>(s).board.bank_register == 2; },
       {"Pagelatch", "02"},
       "M6809_DP"},
      {"Dotmatrix",
       make<TDOTMATRIX>(),
       "6809",
       "DotMatrix Board",
       k6809,
       {{"M6809_flags", "00010000"}},
       [](TSystem& s) { return as<TDOTMATRIX>(s).board.cc == 0x10; },
       {"M6809_flags", "00010000"},
       "M6809_DP"},
      {"spACE",
       make<TSPACE>(),
       "6800",
       "MainBoard",
       {"M6800_PC", "M6800_A", "M6800_B", "M6800_D", "M6800_X", "M6800_S", "M6800_flags"},
       {{"M6800_X", "4321"}},
       [](TSystem& s) { return as<TSPACE>(s).board.x == 0x4321; },
       {"M6800_X", "4321"},
       nullptr},
      {"ACE1",
       make<TACE1>(),
       "Z80",
       "MainBoard",
       kZ80,
       {{"Z80_AF", "12D7"}, {"Z80_AHL", "5678"}},
       [](TSystem& s) {
         // Z80_AF takes the accumulator and the flags as one word: 12D7 leaves D7 in the low byte,
         // which the refresh must show in Z80_FLAGS as 11010111, an edit the case never typed
         // into.
         auto& b = as<TACE1>(s).board;
         return b.AF == 0x12D7 && b.HL_ == 0x5678;
       },
       {"Z80_FLAGS", "11010111"},
       "Z80_FLAGS"},
      {"Proconn",
       make<TProconn>(),
       "Z80",
       "MainBoard",
       kZ80,
       {{"Z80_IX", "ABCD"}},
       [](TSystem& s) { return as<TProconn>(s).board.IX == 0xABCD; },
       {"Z80_IX", "ABCD"},
       "Z80_I"},
      {"MPS2",
       make<TMPS2>(),
       "9995/80",
       "MainBoard",
       joined({{"TMS9995_PC", "TMS9995_WP"},
               numbered("TMS9995_R", 16),
               {"ST", "Dec", "DuartTimer1", "Count1", "Pending1", "DuartTimer2", "Count2",
                "Pending2"}}),
       {{"TMS9995_WP", "E900"}, {"TMS9995_R3", "ABCD"}, {"TMS9995_PC", "0100"}},
       [](TSystem& s) {
         // The working registers live in memory at the workspace pointer, two bytes each, high
         // byte first. With WP at E900, R3 is at E900 + 2 * 3 = E906, so ABCD is stored as AB at
         // E906 and CD at E907. The WP edit must therefore come before the R3 edit.
         auto& b = as<TMPS2>(s).board;
         return b.wp() == 0xE900 && b.pc == 0x0100 && b.memory[0xE906] == 0xAB &&
                b.memory[0xE907] == 0xCD;
       },
       {"TMS9995_R3", "ABCD"},
       "Dec",
       [](TSystem& s) { as<TMPS2>(s).board.model = tms99xx::kTms9995; }},
      {"MPU5",
       make<TMPU5>(),
       "68340 - 1",
       "MainBoard",
       joined({{"M68340PC"},
               numbered("M68340D", 8),
               numbered("M68340A", 8),
               {"M68340SCR", "M68340CCR", "M68340VBR", "M68340CNTR0", "M68340CNTR1", "M68340PIT",
                "M68340SFC", "M68340DFC"}}),
       {{"M68340A2", "00ABCDEF"}},
       [](TSystem& s) { return as<TMPU5>(s).board.A[2] == 0xABCDEFu; },
       {"M68340A2", "00ABCDEF"},
       "M68340VBR",
       nullptr,
       {"Cntr1",   "Prel11", "Prel21",  "Sr1",    "Cr1",     "Ir1",     "Com1",
        "Mcr1",    "Cntr2",  "Prel12",  "Prel22", "Sr2",     "Cr2",     "Ir2",
        "Com2",    "Mcr2",   "DmaCcr1", "DmaIr1", "DmaMcr1", "DmaCcr2", "DmaIr2",
        "DmaMcr2", "SimMcr", "SimPicr", "SimPitr"}},
  };
  // Declared outside the loop so that it outlives every board and form that posts work to it.
  QtExecutor ui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    TDebugForm form;
    BoardHost host;
    host.ui = &ui;
    host.debugger_main = host.debugger_dotmatrix = &form;
    std::unique_ptr<TSystem> board = c.make(host);
    ASSERT_EQ(form.system(), board.get());
    // Must run before the edits, since the MPS2 row sets the CPU model here that its registers are
    // then read and written under.
    if (c.prepare) c.prepare(*board);
    EXPECT_EQ(form.windowTitle().toStdString(), c.caption);
    EXPECT_EQ(form.Registers->tabText(form.Registers->currentIndex()).toStdString(), c.page);
    EXPECT_EQ(edit_names(form.Registers->currentWidget()), c.names);
    // Only the MPU5 row fills this list; its on-chip modules have a page of their own besides the
    // CPU's.
    if (!c.module_names.empty()) {
      EXPECT_EQ(edit_names(form.Registers->widget(4)), c.module_names)
          << "the on-chip modules' page";
    }
    for (const Edit& e : c.edits) {
      auto* edit = form.findChild<QLineEdit*>(e.name);
      ASSERT_NE(edit, nullptr) << e.name;
      // The change of text alone must write the register: no key press and no loss of focus
      // follows.
      edit->setText(e.text);
    }
    // Checked before the refresh, so the values can only come from the edits.
    EXPECT_TRUE(c.written(*board));
    // Formats the edits anew from the CPU, which turns the next check into a full round trip.
    form.UpdateView();
    EXPECT_EQ(form.findChild<QLineEdit*>(c.shown_after.name)->text().toStdString(),
              c.shown_after.text);
    // Null for the board whose case names no read-only register.
    if (c.read_only) {
      EXPECT_TRUE(form.findChild<QLineEdit*>(c.read_only)->isReadOnly());
    }
    form.Detach();
  }
}

}  // namespace
