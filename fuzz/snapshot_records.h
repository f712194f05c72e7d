// The records the snapshot target loads, by the selector byte that opens each input; the seed
// writer uses the same list, so a seed always names its own record.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "cpu/m6809/mc6809.h"
#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/bfm_alpha.h"
#include "devices/hopper.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/ls138.h"
#include "devices/mc6821.h"
#include "devices/mc6840.h"
#include "devices/mc68681.h"
#include "devices/meters.h"
#include "devices/pulse_hopper.h"
#include "devices/reel_bank.h"
#include "devices/reels.h"
#include "devices/scn68681.h"
#include "devices/triacs.h"

namespace fuzz {

// A 6809 on flat RAM, for its register record.
class FlatCpu final : public mc6809 {
 public:
  std::array<uint8_t, 65536> mem{};
  uint8_t read(uint16_t a) override { return mem[a]; }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
};

using Records =
    std::tuple<alpha, ay8910, BFMalpha, hopper, lamps, led, ls138, mc6821, mc6840, mc68681, meters,
               pulse_hopper, reel_bank, reels, scn68681, triacs, FlatCpu>;

}  // namespace fuzz
