// A 68000-family board on 1 MB of flat RAM for the core benches: `Base` is the core class
// (mc68000, or a processor with on-chip modules deriving from it). FlatRam holds the memory
// and the bus operations; a final board class on it supplies the step, in a unit of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_clock.h"

template <class Base>
class FlatRam : public Base {
 public:
  FlatRam() : ram(kSize, 0) {}

  uint32_t fetch8(uint32_t a, int) override { return ram[a & kMask]; }
  uint32_t fetch16(uint32_t a, int) override { return word(a); }
  uint32_t fetch32(uint32_t a, int) override { return word(a) << 16 | word(a + 2); }
  uint32_t fetch_opcode(uint32_t a, int) override { return word(a); }
  uint32_t read8(uint32_t a, int) override { return ram[a & kMask]; }
  uint32_t read16(uint32_t a, int) override { return word(a); }
  uint32_t read32(uint32_t a, int) override { return word(a) << 16 | word(a + 2); }
  void write8(uint32_t a, uint32_t v, int) override { ram[a & kMask] = static_cast<uint8_t>(v); }
  void write16(uint32_t a, uint32_t v, int) override {
    ram[a & kMask] = static_cast<uint8_t>(v >> 8);
    ram[(a + 1) & kMask] = static_cast<uint8_t>(v);
  }
  // Qualified: FlatRam is not final, and a virtual call here is not what a board pays.
  void write32(uint32_t a, uint32_t v, int) override {
    FlatRam::write16(a, v >> 16, 0);
    FlatRam::write16(a + 2, v, 0);
  }

  // The bench loop: store, load and add, round and round from 0x1000.
  void load_loop() {
    static constexpr uint16_t kProgram[] = {0x207C, 0x0000, 0x8000, 0x5280,
                                            0x2080, 0x2210, 0xD481, 0x60F6};
    load_program(kProgram);
  }

  // A program at 0x1000, the stack at the top of the first 64 KB.
  template <std::size_t N>
  void load_program(const uint16_t (&program)[N]) {
    for (unsigned i = 0; i < N; ++i) FlatRam::write16(0x1000 + 2 * i, program[i], 0);
    FlatRam::write32(0, 0x10000, 0);
    FlatRam::write32(4, 0x1000, 0);
  }

  static constexpr uint32_t kSize = 1 << 20, kMask = kSize - 1;
  std::vector<uint8_t> ram;

 private:
  uint32_t word(uint32_t a) const {
    return static_cast<uint32_t>(ram[a & kMask] << 8 | ram[(a + 1) & kMask]);
  }
};

struct LoopTiming {
  long long cycles = 0;
  double cpu_seconds = 0;
};

// Runs `count` instructions and prints the rate by wall and by CPU time.
template <class Board>
LoopTiming time_loop(Board& board, long long count) {
  LoopTiming t;
  const BenchClock clock;
  for (long long i = 0; i < count; ++i) t.cycles += board.execute();
  const double secs = clock.wall_seconds();
  t.cpu_seconds = clock.cpu_seconds();
  std::printf("%.1f M instr/s (%lld instructions, %lld cycles, %.3f s, D2=%08X)\n",
              count / secs / 1e6, count, t.cycles, secs, board.D[2]);
  std::printf("by CPU time: %.1f M instr/s (%.3f s)\n", count / t.cpu_seconds / 1e6, t.cpu_seconds);
  return t;
}
