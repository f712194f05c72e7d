// DOTMATRIX: the 6809 display board beside a SCORPION2 main board. It takes command bytes from
// the main board through a ring, renders 21 rows of 9 bytes and reports busy in a status word.
// Its thread object TDOTMATRIX runs it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "cpu/m6809/mc6809.h"
#include "devices/alpha.h"
#include "machine/step_hooks.h"

class TDOTMATRIX;

class DOTMATRIX final : public mc6809 {
 public:
  static constexpr int kRingSize = 500;
  static constexpr int kFrameBytes = 189;
  static constexpr int kRowBytes = 9, kRows = 21;
  static constexpr uint32_t kRomSize = 0x10000, kRamSize = 0x2000;
  static constexpr int32_t kNmiPeriod = 8000, kNmiStepPeriod = 4000;

  DOTMATRIX() = default;
  DOTMATRIX(const DOTMATRIX&) = delete;
  DOTMATRIX& operator=(const DOTMATRIX&) = delete;

  alpha alpha_display;
  int32_t step_counter = 0;
  int32_t nmi_timer = 0;
  std::atomic<uint8_t> data_pending{0};
  uint8_t nmi_request = 0;
  uint8_t frame_changed = 0;
  int32_t frame_position = 0;
  int32_t column = 0;
  int32_t row = 0;
  std::atomic<int32_t> busy_value{0};  // read by the main board's thread
  std::array<uint8_t, kFrameBytes> frame{};
  std::array<uint8_t, kRomSize> rom{};
  std::array<uint8_t, kRamSize> ram{};
  // One producer (the main board's thread), one consumer (this board's CPU); each index has
  // one writer. One slot stays free, so equal indexes mean empty.
  std::array<uint8_t, kRingSize> ring{};
  std::atomic<int32_t> read_index{0};
  std::atomic<int32_t> write_index{0};
  TDOTMATRIX* owner = nullptr;

  uint8_t read(uint16_t address) override;
  void write(uint16_t address, uint8_t value) override;
  int32_t execute() override;

  friend struct StepHooks<DOTMATRIX>;  // its part of the shared step (machine/board_step.h)

  // Producer side: false when the ring is full (nothing is stored).
  bool try_push(uint8_t byte);
  // Producer side: the reader has taken every byte.
  bool ring_drained() const {
    return read_index.load(std::memory_order_acquire) ==
           write_index.load(std::memory_order_relaxed);
  }
  // Consumer side: the next byte; an empty ring gives the last byte again and moves nothing.
  uint8_t pop();
  // Consumer side, the ring read up to read_at: the pending flag cleared unless bytes wait.
  void settle_pending(int32_t read_at);

  uint8_t peek(uint16_t address) const {
    if (address >= 0x4000) return rom[address];
    return address < kRamSize ? ram[address] : 0;
  }

  void reset_board();

 private:
  void write_frame(uint8_t value);
};
