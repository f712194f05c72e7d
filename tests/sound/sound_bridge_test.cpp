// ctest-labels: sound framework
#include "machine/sound_bridge.h"

#include <gtest/gtest.h>

#include "boards/board_table.h"
#include "sound_fakes.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::write_bytes;

// An MSM6376 phrase ROM whose phrases 1..count hold `bytes` data bytes each.
std::vector<uint8_t> oki_rom(int count, int bytes = 20) {
  // Each phrase takes a length byte, its data and a closing zero, hence bytes + 2. The table of
  // four-byte entries has to fit below 0x200, so count can be at most 127.
  std::vector<uint8_t> rom(0x200 + static_cast<std::size_t>(count) * (bytes + 2), 0);
  for (int i = 1; i <= count; ++i) {
    // The entry stores the start high byte first and leaves its top byte zero, so starts must stay
    // below 0x10000. With 20 data bytes, phrase 2 starts at 0x200 + 22 = 0x216, stored as 02 16.
    std::size_t at = 0x200 + static_cast<std::size_t>(i - 1) * (bytes + 2);
    rom[4 * i + 1] = static_cast<uint8_t>(at >> 8);
    rom[4 * i + 2] = static_cast<uint8_t>(at);
    rom[at] = static_cast<uint8_t>(bytes);
    for (int k = 0; k < bytes; ++k) rom[at + 1 + k] = 0x77;
  }
  return rom;
}

// Member order matters: the host needs ui, the board needs the host, and engine, declared last, is
// destroyed before the ui and board it was given.
class SoundBridgeTest : public ::testing::Test {
 protected:
  SoundBridgeTest() {
    reset_settings();
    settings.run_flags.sound_disabled = 0;
    auto backend = std::make_unique<NullSoundBackend>(64000);
    // Taken before the move below, which leaves backend null.
    out = backend.get();
    EXPECT_TRUE(engine.init_sound(std::move(backend), 64000));
    engine.set_board(&board);
    SampleEngine = &engine;
  }
  ~SoundBridgeTest() override {
    // The global has to let go of engine before the member is destroyed.
    SampleEngine = nullptr;
    settings.run_flags.sound_rom_loaded = 0;
  }
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_bytes(dir / name, bytes);
    return (dir / name).string();
  }

  TempDir dir;
  InlineExecutor ui;
  BoardHost host{&ui};
  SoundBoard board{host};
  NullSoundBackend* out = nullptr;
  Sample engine{ui};
};

// The ROM holds phrases 1 and 2 only, so 9 has no sample and must not reach the board. Starting 1
// and then stopping with code 0 leaves exactly 0, 1 in the board's list.
TEST_F(SoundBridgeTest, StartSampleNeedsASampleExceptForTheStopCode) {
  sound_bridge::LoadSampleRoms({file("a.bin", oki_rom(2))});
  sound_bridge::StartSample(9, 0);
  sound_bridge::PlaySampleOnChannel(9, 1);
  EXPECT_TRUE(board.done_calls().empty());
  sound_bridge::StartSample(1, 0);
  EXPECT_TRUE(engine.is_playing(1));
  sound_bridge::StartSample(0, 0);
  EXPECT_EQ(board.done_calls(), std::vector<int>({0, 1}));
  EXPECT_FALSE(engine.is_playing(1));

  SampleEngine = nullptr;  // sound disabled: nothing happens
  sound_bridge::StartSample(0, 0);
  sound_bridge::PlayVoice(16, 1);
  sound_bridge::StopVoices();
  EXPECT_EQ(sound_bridge::LoadRomSamples(nullptr, 0), 0);
  EXPECT_EQ(board.done_calls().size(), 2u);
}

