/*
 * Holds the one settings record and the switch input bytes, returns them to the state that comes
 * before a game load, and turns key texts into switch codes. The reset assigns the record field by
 * field and clears the inputs last, all while the file-loading flag is up.
 */
#include "machine/settings.h"

#include <cstring>

settings_record settings;
std::array<Relaxed<uint8_t>, 16> InputMatrix{};
Relaxed<int32_t> AuxInputDebounce{0};
Relaxed<int32_t> AuxInputPending{0};

void clear_inputs() {
  for (auto& b : InputMatrix) b = 0;
  AuxInputDebounce = 0;
  AuxInputPending = 0;
}

void reset_settings(settings_record& s) {
  s.run_flags.file_loading = 1;

  auto& m = s.machine_options;
  m.sample_rom_kind = 0;
  m.Delay = 5000;
  m.DMDelay = 5000;
  m.Hopper = 0;
  m.Extender = 0;
  m.DataType = 0;
  m.Reel = 0;
  m.LED = 0;
  m.AudioType = 0;
  m.Volume = 0;

  auto& b = s.board_options;
  b.lvd = 0;
  b.display_port = 0;
  b.reel_lamp_x = 0;
  b.reel_lamp_y = 0;
  b.TwoLines = 0;
  b.aux_invert = 0;
  b.door_invert = 0;
  b.J2 = 0;
  b.mpu5_hopper_type = 0;
  b.rotary_switch = 0;
  b.hopper_input_bits = 80;
  b.CoinMech = 0;
  b.sec_fitted = 0;

  auto& k = s.key_settings;
  k.Stake = 0;
  k.Jackpot = 0;
  k.Percentage = 0;
  k.stake_key = 0;
  k.jackpot_key = 0;
  k.percentage_key = 0;

  for (auto& d : s.dip_switches) d = 0;
  s.door_switches.back_door = 0;
  s.door_switches.cash_door = 0;

  auto& c = s.cash_totals;
  int32_t vtp = c.VTP;  // the registry's counter, not the game's
  c.TotalIn = 0;
  c.TotalOut = 0;
  c.SetPercent = 0;
  c.cash_in_since_start = 0;
  c.cash_out_since_start = 0;
  c.VTP = vtp;

  auto& v = s.coin_values;
  for (auto* table : {&v.InMeter, &v.OutMeter, &v.InTriac, &v.OutTriac, &v.InSEC, &v.OutSEC})
    for (auto& e : *table) e = 0;
  // Set after the loop above, which would zero them again.
  v.InMeter[0] = 1;
  v.OutMeter[1] = 1;

  // Minus one and not 0, because 0 is input number 0 in its stored form, number << 8.
  s.sense.MeterSense = -1;
  s.sense.TriacSense = -1;
  s.sense.MeterSenseMask = 255;
  s.sense.TriacSenseMask = 255;

  s.sound_settings.SampleRate = 16000;
  s.sound_settings.Channels = 1;

  for (auto& t : s.sec_counters.texts) t.fill(0);
  for (auto& val : s.sec_counters.values) val = 0;
  s.game_identity.name.fill(0);
  s.game_identity.version.fill(0);
  for (auto& e : s.io_map) e = {};

  clear_inputs();
  s.run_flags.file_loading = 0;
}

// The code is the position in the list, so "20p" gives 2. Text that is not listed gives 0, the
// same as "5p".
int stake_key_code(const char* text) {
  static const char* const kStakes[] = {"5p", "10p", "20p", "25p", "30p"};
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(text, kStakes[i]) == 0) return i;
  return 0;
}

// The codes do not follow the list order, so each text carries its own: "£10C" gives 7. The match
// is exact, and an unlisted text gives 0, which no entry uses.
int jackpot_key_code(const char* text) {
  struct Entry {
    const char* text;
    int code;
  };
  static const Entry kJackpots[] = {{"£5C", 8},  {"£8T", 6},  {"£8C", 5},
                                    {"£10C", 7}, {"£15C", 9}, {"£25C", 10}};
  for (const auto& e : kJackpots)
    if (std::strcmp(text, e.text) == 0) return e.code;
  return 0;
}
