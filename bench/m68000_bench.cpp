// Speed of the 68000-family core on a flat-RAM final board: a store, load and add loop.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_clock.h"
#include "cpu/m68000/mc68000_impl.h"

namespace {

class FlatBoard final : public mc68000 {
 public:
  FlatBoard() : ram(kSize, 0) {}

  int execute() override { return step_cpu(*this); }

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
  void write32(uint32_t a, uint32_t v, int) override {
    write16(a, v >> 16, 0);
    write16(a + 2, v, 0);
  }

  static constexpr uint32_t kSize = 1 << 20, kMask = kSize - 1;
  std::vector<uint8_t> ram;

 private:
  uint32_t word(uint32_t a) const {
    return static_cast<uint32_t>(ram[a & kMask] << 8 | ram[(a + 1) & kMask]);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long long count = argc > 1 ? std::atoll(argv[1]) : 100000000LL;
  FlatBoard board;
  const uint16_t program[] = {0x207C, 0x0000, 0x8000, 0x5280, 0x2080, 0x2210, 0xD481, 0x60F6};
  for (unsigned i = 0; i < sizeof program / 2; ++i) board.write16(0x1000 + 2 * i, program[i], 0);
  board.write32(0, 0x10000, 0);
  board.write32(4, 0x1000, 0);
  board.reset();
  long long cycles = 0;
  const BenchClock clock;
  for (long long i = 0; i < count; ++i) cycles += board.execute();
  const double secs = clock.wall_seconds(), cpu_secs = clock.cpu_seconds();
  std::printf("%.1f M instr/s (%lld instructions, %lld cycles, %.3f s, D2=%08X)\n",
              count / secs / 1e6, count, cycles, secs, board.D[2]);
  std::printf("by CPU time: %.1f M instr/s (%.3f s)\n", count / cpu_secs / 1e6, cpu_secs);
  return 0;
}