TEST_F(SoundBridgeTest, SampleRomsAreTellByTheirSignatureAndVolumeSetsTheLevel) {
  std::vector<uint8_t> upd(0x20000, 0);
  // The signature follows the first byte, then come big-endian starts counted in two-byte units:
  // 0x0080 gives 0x100, which is why the sample's bytes are set from 0x101 on.
  const uint8_t head[] = {1, 0x5A, 0xA5, 0x69, 0x55, 0x00, 0x80, 0x00, 0x90};
  std::copy(std::begin(head), std::end(head), upd.begin());
  upd[0x101] = 0x9F;  // rate code 31: but the MPU4 path plays uPD7759 samples at 8000 Hz
  upd[0x102] = 3;
  upd[0x103] = 0x77;
  upd[0x104] = 0x77;
  upd[0x105] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> rom;
    int volume;
    int kind;
    uint32_t rate;
    bool silent;
  };
  const Case cases[] = {
      {"uPD7759 signature", upd, 0, 1, 8000, false},
      {"phrase ROM, high", oki_rom(3), 0, 0, 16000, false},
      {"phrase ROM, volume off", oki_rom(3), 2, 0, 16000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one engine and one settings object, so leftovers of the previous case would
    // satisfy the checks below.
    engine.free_samples();
    settings.run_flags.sound_rom_loaded = 0;
    settings.machine_options.Volume = c.volume;
    sound_bridge::LoadSampleRoms({file("s.bin", c.rom)});
    EXPECT_EQ(settings.run_flags.sound_rom_loaded, 1);
    EXPECT_EQ(settings.machine_options.sample_rom_kind, c.kind);
    // An empty sample would make the all-zero check below true for no reason.
    ASSERT_GT(engine.sample_length(1), 0);
    ASSERT_EQ(engine.save_wav(1, dir / "s.wav"), "");
    auto wav = testing_support::read_bytes(dir / "s.wav");
    // The WAV header keeps the rate little-endian at offset 24; two bytes are enough here, as
    // 16000 is 0x3E80. Sample data starts at 44.
    EXPECT_EQ(wav[24] | wav[25] << 8, static_cast<int>(c.rate));
    bool all_zero = std::all_of(wav.begin() + 44, wav.end(), [](uint8_t b) { return b == 0; });
    EXPECT_EQ(all_zero, c.silent);
  }
}

// A board's Sound menu command after its dialog.
void load_for(int type, std::vector<std::string>& sound_roms,
              const std::vector<std::string>& chosen) {
  const BoardRow& row = board_row(type);
  // The list is replaced first, and decoding follows only when that call returns true.
  if (sound_bridge::ReplaceSoundRoms(sound_roms, chosen))
    sound_bridge::DecodeSoundRoms(row.decoder, row.decoder_arg, sound_roms);
}

TEST_F(SoundBridgeTest, ASecondSoundRomSetReplacesTheFirst) {
  std::vector<std::string> sound_roms;
  auto big = file("big.bin", oki_rom(6));
  load_for(kSystemMPU4, sound_roms, {big});
  EXPECT_GT(engine.sample_length(6), 0);
  auto b = file("B.bin", oki_rom(2));
  auto a = file("a.bin", std::vector<uint8_t>(8, 0));
  // Chosen out of order and in mixed case: a plain byte comparison would put B.bin before a.bin.
  load_for(kSystemM1A, sound_roms, {b, a});
  EXPECT_EQ(sound_roms, std::vector<std::string>({a, b})) << "sorted without regard to case";
  EXPECT_EQ(engine.sample_length(6), 0) << "the first set's samples were freed";

  settings.run_flags.sound_disabled = 1;
  // Frees the second set's samples, so that a length of 0 below shows that nothing new was
  // decoded.
  engine.free_samples();
  load_for(kSystemMPU4, sound_roms, {big});
  EXPECT_EQ(sound_roms, std::vector<std::string>({big}));
  EXPECT_EQ(engine.sample_length(1), 0) << "sound disabled: the list only";
  EXPECT_STREQ(board_row(kSystemSCORPION2).sound_rom_menu, "Load SCORPION2 Sound ROM");
}

// The entry's start and end are three bytes each, high byte first. From 0x100 up to 0x110 is 16
// bytes, and at two 4-bit samples a byte that makes the 32 expected.
TEST_F(SoundBridgeTest, Upd7759AndYmzDecodesSetTheirFlags) {
  std::vector<uint8_t> ymz(0x200, 0x11);
  std::fill(ymz.begin(), ymz.begin() + 0x100, 0);
  ymz[53] = 0x00;
  ymz[54] = 0x01;
  ymz[55] = 0x00;  // start 0x100
  ymz[65] = 0x00;
  ymz[66] = 0x01;
  ymz[67] = 0x10;  // end 0x110
  ymz[69] = 0x08;
  ymz[70] = 0x01;  // 8 kHz, last entry
  settings.sound_settings.Channels = 1;
  sound_bridge::LoadYmzRoms({file("y.bin", ymz)});
  EXPECT_EQ(engine.stereo_pan, 1);
  EXPECT_EQ(engine.sample_length(1), 32);
  EXPECT_EQ(settings.run_flags.sound_rom_loaded, 1);
  sound_bridge::LoadUpd7759Roms({}, 0);  // nothing to decode
}

}  // namespace
