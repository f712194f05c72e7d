// The sound ROM decoders: the first byte picks MSM6376 phrases, uPD7759 banks, "SAMP" chunks,
// the YMZ table, or the game's sample ROMs, whose first bytes choose between the first two as a
// game start does; the rest is the ROM.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_sound.h"
#include "fuzz_support.h"
#include "machine/sound_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sample* engine = &fuzz::sample_engine();
  auto in = fuzz::select(data, size);
  if (!in.data) return 0;
  const std::string rom = fuzz::write_scratch("sound.bin", in.data, in.size).string();
  engine->free_samples();
  try {
    switch (in.which % 5) {
      case 0:
        engine->load_oki_samples({rom}, 8, 16000);
        break;
      case 1:
        engine->load_upd7759_samples({rom}, 8, 0);
        break;
      case 2:
        engine->load_samp_samples(in.data, in.size);
        break;
      case 3:
        engine->load_ymz_samples({rom});
        break;
      default:
        sound_bridge::LoadSampleRoms({rom});
        break;
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
