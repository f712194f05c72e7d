/*
 * Passes sound requests on to the engine behind SampleEngine and turns sound ROM files into
 * samples it can play. Functions that need the engine load the pointer once and work with that
 * copy. A ROM set travels through plan, decode and install in one SoundRomLoad, and the one-call
 * loaders run the three steps back to back.
 */
#include "machine/sound_bridge.h"

#include <stdexcept>

#include "machine/settings.h"
#include "machine/tsystem.h"
#include "platform/file_util.h"

namespace sound_bridge {

void StartSample(int slot, int channel) {
  Sample* e = SampleEngine.load();
  // The range check comes before the narrowing to uint8_t: slot 256 would otherwise turn into slot
  // 0, which is a stop. Slot 0 skips the length test because it has no sample of its own, while an
  // empty slot is ignored.
  if (!e || slot < 0 || slot > 255 || channel < 0 || channel > 255) return;
  if (slot == 0 || e->sample_length(slot) != 0)
    e->start_sample(static_cast<uint8_t>(slot), static_cast<uint8_t>(channel));
}

void PlaySampleOnChannel(int slot, int channel) {
  Sample* e = SampleEngine.load();
  if (!e || slot < 0 || slot > 255 || channel < 0 || channel > 255) return;
  if (slot == 0 || e->sample_length(slot) != 0)
    e->play_on_channel(static_cast<uint8_t>(slot), static_cast<uint8_t>(channel));
}

void PlayVoice(int key, int voice) {
  if (Sample* e = SampleEngine.load()) e->play_voice(key, voice);
}

void StopVoice(int voice) {
  if (Sample* e = SampleEngine.load()) e->stop_voice(voice);
}

void StopVoices() {
  if (Sample* e = SampleEngine.load()) e->stop_voices();
}

int LoadRomSamples(const uint8_t* image, std::size_t size) {
  Sample* e = SampleEngine.load();
  if (!e) return 0;
  int n = e->load_samp_samples(image, size);
  settings.run_flags.sound_rom_loaded = 1;
  return n;
}

void refill_streams(TSystem& board, const StreamSource& stream0, const StreamSource& stream1) {
  Sample* e = SampleEngine.load();
  if (!e) return;
  if (stream0.fill) e->stream_sound(stream0.extra, stream0.fill, stream0.chip);
  if (stream1.fill) e->stream_sound2(stream1.extra, stream1.fill, stream1.chip);
  // Counted even when neither source has a generator, but not without an engine.
  board.update_counts[TSystem::kSoundUpdates] += 1;
}

bool PlanSoundRoms(SoundDecoder decoder, int arg, const std::vector<std::string>& sound_roms,
                   SoundRomLoad& load) {
  Sample* e = SampleEngine.load();
  if (!e || sound_roms.empty() || decoder == SoundDecoder::kNone) return false;
  load.decoder = decoder;
  load.files = sound_roms;
  const int volume = settings.machine_options.Volume;
  switch (decoder) {
    case SoundDecoder::kNone:
      return false;
    case SoundDecoder::kSampleRoms: {
      // Sorted before the read below, since the first file in order decides the chip kind for the
      // whole set.
      sort_file_names(load.files);
      uint8_t head[5] = {};
      std::string refusal;
      auto n = read_file_into(load.files.front(), head, sizeof head, &refusal);
      if (!n && !refusal.empty()) throw std::runtime_error(refusal);
      if (!n) throw std::runtime_error("Cannot open file \"" + load.files.front() + "\".");
      // Volume 0, 1 and 2 give levels 15, 8 and 0 here; the uPD7759 case below gives 16, 8 and 0.
      load.level = volume == 0 ? 15 : volume == 1 ? 8 : 0;
      load.upd7759 = Sample::is_upd7759_bank(head, *n);
      load.rate = load.upd7759 ? 8000 : settings.sound_settings.SampleRate.load();
      if (!load.upd7759) e->drop_sound_rom();
      break;
    }
    case SoundDecoder::kUpd7759Roms:
      load.upd7759 = true;
      load.level = (2 - volume) * 8;
      load.rate = arg;
      break;
    case SoundDecoder::kYmzRoms:
      e->drop_sound_rom();
      break;
  }
  return true;
}

// Works only on the plan and the static decoders, never on the engine or the settings, which is
// what lets it leave the main thread. It tests the flag and not the decoder, because a kSampleRoms
// set may have turned out to be either kind.
void DecodePlannedRoms(SoundRomLoad& load) {
  if (load.decoder == SoundDecoder::kYmzRoms)
    load.decoded = Sample::decode_ymz_samples(load.files);
  else if (load.upd7759)
    load.decoded = Sample::decode_upd7759_samples(load.files, load.level, load.rate);
  else
    load.decoded = Sample::decode_oki_samples(load.files, load.level, load.rate);
}

void InstallSoundRoms(SoundRomLoad& load) {
  // Loaded afresh, as the engine may have gone since the plan; the decoded samples are then not
  // installed and no flag changes.
  Sample* e = SampleEngine.load();
  if (!e) return;
  e->install_decoded(std::move(load.decoded));
  if (load.decoder == SoundDecoder::kYmzRoms) e->set_stereo(settings.sound_settings.Channels);
  // Only this decoder detects the kind from the file, so only it records the result.
  if (load.decoder == SoundDecoder::kSampleRoms)
    settings.machine_options.sample_rom_kind = load.upd7759 ? 1 : 0;
  settings.run_flags.sound_rom_loaded = 1;
}

void DecodeSoundRoms(SoundDecoder decoder, int arg, const std::vector<std::string>& sound_roms) {
  SoundRomLoad load;
  if (!PlanSoundRoms(decoder, arg, sound_roms, load)) return;
  // A throw here leaves before the install, so the loaded flag keeps its value.
  DecodePlannedRoms(load);
  InstallSoundRoms(load);
}

void LoadSampleRoms(const std::vector<std::string>& sound_roms) {
  DecodeSoundRoms(SoundDecoder::kSampleRoms, 0, sound_roms);
}

void LoadUpd7759Roms(const std::vector<std::string>& sound_roms, int rate) {
  DecodeSoundRoms(SoundDecoder::kUpd7759Roms, rate, sound_roms);
}

void LoadYmzRoms(const std::vector<std::string>& sound_roms) {
  DecodeSoundRoms(SoundDecoder::kYmzRoms, 0, sound_roms);
}

bool ReplaceSoundRoms(std::vector<std::string>& sound_roms,
                      const std::vector<std::string>& chosen) {
  // The list is replaced even when sound is disabled; only the return value tells the caller not
  // to decode.
  if (!sound_roms.empty()) {
    if (Sample* e = SampleEngine.load()) e->free_samples();
    sound_roms.clear();
  }
  sound_roms.insert(sound_roms.end(), chosen.begin(), chosen.end());
  sort_file_names(sound_roms);
  return settings.run_flags.sound_disabled == 0;
}

}  // namespace sound_bridge
