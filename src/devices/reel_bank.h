// Six stepper reels with optic sensors, for the boards that drive reels by coil phases, by
// step/direction bits or through a serial reel controller (IMPACT, SCORPION4, M1A, MPS2,
// ACE1, SCORPION2, SYSTEM80, Proconn). The display refresh reads the shown positions and
// clears the changed flags.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/diag_sink.h"
#include "platform/snapshot.h"

class reel_bank {
 public:
  static constexpr int kReels = 6;
  static constexpr int kRecordBytes = 44;  // per reel; the last byte is padding, written 0
  static constexpr int kDefaultSteps = 96;
  static constexpr int kAce1Steps = 120;
  static constexpr int kReplySize = 10;  // longest reply (positions) is 9 characters

  struct Reel {
    // The layout reel's Offset, Flag and Stops, kept for the board; unused here.
    int32_t layout_offset = 0;
    int32_t layout_flag = 0;
    int32_t layout_stops = 0;
    int32_t total_steps = kDefaultSteps;
    int32_t position = 0;
    int32_t shown_position = 0;
    // The optic is active strictly between start and end.
    int32_t window_start = 0;
    int32_t window_end = 0;
    int32_t pending = 0;  // controller steps still to make; the sign is the direction
    int32_t offset = 0;   // between position and shown position
    uint8_t optic_inverted = 0;
    uint8_t motor_enabled = 0;
    uint8_t last_phase = 0;
  };

  // What the board's set-up takes from a layout reel.
  struct Setup {
    int32_t total_steps = kDefaultSteps;
    bool optic_inverted = false;
    int32_t opto_type = 0;  // 0-3
    int32_t display_offset = 0;
    int32_t layout_offset = 0;
    int32_t layout_flag = 0;
    int32_t layout_stops = 0;
  };

  reel_bank();

  void reset();
  // Applies one reel's layout values; a reel index, total or opto type out of range is
  // ignored and logged.
  void setup_reel(int reel, const Setup& s);

  void clear_phases();
  void set_phase(uint8_t pattern, int reel);
  void write_reels01(uint8_t b) { write_pair(b, 0); }
  void write_reels23(uint8_t b) { write_pair(b, 2); }
  void write_reels45(uint8_t b) { write_pair(b, 4); }
  void write_reels45_impact(uint8_t b) { write_pair(b, 4); }
  void write_reels0123(uint16_t w);
  void write_reels0123_reversed(uint16_t w);
  void step_reel(uint8_t pattern, int reel);
  void step_ace1(uint8_t b);

  // The reel controller: the command is the command character followed by its text; only
  // its last character selects the command. The reply stays valid until the next command.
  std::string_view command(std::string_view text);
  bool run_motors(int32_t cycles);
  void advance_motors();

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  std::array<char, kReplySize> reply{};
  uint8_t reply_length = 0;
  int32_t motor_accumulator = 0;
  int32_t motor_period = 0;  // cycles per controller step; 0 = motors stopped
  uint8_t optic_bits = 0;
  std::array<uint8_t, kReels> changed{};
  std::array<Reel, kReels> reels{};

  DiagSink log;

 private:
  void write_pair(uint8_t b, int first) {
    set_phase(b & 0x0F, first);
    set_phase(b >> 4, first + 1);
  }
  void update_optic(int reel);
  void set_reply(std::string_view text);
};
