// ctest-labels: ace1 z80 files
// The ACE1 fixture program started from a game file through the main window on the
// offscreen platform: its lamps, reel, LED digit, meter and PSG reach the layout and totals.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <functional>
#include <string>

#include "boards/ace1/tace1.h"
#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "components/tsevensegment.h"
#include "game_window.h"
#include "machine/settings.h"
#include "model/main_model.h"
#include "platform/file_util.h"
#include "test_support.h"
#include "ui/layout_file.h"
#include "ui/main_files.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "z80_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool pump_until(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = testing_support::kBoardEventLimit) {
  return testing_support::pump_events_until(pred, limit);
}

// The typed pointer is taken before the component moves into the panel, which then owns it, so it
// is good only while the panel lives. The class name has to create a T, or the result is null, and
// the callers use it unchecked.
template <class T>
T* add(TCanvasPanel& panel, const char* class_name, const std::string& name, int left, int top) {
  auto c = ComponentRegistry::instance().create(class_name);
  auto* typed = dynamic_cast<T*>(c.get());
  c->Name = name;
  c->SetBounds(left, top, 60, 60);
  panel.Add(std::move(c));
  return typed;
}

// Lamps 0 and 80, reel 0 of 120 steps and 12 stops, LED digit 1; meter 0 worth 5.
void write_game(const fs::path& folder, const fs::path& rom) {
  // Reads with a limit of 65536 bytes. The ASSERT lines here leave only this function, not the
  // test that called it.
  auto image = read_file(rom, 1 << 16);
  ASSERT_TRUE(image && !image->empty());
  ASSERT_EQ(write_file_replacing(folder / "ace1.p1", image->data(), image->size()), "");
  reset_settings();
  {
    // The classes must be registered before add() can create them by name.
    register_layout_classes();
    TCanvasPanel panel;
    panel.SetBounds(0, 0, 300, 100);
    add<TLamp2>(panel, "TLamp2", "Lamp0", 0, 0)->Tag = 0;
    add<TLamp2>(panel, "TLamp2", "Lamp80", 70, 0)->Tag = 80;
    auto* reel = add<TReel>(panel, "TReel", "Reel0", 140, 0);
    reel->Tag = 0;
    // 120 steps over 12 stops make 10 steps a stop.
    reel->SetStops(12);
    reel->SetTotalSteps(120);
    reel->Loaded();
    add<TSevenSegment>(panel, "TSevenSegment", "Digit1", 210, 0)->Tag = 1;
    // Set before the layout is written, since the value travels in the layout file.
    settings.coin_values.InMeter[0] = 5;
    WriteLayoutTo(folder / "ace1.dat", panel);
  }
  // Clears the meter value again, so that what the test finds later can only have come from the
  // files.
  reset_settings();
  // The DIP digits are read with the highest bit first: 01011010 is 0x5A, which the test expects
  // in dip_switches[0].
  const std::string text =
      "System ACE1\nDIP 1 01011010\nDIP 2 00000000\nDelay 5000\nLayout ace1.dat\nROM ace1.p1\n";
  ASSERT_EQ(write_file_replacing(folder / "ace1.gam", text.data(), text.size()), "");
}

// Null both when no component has the name and when the one that has it is not a T.
template <class T>
T* find(TCanvasPanel& panel, const std::string& name) {
  for (const auto& c : panel.Components())
    if (c->Name == name) return dynamic_cast<T*>(c.get());
  return nullptr;
}

TEST(Ace1Game, FixtureRunsFromItsGameFile) {
  const auto fixture = testing_support::z80_fixture("ace1");
  if (!fixture) GTEST_SKIP() << "z80asm not found: no fixture program";
  testing_support::TempDir dir;
  write_game(dir.path(), *fixture);

  TForm1 window{std::make_unique<MemorySettingsStore>()};
  window.show();
  MainFiles& files = window.files();
  testing_support::read_game(window, (dir / "ace1.gam").string());
  TSystem* board = files.ActiveSystem();
  ASSERT_NE(board, nullptr) << "the game file started a board";
  auto* ace1 = dynamic_cast<TACE1*>(board);
  ASSERT_NE(ace1, nullptr);
  EXPECT_EQ(settings.dip_switches[0].load(), 0x5A);

  // These components were built from ace1.dat; the ones write_game made went away with its own
  // panel.
  TCanvasPanel& panel = files.MainPanel();
  auto* lamp0 = find<TLamp2>(panel, "Lamp0");
  auto* lamp80 = find<TLamp2>(panel, "Lamp80");
  auto* reel = find<TReel>(panel, "Reel0");
  auto* digit = find<TSevenSegment>(panel, "Digit1");
  ASSERT_TRUE(lamp0 && lamp80 && reel && digit);

  EXPECT_TRUE(pump_until([&] { return lamp0->GetState() == 1 && lamp80->GetState() == 1; }))
      << "strobed and directly switched lamps light; states " << lamp0->GetState() << " and "
      << lamp80->GetState();
  // 0x06 is a segment pattern, not a number: bits 1 and 2 are the two right-hand segments, which
  // form a 1.
  EXPECT_TRUE(pump_until([&] { return digit->GetValue() == 0x06; }))
      << "LED digit 1 shows 1; it shows " << digit->GetValue();
  // Only a change from this position is asked for, so the test depends on neither the reel's speed
  // nor its direction.
  const int start = reel->Position();
  EXPECT_TRUE(pump_until([&] { return reel->Position() != start; }))
      << "the reel turns; it stands at " << reel->Position();
  // The meter is worth 5, so a single counted pulse is enough.
  EXPECT_TRUE(pump_until([&] { return settings.cash_totals.TotalIn.load() >= 5; }))
      << "meter 0 counts; TotalIn " << settings.cash_totals.TotalIn.load();
  EXPECT_TRUE(pump_until([&] { return board->update_counts[TSystem::kSoundUpdates] > 0; }))
      << "the PSG stream is refilled; refills " << board->update_counts[TSystem::kSoundUpdates];

  window.model().StopMachine(kActionNewLayout);
  // The board ends while events are pumped, not within StopMachine. The RAM file is looked for
  // only after that.
  EXPECT_TRUE(pump_until([&] { return files.ActiveSystem() == nullptr; })) << "the board ended";
  EXPECT_TRUE(fs::exists(dir / "ace1.ram")) << "the battery-backed RAM is kept";
}

}  // namespace
