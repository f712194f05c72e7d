// ctest-labels: tools sound
// The samples window over a sound engine with decoded slots: the list, Play, Save as a WAV in
// the given folder, and the rate.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "machine/settings.h"
#include "model/main_model.h"
#include "sound/sample.h"
#include "sound_fakes.h"
#include "test_support.h"
#include "ui/tools/sample_list.h"
#include "ui/tools/tsampler.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_bytes;
using testing_support::TempDir;

// Stands in for the message boxes so that no test waits for a user. Message receives the text
// first but stores the caption first, so in the checks first is the caption and second the text.
struct RecordingDialogs : UiDialogs {
  std::vector<std::pair<std::string, std::string>> messages;  // caption, text
  Answer Question(const std::string&, const std::string&, bool) override { return Answer::kOk; }
  void Message(const std::string& text, const std::string& caption) override {
    messages.emplace_back(caption, text);
  }
};

class SamplesWindow : public testing::Test {
 protected:
  SamplesWindow() {
    reset_settings();
    EXPECT_TRUE(engine.init_sound(std::make_unique<NullSoundBackend>(64000), 64000));
    // Slot 0: 4 samples (8 bytes, not listed); 1: 0x190 bytes at 8000 Hz; 2: 0x1000 bytes.
    auto image = samp_image({{4, 16000}, {200, 8000}, {2048, 22050}});
    // Samples are 16 bits wide, so slot 1 has 200 * 2 = 400 = 0x190 bytes and slot 2 has 2048 * 2
    // = 0x1000.
    engine.load_samp_samples(image.data(), image.size());
    SampleEngine = &engine;
  }
  // The global pointer is cleared here, before the members are destroyed, so it never points to a
  // dead engine.
  ~SamplesWindow() override { SampleEngine = nullptr; }

  TSampler* open() {
    // The folder is handed over as a callback that reads the fixture's field, so a test can
    // redirect saving by assigning folder.
    auto* w = new TSampler(
        nullptr, [this] { return folder; }, dialogs);
    w->show();
    return w;
  }
  void select(TSampler& w, int row) { w.ListBox1->setCurrentRow(row); }

  // The engine is built on ui, so ui must be declared first: it is then made before the engine and
  // destroyed after it.
  InlineExecutor ui;
  Sample engine{ui};
  TempDir dir;
  fs::path folder = dir.path();
  RecordingDialogs dialogs;
};

TEST_F(SamplesWindow, ListsSlotsLargerThanEightBytes) {
  TSampler* w = open();
  ASSERT_EQ(w->ListBox1->count(), 2);
  // The slot number is decimal with three digits, the size is hexadecimal bytes: 190 stands for
  // 400.
  EXPECT_EQ(w->ListBox1->item(0)->text(), "001 190");
  EXPECT_EQ(w->ListBox1->item(1)->text(), "002 1000");
  w->close();
}

TEST_F(SamplesWindow, PlayAndSaveActOnTheSelectedSlot) {
  TSampler* w = open();
  w->SpeedButton1->click();
  w->Save->click();
  EXPECT_FALSE(engine.is_playing(1));
  EXPECT_TRUE(fs::is_empty(folder)) << "no selection: nothing happens";

  select(*w, 0);
  w->SpeedButton1->click();
  EXPECT_TRUE(engine.is_playing(1));
  w->Save->click();
  const std::vector<uint8_t> wav = read_bytes(folder / "1.wav");
  // A 44-byte header and then the 400 bytes of slot 1.
  ASSERT_EQ(wav.size(), 44u + 400u);
  // Reads four bytes, lowest first, as WAV stores its numbers.
  auto u32 = [&wav](int at) {
    return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | uint32_t(wav[at + 3]) << 24;
  };
  auto tag = [&wav](int at) { return std::string(wav.begin() + at, wav.begin() + at + 4); };
  EXPECT_EQ(tag(0), "RIFF");
  // The RIFF size leaves out its own first eight bytes: 444 - 8 = 436.
  EXPECT_EQ(u32(4), 436u);
  EXPECT_EQ(tag(8), "WAVE");
  EXPECT_EQ(tag(12), "fmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u32(20), 1u | 1u << 16) << "PCM, mono";
  EXPECT_EQ(u32(24), 8000u);
  // Byte rate: 8000 samples a second at 2 bytes each.
  EXPECT_EQ(u32(28), 16000u);
  EXPECT_EQ(u32(32), 2u | 16u << 16) << "block align 2, 16 bits";
  EXPECT_EQ(tag(36), "data");
  EXPECT_EQ(u32(40), 400u);
  EXPECT_TRUE(dialogs.messages.empty());
  w->close();
}

TEST_F(SamplesWindow, ASaveThatFailsSaysSo) {
  // The directory doesn't exist, so the file can't be created. Row 1 of the list is slot 2, hence
  // the name 2.wav in the message.
  folder = dir / "no such folder";
  TSampler* w = open();
  select(*w, 1);
  w->SaveClick();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].first, "Error");
  EXPECT_NE(dialogs.messages[0].second.find("2.wav"), std::string::npos);
  w->close();
}

TEST_F(SamplesWindow, TheRateFieldAndApply) {
  settings.sound_settings.SampleRate = 12000;
  TSampler* w = open();
  EXPECT_EQ(w->Rate->text(), "12000") << "shown from the setting";
  EXPECT_EQ(w->Rate->maxLength(), 5);
  EXPECT_FALSE(w->Apply->isEnabled());
  // The field already holds five characters, its maximum, so the old text must be selected for the
  // new one to replace it.
  w->Rate->selectAll();
  w->Rate->insert("800");  // as typed
  EXPECT_TRUE(w->Apply->isEnabled());
  w->Apply->click();
  EXPECT_EQ(w->Rate->text(), "16000") << "below the range: the default";
  EXPECT_FALSE(w->Apply->isEnabled());
  w->close();

  struct Case {
    const char* text;
    int rate;
  };
  // Both ends of the range, then input that falls back to 16000: too small, empty, or with letters
  // after the digits. A leading blank is accepted.
  const Case cases[] = {{"1000", 1000}, {"99999", 99999}, {"22050", 22050}, {"999", 16000},
                        {"", 16000},    {"12ab", 16000},  {" 8000", 8000}};
  for (const Case& c : cases) EXPECT_EQ(RateFromText(c.text), c.rate) << c.text;
}

}  // namespace
