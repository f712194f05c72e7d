#include <SDL.h>

#include <mutex>

#include "platform/sound/sound_device.h"

namespace {

class SdlBackend final : public SoundBackend {
 public:
  ~SdlBackend() override { close(); }

  bool open(Mixer mixer) override {
    if (device_ != 0) return true;
    // SDL would otherwise take over SIGINT and SIGTERM, and the program would no longer end
    // on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    mixer_ = std::move(mixer);
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlBackend::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device keeps its own rate; our mixer resamples to it.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  int rate() const override { return rate_; }

 private:
  static void callback(void* self, Uint8* stream, int len) {
    auto* b = static_cast<SdlBackend*>(self);
    b->mixer_(reinterpret_cast<int16_t*>(stream), len / 4);
  }

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 48000;
  Mixer mixer_;
};

}  // namespace

std::unique_ptr<SoundBackend> make_sdl_backend() {
  return std::make_unique<SdlBackend>();
}
