// The sound bridge: what the boards and the main window's sound ROM commands use of the sound
// engine. Every operation does nothing while SampleEngine is null (sound disabled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sample.h"
#include "sound/sound_decoder.h"

class TSystem;

namespace sound_bridge {

// Board operations (board thread, or the main thread running a board's queued sample requests).
void StartSample(int slot, int channel);
void PlaySampleOnChannel(int slot, int channel);
void PlayVoice(int key, int voice);
void StopVoice(int voice);
void StopVoices();
// The "SAMP" scan over a board's program image; the number of samples found.
int LoadRomSamples(const uint8_t* image, std::size_t size);

// One tone generator feeding a stream buffer; a default one feeds nothing.
struct StreamSource {
  SoundGenerator fill = nullptr;
  void* chip = nullptr;
  int extra = 0;
};
template <class Chip>
StreamSource source_of(Chip& chip, int extra = 0) {
  return {chip_generator<Chip>(), &chip, extra};
}
// A board's stream refill: renders the generators into stream buffer 0 and 1 and counts one
// sound refresh on the board. Boards call it from their step unless sound is disabled.
void refill_streams(TSystem& board, const StreamSource& stream0, const StreamSource& stream1 = {});

// Decode routines of the sound ROM list (main thread). Each sets the sound-ROM-loaded flag.
void LoadSampleRoms(const std::vector<std::string>& sound_roms);
void LoadUpd7759Roms(const std::vector<std::string>& sound_roms, int rate);
void LoadYmzRoms(const std::vector<std::string>& sound_roms);

// The decode routine a board's sound ROMs use (arg: the uPD7759 rate), at once.
void DecodeSoundRoms(SoundDecoder decoder, int arg, const std::vector<std::string>& sound_roms);

// The same in three steps, so that the decoding may leave the main thread: the plan reads the
// settings (main thread), the decoding does the work (any thread), the install hands it to
// the engine and sets the flags (main thread). Any step may throw std::runtime_error naming
// a file that cannot be read.
struct SoundRomLoad {
  SoundDecoder decoder = SoundDecoder::kNone;
  std::vector<std::string> files;
  int level = 0, rate = 0;
  bool upd7759 = false;  // the MPU4 and M1A sound ROMs may be either kind
  Sample::DecodedRom decoded;
};
// False when there is nothing to decode (sound disabled, no files, no sound ROM decoder).
bool PlanSoundRoms(SoundDecoder decoder, int arg, const std::vector<std::string>& sound_roms,
                   SoundRomLoad& load);
void DecodePlannedRoms(SoundRomLoad& load);
void InstallSoundRoms(SoundRomLoad& load);

// A Sound menu command after its open dialog: a previous set's samples are freed and the list
// becomes the chosen files in case-blind order. True when they are to be decoded (sound is
// not disabled).
bool ReplaceSoundRoms(std::vector<std::string>& sound_roms, const std::vector<std::string>& chosen);

}  // namespace sound_bridge
