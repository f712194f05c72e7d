// The machine settings of the loaded game and the switch inputs: one process-wide record that
// the user interface writes and the running board reads at every access.
#pragma once

#include <array>
#include <cstdint>

#include "devices/sec_counters.h"
#include "platform/relaxed.h"

struct settings_record {
  struct RunFlags {
    Relaxed<uint8_t> sound_rom_loaded{0};
    Relaxed<uint8_t> file_loading{0};
    Relaxed<uint8_t> io_monitor_open{0};
    Relaxed<uint8_t> sound_disabled{0};
  } run_flags;

  struct MachineOptions {
    Relaxed<int32_t> sample_rom_kind{0};  // 0 MSM6376 phrase ROM, 1 uPD7759 ROM
    Relaxed<int32_t> Delay{5000};
    Relaxed<int32_t> DMDelay{5000};
    Relaxed<int32_t> Hopper{0};
    Relaxed<int32_t> Extender{0};
    Relaxed<int32_t> DataType{0};
    Relaxed<int32_t> Reel{0};
    // Always the list index 0-3 in memory; the files store 4 and 5 for 2 and 3.
    Relaxed<int32_t> LED{0};
    Relaxed<int32_t> AudioType{0};
    Relaxed<int32_t> Volume{0};
  } machine_options;

  struct BoardOptions {
    Relaxed<int32_t> lvd{0};
    Relaxed<int32_t> display_port{0};
    Relaxed<int32_t> reel_lamp_x{0};
    Relaxed<int32_t> reel_lamp_y{0};
    Relaxed<int32_t> TwoLines{0};
    Relaxed<int32_t> aux_invert{0};   // bit 1 Aux1, bit 0 Aux2
    Relaxed<int32_t> door_invert{0};  // 0 or 128
    Relaxed<int32_t> J2{0};
    Relaxed<int32_t> mpu5_hopper_type{0};
    Relaxed<int32_t> rotary_switch{0};
    Relaxed<int32_t> hopper_input_bits{80};
    Relaxed<int32_t> CoinMech{0};
    Relaxed<int32_t> sec_fitted{0};
  } board_options;

  struct KeySettings {
    Relaxed<uint8_t> Stake{0};
    Relaxed<uint8_t> Jackpot{0};
    Relaxed<uint8_t> Percentage{0};
    Relaxed<uint8_t> stake_key{0};
    Relaxed<uint8_t> jackpot_key{0};
    Relaxed<uint8_t> percentage_key{0};
  } key_settings;

  std::array<Relaxed<uint8_t>, 3> dip_switches{};

  struct DoorSwitches {
    Relaxed<int32_t> back_door{0};
    Relaxed<int32_t> cash_door{0};
  } door_switches;

  struct CashTotals {
    Relaxed<int32_t> TotalIn{0};
    Relaxed<int32_t> TotalOut{0};
    Relaxed<int32_t> SetPercent{0};
    Relaxed<int32_t> cash_in_since_start{0};
    Relaxed<int32_t> cash_out_since_start{0};
    Relaxed<int32_t> VTP{0};
  } cash_totals;

  struct CoinValues {
    std::array<Relaxed<int32_t>, 10> InMeter{};
    std::array<Relaxed<int32_t>, 10> OutMeter{};
    std::array<Relaxed<int32_t>, 10> InTriac{};
    std::array<Relaxed<int32_t>, 10> OutTriac{};
    std::array<Relaxed<int32_t>, 10> InSEC{};
    std::array<Relaxed<int32_t>, 10> OutSEC{};
  } coin_values;

  struct Sense {
    Relaxed<int32_t> MeterSense{-1};  // input number << 8, or -1 for none
    Relaxed<int32_t> TriacSense{-1};
    Relaxed<int32_t> MeterSenseMask{255};
    Relaxed<int32_t> TriacSenseMask{255};
  } sense;

  struct SoundSettings {
    Relaxed<int32_t> SampleRate{16000};
    Relaxed<int32_t> OutputRate{64000};
    Relaxed<int32_t> Channels{1};  // 1 stereo, 0 mono
  } sound_settings;

  using SecCounters = ::SecCounters;
  static constexpr int kSecCounters = ::SecCounters::kCount;
  SecCounters sec_counters;

  struct GameIdentity {
    std::array<char, 101> name{};
    std::array<char, 8> version{};
  } game_identity;

  // Edited by the configuration window while a SYSTEM80 board reads it.
  struct IoMapEntry {
    Relaxed<uint8_t> type{0};  // 0 lamp, 1 unused, 2 meter, 3 triac, 4-7 LED forms
    Relaxed<uint8_t> value{0};
  };
  std::array<IoMapEntry, 512> io_map{};
};

// IO map entry types.
namespace io_type {
constexpr uint8_t kLamp = 0, kUnused = 1, kMeter = 2, kTriac = 3, kLedSeg = 4, kLedBcd = 5,
                  kLedSegDigit = 6, kLedBcdDigit = 7;
}

extern settings_record settings;

// 16 bytes of switch inputs: input n is bit n & 7 of byte (n >> 3) & 15; set = closed.
extern std::array<Relaxed<uint8_t>, 16> InputMatrix;

inline bool input_pressed(int n) {
  return (InputMatrix[(n >> 3) & 15] >> (n & 7)) & 1;
}
inline void set_input(int n, bool pressed) {
  auto& byte = InputMatrix[(n >> 3) & 15];
  uint8_t bit = static_cast<uint8_t>(1u << (n & 7));
  // Atomic: a board thread may change other bits of the same byte.
  if (pressed)
    byte.fetch_or(bit);
  else
    byte.fetch_and(static_cast<uint8_t>(~bit));
}

// Delayed release of auxiliary inputs for boards that poll them slowly: the main window sets
// the pending bits and the count, the board counts down and clears the bits when it runs out.
extern Relaxed<int32_t> AuxInputDebounce;
extern Relaxed<int32_t> AuxInputPending;

// The reset before a game is loaded: every field to its reset value, the inputs, SEC
// counters, IO map and game name cleared. The file-loading flag is 1 during it and 0 after.
// Run-time flags that belong to the program, not the game (IO monitor open, sound disabled,
// sound ROM loaded) are kept.
void reset_settings(settings_record& s = settings);
void clear_inputs();

// The stake key code of a stake list text ("" and "5p" give 0), the jackpot key code of a
// jackpot text, as the switch inputs present them.
int stake_key_code(const char* text);
int jackpot_key_code(const char* text);
