#include "machine/sound_bridge.h"

#include <stdexcept>

#include "machine/settings.h"
#include "machine/tsystem.h"
#include "platform/file_util.h"

namespace sound_bridge {

void StartSample(int slot, int channel) {
  Sample* e = SampleEngine.load();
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
  board.update_counts[TSystem::kSoundUpdates] += 1;
}

void LoadSampleRoms(const std::vector<std::string>& sound_roms) {
  Sample* e = SampleEngine.load();
  if (!e || sound_roms.empty()) return;
  std::vector<std::string> sorted = sound_roms;
  sort_file_names(sorted);
  uint8_t head[5] = {};
  std::string refusal;
  auto n = read_file_into(sorted.front(), head, sizeof head, &refusal);
  if (!n && !refusal.empty()) throw std::runtime_error(refusal);
  if (!n) throw std::runtime_error("Cannot open file \"" + sorted.front() + "\".");
  int volume = settings.machine_options.Volume;
  int level = volume == 0 ? 15 : volume == 1 ? 8 : 0;
  settings.run_flags.sound_rom_loaded = 1;
  if (Sample::is_upd7759_bank(head, *n)) {
    e->load_upd7759_samples(sorted, level, 8000);
    settings.machine_options.sample_rom_kind = 1;
  } else {
    e->load_oki_samples(sorted, level, settings.sound_settings.SampleRate);
    settings.machine_options.sample_rom_kind = 0;
  }
}

void LoadUpd7759Roms(const std::vector<std::string>& sound_roms, int rate) {
  Sample* e = SampleEngine.load();
  if (!e || sound_roms.empty()) return;
  e->load_upd7759_samples(sound_roms, (2 - settings.machine_options.Volume) * 8, rate);
  settings.run_flags.sound_rom_loaded = 1;
}

void LoadYmzRoms(const std::vector<std::string>& sound_roms) {
  Sample* e = SampleEngine.load();
  if (!e || sound_roms.empty()) return;
  e->load_ymz_samples(sound_roms);
  e->set_stereo(settings.sound_settings.Channels);
  settings.run_flags.sound_rom_loaded = 1;
}

void DecodeSoundRoms(SoundDecoder decoder, int arg, const std::vector<std::string>& sound_roms) {
  switch (decoder) {
    case SoundDecoder::kNone:
      break;
    case SoundDecoder::kSampleRoms:
      LoadSampleRoms(sound_roms);
      break;
    case SoundDecoder::kUpd7759Roms:
      LoadUpd7759Roms(sound_roms, arg);
      break;
    case SoundDecoder::kYmzRoms:
      LoadYmzRoms(sound_roms);
      break;
  }
}

void LoadSoundRoms(SoundDecoder decoder, int arg, std::vector<std::string>& sound_roms,
                   const std::vector<std::string>& chosen) {
  if (!sound_roms.empty()) {
    if (Sample* e = SampleEngine.load()) e->free_samples();
    sound_roms.clear();
  }
  sound_roms.insert(sound_roms.end(), chosen.begin(), chosen.end());
  sort_file_names(sound_roms);
  if (settings.run_flags.sound_disabled) return;
  DecodeSoundRoms(decoder, arg, sound_roms);
}

}  // namespace sound_bridge
