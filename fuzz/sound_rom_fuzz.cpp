// The sound ROM decoders: the first byte picks MSM6376 phrases, uPD7759 banks, "SAMP" chunks,
// the YMZ table, or the game's sample ROMs, whose first bytes choose between the first two as a
// game start does; the rest is the ROMs, each but the last ended by fuzz::kSeparator (up to
// four), under names whose case-blind order is not the input's, so that the game's sort picks
// the file that decides.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_sound.h"
#include "fuzz_support.h"
#include "machine/sound_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sample* engine = &fuzz::sample_engine();
  auto in = fuzz::select(data, size);
  if (!in.data) return 0;
  static const char* const kNames[] = {"sound_d.bin", "Sound_B.bin", "sound_c.bin", "SOUND_A.bin"};
  std::vector<std::string> roms;
  for (std::string_view part : fuzz::split_files(in.data, in.size)) {
    if (roms.size() == std::size(kNames)) break;
    roms.push_back(fuzz::write_scratch(kNames[roms.size()],
                                       reinterpret_cast<const uint8_t*>(part.data()), part.size())
                       .string());
  }
  if (roms.empty()) roms.push_back(fuzz::write_scratch(kNames[0], in.data, 0).string());
  engine->free_samples();
  try {
    switch (in.which % 5) {
      case 0:
        engine->load_oki_samples(roms, 8, 16000);
        break;
      case 1:
        engine->load_upd7759_samples(roms, 8, 0);
        break;
      case 2:
        engine->load_samp_samples(in.data, in.size);
        break;
      case 3:
        engine->load_ymz_samples(roms);
        break;
      default:
        sound_bridge::LoadSampleRoms(roms);
        break;
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
