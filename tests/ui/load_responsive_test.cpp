// ctest-labels: thread files
// A game with a large layout and a 64 MB sound ROM loads while the main window's event loop
// goes on: posted events are answered meanwhile, the game stands as a load at once would
// have left it, and what the user asks for during the load is carried out after it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/treel.h"
#include "game_window.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "sound/sample.h"
#include "test_support.h"
#include "ui/demo_layout.h"
#include "ui/layout_file.h"
#include "ui/main_play.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A picture that packs like a photograph: smooth with a little grain.
QImage grainy(int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_RGB32);
  std::mt19937 g(seed);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x)
      line[x] = qRgb((x * 255 / w + g() % 6) & 255, (y * 255 / h + g() % 6) & 255,
                     ((x + y) / 4 + g() % 4) & 255);
  }
  return img;
}

// The demonstration machine on a big cabinet: a background picture, forty reels of sixteen
// symbol pictures and four hundred lamps.
void write_large_layout(const fs::path& path) {
  TCanvasPanel panel;
  BuildDemoLayout(panel);
  panel.SetBounds(0, 0, 1600, 1000);
  const QImage background = grainy(1600, 1000, 1);
  panel.LoadBackground(&background);
  for (int r = 0; r < 40; ++r) {
    auto* reel = testing_support::add_named<TReel>(panel, "TReel", "Big" + std::to_string(r),
                                                   10 + (r % 10) * 150, 450 + (r / 10) * 130, 120,
                                                   120, 1 + r % 5);
    reel->SetStops(16);
    for (int i = 0; i < 16; ++i) {
      const QImage symbol = grainy(80, 50, static_cast<unsigned>(r * 100 + i));
      reel->SetByIndex(i, &symbol);
    }
    reel->Loaded();
  }
  for (int l = 0; l < 400; ++l)
    testing_support::add_named<TLamp2>(panel, "TLamp2", "Lamp" + std::to_string(l), (l % 40) * 40,
                                       20 + (l / 40) * 40, 36, 36, 32 + l % 200);
  WriteLayoutTo(path, panel);
}

// An MSM6376 sound ROM of 64 MB: two long phrases of 127-byte blocks (the chip reaches only
// its first 2 MB) and filler after them.
void write_large_sound_rom(const fs::path& path) {
  std::vector<uint8_t> rom(64u << 20, 0);
  constexpr std::size_t kFirst = 0x1000, kStride = 128, kBlocks = 16000;
  std::mt19937 g(7);
  for (std::size_t b = 0; b < kBlocks; ++b) {
    uint8_t* block = rom.data() + kFirst + b * kStride;
    block[0] = 0x7F;
    for (std::size_t i = 1; i < kStride; ++i) block[i] = static_cast<uint8_t>(g());
  }
  rom[kFirst + kBlocks * kStride] = 0;  // the phrases' end
  auto entry = [&](int i, std::size_t start) {
    rom[4 * i] = static_cast<uint8_t>(start >> 16);
    rom[4 * i + 1] = static_cast<uint8_t>(start >> 8);
    rom[4 * i + 2] = static_cast<uint8_t>(start);
  };
  entry(1, kFirst);
  entry(2, kFirst + 1000 * kStride);
  testing_support::write_bytes(path, rom);
}

// Posts one event after another and keeps the longest wait for one to be handled.
class Latency {
 public:
  Latency() { post(); }
  ~Latency() { stopped_ = true; }
  Clock::duration longest() const { return longest_; }

 private:
  void post() {
    const auto posted = Clock::now();
    QTimer::singleShot(0, &context_, [this, posted] {
      longest_ = std::max(longest_, Clock::now() - posted);
      if (!stopped_) post();
    });
  }
  QObject context_;
  Clock::duration longest_{};
  bool stopped_ = false;
};

// Answers any message box at once and keeps its text, so that a failing test does not hang.
struct MessageCloser {
  MessageCloser() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        box->accept();
      }
    });
    timer.start(20);
  }
  QTimer timer;
  std::vector<std::string> texts;
};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

class LargeGame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    register_layout_classes();
    files_ = new testing_support::TempDir;
    const fs::path dir = files_->path();
    WriteDemoGame(dir, fs::path(tavo_source_dir()) / "demo" / "mpu4_demo.bin");
    write_large_layout(dir / "big.dat");
    write_large_sound_rom(dir / "big.snd");
    reset_settings();
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }

  void SetUp() override {
    for (const char* name : {demo_game::kRomFile, demo_game::kLayoutFile, "big.dat", "big.snd"})
      fs::copy_file(files_->path() / name, dir_.path() / name);
    game_ = write_game("big.gam", "big.dat");
    window_.show();
  }
  void TearDown() override {
    EXPECT_EQ(closer_.texts, std::vector<std::string>{}) << "no message was shown";
    if (window_.files().ActiveSystem()) {
      window_.model().StopMachine(kActionNewLayout);
      testing_support::pump_events_until([&] { return !window_.files().ActiveSystem(); });
    }
  }

  fs::path write_game(const std::string& name, const std::string& layout) {
    const std::string text = "System MPU4\nDelay 5000\nPlayed 0\nLayout " + layout +
                             "\nSound big.snd\nROM tavo_demo.p1\n";
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  bool pump_until(const std::function<bool()>& pred) {
    return testing_support::pump_events_until(pred, 120s);
  }
  bool loaded() { return !window_.model().Loading(); }

  static testing_support::TempDir* files_;
  MessageCloser closer_;
  testing_support::TempDir dir_;
  fs::path game_;
  TForm1 window_{std::make_unique<MemorySettingsStore>()};
};

