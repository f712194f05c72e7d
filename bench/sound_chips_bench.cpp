// Rendering speed of the AY-3-8910, the YM2413 and the SN76496, in output samples per second
// and as a multiple of real time at 64000 Hz. Goals on one core: the AY 500x, the YM2413 with
// all nine channels playing 200x; a silent chip should cost next to nothing.
//
// The figures are Google Benchmark timings, so they move with the machine's load. Last taken from
// the build folder with `taskset -c 7 bench/sound_chips_bench` (no filter, default minimum time) on
// a shared eight-core machine (load average 11-17), as multiples of real time: BM_Ay8910/1 375x,
// /16 671x; BM_Ym2413_NineChannels 131x, BM_Ym2413_Rhythm 126x; the silent chips 1,781x (AY, /0) to
// 310,000x (AY, /1).
#include <benchmark/benchmark.h>

#include <vector>

#include "devices/ay8910.h"
#include "devices/sn76496.h"
#include "devices/ym2413.h"

namespace {

// The refill size of one stream buffer.
constexpr int kBlock = 6000;

// Renders blocks until the library has its figure; reports samples and real-time multiples.
template <class Chip>
void run(benchmark::State& state, Chip& chip) {
  std::vector<int16_t> buf(kBlock);
  int64_t samples = 0;
  for (auto _ : state) {
    chip.fill_buffer(buf.data(), kBlock);
    benchmark::DoNotOptimize(buf.data());
    samples += kBlock;
  }
  state.SetItemsProcessed(samples);
  state.counters["realtime_x"] =
      benchmark::Counter(static_cast<double>(samples) / 64000.0, benchmark::Counter::kIsRate);
}

// Three tones, noise on two channels and an envelope on one: the busy case of the renderer.
void BM_Ay8910(benchmark::State& state) {
  ay8910 chip;
  const std::pair<int, int> regs[] = {{0, 0x40},
                                      {1, 0x01},
                                      {2, 0x7F},
                                      {3, 0x00},
                                      {4, 0x20},
                                      {5, 0x03},
                                      {6, static_cast<int>(state.range(0))},
                                      {7, 0x28},
                                      {8, 0x0F},
                                      {9, 0x0C},
                                      {10, 0x10},
                                      {11, 0x00},
                                      {12, 0x08},
                                      {13, 0x0E}};
  for (auto [r, v] : regs) chip.write(r, static_cast<uint8_t>(v));
  run(state, chip);
}
BENCHMARK(BM_Ay8910)->Arg(1)->Arg(16);

// A game at rest: tones and noise running at volume 0 (the state after reset), or the chip
// silenced with its mixer closed.
void BM_Ay8910_Silent(benchmark::State& state) {
  ay8910 chip;
  if (state.range(0)) {
    chip.write(7, 0x3F);
    for (int r = 8; r <= 10; ++r) chip.write(r, 0);
  }
  run(state, chip);
}
BENCHMARK(BM_Ay8910_Silent)->Arg(0)->Arg(1);

// All nine melodic channels keyed on with built-in instruments, vibrato and tremolo among them.
void BM_Ym2413_NineChannels(benchmark::State& state) {
  ym2413 chip;
  for (int c = 0; c < 9; ++c) {
    chip.write_register(0x30 + c, static_cast<uint8_t>((c + 1) << 4));
    chip.write_register(0x10 + c, static_cast<uint8_t>(0x80 + 13 * c));
    chip.write_register(0x20 + c, static_cast<uint8_t>(0x30 | (c % 4) << 1 | 1));
  }
  run(state, chip);
}
BENCHMARK(BM_Ym2413_NineChannels);

// Six melodic channels and the five percussion voices.
void BM_Ym2413_Rhythm(benchmark::State& state) {
  ym2413 chip;
  for (int c = 0; c < 6; ++c) {
    chip.write_register(0x30 + c, static_cast<uint8_t>((c + 1) << 4));
    chip.write_register(0x10 + c, static_cast<uint8_t>(0x80 + 13 * c));
    chip.write_register(0x20 + c, static_cast<uint8_t>(0x30 | (c % 4) << 1 | 1));
  }
  for (auto [r, v] : {std::pair{0x16, 0x20},
                      {0x17, 0x50},
                      {0x18, 0xC0},
                      {0x26, 0x05},
                      {0x27, 0x05},
                      {0x28, 0x01},
                      {0x0E, 0x3F}})
    chip.write_register(r, static_cast<uint8_t>(v));
  run(state, chip);
}
BENCHMARK(BM_Ym2413_Rhythm);

// Silent: nothing keyed since reset (0), or nine notes played and released to their end (1).
void BM_Ym2413_Silent(benchmark::State& state) {
  ym2413 chip;
  if (state.range(0)) {
    for (int c = 0; c < 9; ++c) {
      chip.write_register(0x30 + c, static_cast<uint8_t>((c + 1) << 4));
      chip.write_register(0x10 + c, static_cast<uint8_t>(0x80 + 13 * c));
      chip.write_register(0x20 + c, static_cast<uint8_t>(0x10 | (c % 4) << 1 | 1));
    }
    std::vector<int16_t> buf(kBlock);
    chip.fill_buffer(buf.data(), kBlock);
    for (int c = 0; c < 9; ++c)
      chip.write_register(0x20 + c, static_cast<uint8_t>((c % 4) << 1 | 1));
    for (int i = 0; i < 100; ++i) chip.fill_buffer(buf.data(), kBlock);
  }
  run(state, chip);
}
BENCHMARK(BM_Ym2413_Silent)->Arg(0)->Arg(1);

// The SN76496 as it powers up: every channel attenuated to silence.
void BM_Sn76496_Silent(benchmark::State& state) {
  sn76496 chip;
  run(state, chip);
}
BENCHMARK(BM_Sn76496_Silent);

}  // namespace

BENCHMARK_MAIN();
