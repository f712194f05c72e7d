// Sample: the sound engine. Decoded sound ROM samples sit in 200 slots, one static buffer each;
// boards start, stop and query them on two channels or as voices; the tone generators are
// rendered into two looping stream buffers; Twomdone hands the end of a channel's sample to
// the running board on the main thread.
//
// Threads: the main thread loads and frees samples, the board thread refills the streams and
// starts and queries samples, the device's thread mixes. One engine lock guards the slots and
// channel tables, so no thread reads a slot's buffer while another frees it; calls out of the
// engine (the board's SampleDone, the diagnostics log) are made after it is released.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/relaxed.h"
#include "platform/sound/sound_device.h"
#include "sound/sample_done_sink.h"

class UiExecutor;
struct DiagnosticsLog;
class Sample;

// A tone generator for the stream buffers: writes count signed 16-bit mono samples at
// 64000 Hz, continuing its waveform. extra is passed through from the refill.
using SoundGenerator = void (*)(void* chip, int16_t* out, int count, int extra);

// The generator of any chip with a member void fill_buffer(int16_t* out, int count).
template <class Chip>
SoundGenerator chip_generator() {
  return [](void* chip, int16_t* out, int count, int) {
    static_cast<Chip*>(chip)->fill_buffer(out, count);
  };
}

// The notification thread: waits for the end events of the two channels and runs SampleEnded
// on the main thread for each.
class Twomdone {
 public:
  Twomdone(Sample& engine, SoundEvents& events, UiExecutor& ui);
  // Main thread: stops the thread, processing hand-overs until it has ended.
  ~Twomdone();
  void SampleEnded(int index);

 private:
  void Execute();

  Sample& engine_;
  SoundEvents& events_;
  UiExecutor& ui_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

class Sample {
 public:
  static constexpr int kSlots = 200;
  static constexpr int kStreamBytes = 12000;
  static constexpr int kStreamRate = 64000;
  static constexpr int kVoices = 8;

  Sample(UiExecutor& ui, DiagnosticsLog* log = nullptr);
  ~Sample();
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;

  // Opens the device through the back end; false (and no sound) when it cannot be opened.
  bool init_sound(std::unique_ptr<SoundBackend> backend, int rate);
  // The rate everything is mixed at before the device's own rate.
  bool set_format(int rate);
  bool create_buffer(std::shared_ptr<SoundBuffer>& slot, int rate, int bytes);
  bool write_buffer(SoundBuffer& buffer, int offset, const void* bytes, int count);
  void stream_sound(int extra, SoundGenerator generator, void* chip);
  void stream_sound2(int extra, SoundGenerator generator, void* chip);
  void reset();
  void stop_channels();
  void play(int slot);
  int32_t sample_length(int slot);
  int32_t sample_size(int slot);
  void start_sample(uint8_t slot, uint8_t channel);
  void play_on_channel(uint8_t slot, uint8_t channel);
  bool is_playing(int slot);
  void play_voice(int key, int voice);
  void stop_voice(int voice);
  void stop_voices();
  int voices_playing();
  void free_samples();
  void set_frequency(int rate);
  void set_volume(int level);
  void set_stereo(int flag);

  // decoders and WAV export (sample_decoders.cpp)
  // File lists are sorted case-blind and concatenated; an unreadable file throws
  // std::runtime_error naming it. Damage in a ROM is reported on the diagnostics log.
  // What one sound ROM may decode to in all, whatever its size: a whole 16 MB YMZ ROM is 32M
  // samples, and the MSM6376 addresses 2 MB. Each sample is held twice (its slot and its
  // buffer), so this keeps a hostile 64 MB ROM to a few hundred MB.
  static constexpr std::size_t kDecodedSamplesCeiling = 40u << 20;
  void load_oki_samples(std::vector<std::string> files, int level, int default_rate);
  void load_upd7759_samples(std::vector<std::string> files, int level, int rate);
  void load_ymz_samples(std::vector<std::string> files);

  // A sound ROM set decoded apart from the engine, so that any thread may decode one while
  // the main thread goes on; install_decoded then puts it into the slots (main thread). The
  // load_ operations above are the two in one.
  struct DecodedSlot {
    int slot = 0;
    std::vector<int16_t> pcm;
    int rate = 0;
    int32_t length = 0, size = 0;
  };
  struct YmzEntry {
    int slot = 0;
    int32_t start = 0;
    int rate = 0;
  };
  struct DecodedRom {
    std::vector<DecodedSlot> slots;
    bool sets_upd_map = false;
    std::array<std::array<uint8_t, 256>, 4> upd_map{};
    std::vector<YmzEntry> ymz;
    bool keeps_rom = false;  // the image stays for the board's ROM reads
    std::vector<uint8_t> rom;
    std::vector<std::string> notes;  // for the diagnostics log
  };
  static DecodedRom decode_oki_samples(std::vector<std::string> files, int level, int default_rate);
  static DecodedRom decode_upd7759_samples(std::vector<std::string> files, int level, int rate);
  static DecodedRom decode_ymz_samples(std::vector<std::string> files);
  void install_decoded(DecodedRom rom);
  // The last sound ROM image is stale once another loads: dropped before the next is decoded,
  // since holding both would double the peak.
  void drop_sound_rom();