testing_support::TempDir* LargeGame::files_ = nullptr;

TEST_F(LargeGame, EventsAreAnsweredWhileItLoadsAndTheGameStandsAsAtOnce) {
  // What reading the layout and decoding the sound ROM at once give.
  TCanvasPanel expected_panel;
  {
    config::ConfigModel cfg;
    bool in_layout = false;
    ReadLayoutInto(dir_ / "big.dat", expected_panel, cfg, in_layout);
  }
  Sample::DecodedRom expected_sound =
      Sample::decode_oki_samples({(dir_ / "big.snd").string()}, 15, 16000);
  reset_settings();

  std::optional<Latency> latency;
  latency.emplace();
  window_.files().ReadGameFile(game_.string());
  EXPECT_TRUE(window_.model().Loading()) << "the layout and the sounds are still to come";
  ASSERT_TRUE(pump_until([&] { return loaded(); }));
  const Clock::duration longest = latency->longest();
  latency.reset();
  RecordProperty(
      "longest_event_wait_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
  EXPECT_LT(seconds(longest), 1.0) << "an event waited " << seconds(longest) << " s";

  ASSERT_NE(window_.files().ActiveSystem(), nullptr) << "the board started";
  EXPECT_EQ(window_.model().LayoutName, "big.dat");
  EXPECT_EQ(settings.run_flags.file_loading.load(), 0);
  EXPECT_EQ(window_.files().game().files.PlayedCount, 1);
  TCanvasPanel& panel = window_.files().MainPanel();
  EXPECT_TRUE(panel.isVisible());
  // The window's registration puts reels and frames to the back: the same parts, in its order.
  auto parts = [](const TCanvasPanel& p) {
    std::vector<std::string> v;
    for (const auto& c : p.Components())
      v.push_back(std::string(c->ClassName()) + " " + c->Name + " " + std::to_string(c->Left) +
                  "," + std::to_string(c->Top));
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(parts(panel), parts(expected_panel));
  EXPECT_EQ(panel.GetBackground().size(), expected_panel.GetBackground().size());
  const auto& tables = window_.play()->layout().tables;
  EXPECT_EQ(tables.LampMap[40].size(), 2u) << "lamps 8 and 208 of the big layout light lamp 40";
  EXPECT_NE(tables.ReelSlots[1].control, nullptr);

  Sample* engine = SampleEngine.load();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(settings.run_flags.sound_rom_loaded.load(), 1);
  for (const Sample::DecodedSlot& s : expected_sound.slots)
    EXPECT_EQ(engine->sample_length(s.slot), s.pcm.empty() ? 0 : s.length) << "slot " << s.slot;
  EXPECT_GT(engine->sample_length(1), 4 << 20) << "the long phrase is in";
}

TEST_F(LargeGame, WindowsOpenWhileItLoadsAndALoadAskedForMeanwhileFollowsIt) {
  const fs::path second = write_game("second.gam", "tavo_demo.dat");
  window_.history().Add(second.string());
  window_.UpdateHistory(false);

  window_.files().ReadGameFile(game_.string());
  ASSERT_TRUE(window_.model().Loading());
  window_.command(MenuCommand::kConfiguration)->trigger();
  EXPECT_TRUE(window_.config()->isVisible()) << "a window opens at once";
  window_.menu_action("1.  second")->trigger();
  EXPECT_TRUE(window_.model().Loading());
  EXPECT_EQ(window_.model().GameFileName, "big.gam") << "the first game goes on loading";

  // The first game stands; the history entry then stops it, which writes its file, and loads
  // the second.
  ASSERT_TRUE(pump_until([&] {
    return loaded() && window_.files().ActiveSystem() &&
           window_.model().GameFileName == "second.gam";
  }));
  EXPECT_EQ(window_.model().LayoutName, demo_game::kLayoutFile);
  EXPECT_NE(testing_support::read_text(game_).find("Played 1\n"), std::string::npos)
      << testing_support::read_text(game_);
}

TEST_F(LargeGame, ExitAndCloseDuringTheLoadQuitOnceItStands) {
  struct Case {
    const char* name;
    std::function<void(TForm1&)> quit;
  };
  const Case cases[] = {
      {"File > Exit", [](TForm1& w) { w.menu_action("E&xit")->trigger(); }},
      {"the window's close button", [](TForm1& w) { w.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_game("big.gam", "big.dat");
    // The window itself stays for the next case: the program's end is only recorded.
    TForm1& window = window_;
    bool shut = false;
    window.model().hooks.shutdown = [&] { shut = true; };
    window.files().ReadGameFile(game_.string());
    ASSERT_TRUE(window.model().Loading());
    c.quit(window);
    EXPECT_FALSE(shut) << "the program waits for the game to stand";
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(pump_until([&] { return shut; }));
    EXPECT_FALSE(window.model().Loading());
    EXPECT_EQ(window.files().ActiveSystem(), nullptr) << "the board ended";
    EXPECT_NE(testing_support::read_text(game_).find("Played 1\n"), std::string::npos)
        << "the game stood and was stopped as an exit stops it";
  }
}

}  // namespace
