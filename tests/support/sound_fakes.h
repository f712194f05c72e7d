// Fakes for the sound tests: a board that records the engine's notices and a tone generator
// that writes a counting ramp.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/sample.h"
#include "machine/tsystem.h"

class SoundBoard final : public TSystem {
 public:
  explicit SoundBoard(BoardHost& host) : TSystem(host, "game.gam", "", {}) {}
  ~SoundBoard() override { Shutdown(); }

  std::mutex m;
  std::vector<int> done;  // channels, in order
  std::vector<std::thread::id> done_threads;
  std::function<void()> on_play_sample;

  void SampleDone(int channel) override {
    std::lock_guard<std::mutex> l(m);
    done.push_back(channel);
    done_threads.push_back(std::this_thread::get_id());
  }
  void PlaySample() override {
    if (on_play_sample) on_play_sample();
  }
  std::vector<int> done_calls() {
    std::lock_guard<std::mutex> l(m);
    return done;
  }
  int32_t GetPC() override { return 0; }
  int32_t ReadMemory(uint32_t) override { return 0; }
  void WriteMemory(uint32_t, uint8_t) override {}
  int32_t Disassemble(uint32_t, std::string& text) override {
    text.clear();
    return 1;
  }
  void ClearNvram() override {}
};

// A chip with the generators' member: sample k of its output is `first + k`.
struct RampChip {
  int16_t next = 1;
  std::vector<int> counts;
  void fill_buffer(int16_t* out, int count) {
    counts.push_back(count);
    for (int i = 0; i < count; ++i) out[i] = next++;
  }
};

// A "SAMP" image: one chunk per entry, each with `samples` samples at the rate and the data
// byte repeated.
struct SampChunk {
  uint32_t samples;
  int rate;
  uint8_t data = 0x71;
};
inline std::vector<uint8_t> samp_image(const std::vector<SampChunk>& chunks) {
  std::vector<uint8_t> v;
  for (const SampChunk& c : chunks) {
    const uint8_t head[16] = {'S',
                              'A',
                              'M',
                              'P',
                              1,
                              0,
                              static_cast<uint8_t>(c.samples >> 24),
                              static_cast<uint8_t>(c.samples >> 16),
                              static_cast<uint8_t>(c.samples >> 8),
                              static_cast<uint8_t>(c.samples),
                              static_cast<uint8_t>(c.rate >> 8),
                              static_cast<uint8_t>(c.rate),
                              0,
                              0,
                              0,
                              0};
    for (uint8_t b : head) v.push_back(b);
    v.resize(v.size() + c.samples / 2, c.data);
  }
  return v;
}