  // A uPD7759 bank opens with its last sample number and a 32-bit signature.
  static bool is_upd7759_bank(const uint8_t* p, std::size_t size);
  int load_samp_samples(const uint8_t* image, std::size_t size);
  void oki_reset() { oki_ = {}; }
  int16_t oki_decode(int nibble);
  int16_t upd_decode(int nibble);
  struct YmzState {
    int32_t signal = 0;
    int32_t step = 127;
  };
  static int16_t ymz_decode(int nibble, YmzState& state);
  // Empty on success, else the reason.
  std::string save_wav(int slot, const std::filesystem::path& file_name);
  // Slot of sample j of uPD7759 bank k (0 when none).
  uint8_t upd_slot(int bank, int j) const;

  // YMZ280B-style voices (the SCORPION4 board's thread)
  void ymz_reset();
  void ymz_select(int reg) { ymz_register_select = reg; }
  void ymz_write(uint8_t data);
  uint8_t ymz_status();
  uint8_t ymz_read_rom();
  void ymz_key_on(int voice);
  void ymz_key_off(int voice);
  struct YmzVoice {
    int32_t busy = 0, start = 0, end = 0, mode = 0, loop_start = 0, loop_end = 0, key = 0, loop = 0,
            frequency = 0, pan = 0, level = 0, slot = 0;
  };
  std::array<YmzVoice, kVoices> ymz_voices{};
  int32_t ymz_register_select = 0;
  int32_t ymz_rom_address = 0;
  int32_t ymz_key_enable = 0;

  // The running board (SampleDone goes to it); main thread, null when none runs.
  void set_board(SampleDoneSink* board) { board_ = board; }
  SoundDevice* device() { return device_.get(); }
  SoundBuffer* stream_buffer(int i) { return streams_[static_cast<std::size_t>(i & 1)].get(); }

  std::array<Relaxed<int32_t>, 2> stream_write_pos{};
  Relaxed<int32_t> output_rate{0};
  Relaxed<int32_t> stereo_pan{0};

 private:
  friend class Twomdone;
  struct Slot {
    std::shared_ptr<SoundBuffer> buffer;
    std::vector<int16_t> pcm;
    int32_t length = 0;  // sample_length
    int32_t size = 0;    // sample_size
    int32_t rate = 0;
  };
  void stream(int index, int extra, SoundGenerator generator, void* chip);
  // Stores a decoded slot and gives it a buffer (none for empty PCM).
  void install(int slot, std::vector<int16_t> pcm, int rate, int32_t length, int32_t size);
  void sample_done(int channel);
  void log(const std::string& text, uint8_t category);
  void stop_slot_locked(int slot);
  void voice_from_slot_locked(int voice, int slot);

  UiExecutor& ui_;
  DiagnosticsLog* log_;
  std::atomic<SampleDoneSink*> board_{nullptr};
  std::unique_ptr<SoundDevice> device_;
  std::array<std::shared_ptr<SoundBuffer>, 2> streams_;
  SoundEvents channel_events_{2};
  std::unique_ptr<Twomdone> twomdone_;

  std::mutex streams_m_;
  // After the first fill a write position on the cursor means the ring is full, not empty.
  std::array<bool, 2> stream_filled_{};
  mutable std::mutex m_;
  std::array<Slot, kSlots> slots_;
  std::array<int32_t, 10> channel_sample_{};
  std::array<std::shared_ptr<SoundBuffer>, kVoices> voice_buffers_;
  std::array<int32_t, kSlots> samp_offsets_{};
  int32_t samp_count_ = 0;
  std::array<int32_t, kSlots> ymz_start_table_{};
  std::array<int32_t, 129> ymz_rates_{};
  std::array<std::array<uint8_t, 256>, 4> upd_sample_map_{};
  std::vector<uint8_t> sound_rom_;

  struct OkiState {
    int16_t signal = 0;
    int16_t step = 0;
  } oki_;
  struct UpdState {
    int32_t output = 0;
    int32_t accumulator = 0;
    int32_t step = 15;
  } upd_;
  static int16_t oki_step(OkiState& st, int nibble);
  static int16_t upd_step(UpdState& st, int nibble);
};

// The one engine of the process; null when the sound device could not be opened.
extern std::atomic<Sample*> SampleEngine;
