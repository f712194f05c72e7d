// reels: up to ten stepper-motor reels of 96 half-steps that follow their coil patterns,
// with the optic bits the program reads back; driven by the MPU4, MPU3 and two other boards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/relaxed.h"

class SnapshotReader;
class SnapshotWriter;

class reels {
 public:
  static constexpr int kReels = 10;
  static constexpr int kSteps = 96;
  static constexpr std::size_t kStateSize = 62;

  std::array<uint8_t, kReels> steps_per_symbol{};
  std::array<int32_t, kReels> offset{};
  std::array<uint8_t, kReels> opto_type{};  // optic window kind 0-3
  std::array<uint8_t, kReels> last_pattern{};
  uint8_t optic_byte = 0;
  std::array<int32_t, kReels> position{};
  std::array<uint8_t, kReels> changed{};
  std::array<uint8_t, kReels> display_position{};  // (96 - position) mod 96
  uint8_t selected_reel = 0;

  // The machine's reel wiring option, read at each step: only wiring 0 drives the optic byte.
  // The board points it at the settings; unset reads as 0.
  const Relaxed<int32_t>* wiring = nullptr;

  reels() { reset(); }
  explicit reels(const Relaxed<int32_t>* wiring) : reels() { this->wiring = wiring; }
  void reset();
  // True when the reel moved.
  bool step_reel(int pattern, int reel);
  void step_pair_low(uint8_t byte);
  void step_pair_high(uint8_t byte);
  // The reel's coils on bits 7, 5, 3 and 0 of the byte.
  bool step_reel_bits(uint8_t byte, int reel);
  void step_reels45(uint8_t byte);
  void step_two_phase(uint8_t byte);

  void save_state(SnapshotWriter& w) const;
  void load_state(SnapshotReader& r);

 private:
  static bool valid(int reel) { return reel >= 0 && reel < kReels; }
  void step_if_new(int pattern, int reel);
  void update_optic(int reel);
};
