// Mixer speed: 8 static samples and both stream buffers playing, in output frames per second.
//
// The figures are timings (each case runs for 2 s), so they move with the machine's load. Last
// taken from the build folder with `taskset -c 7 bench/sound_mixer_bench` on a shared eight-core
// machine (load average 11-17), in M output frames/s by wall time: 48000 Hz out of 64000 Hz 17.9
// (373x real time), 64000 out of 64000 24.3 (380x), 44100 out of 16000 44.8 (1016x).
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_clock.h"
#include "platform/sound/sound_device.h"

namespace {

struct Rates {
  double wall, cpu;  // output frames per second
};

Rates frames_per_second(int output_rate, int primary_rate) {
  auto backend = std::make_unique<NullSoundBackend>(output_rate);
  NullSoundBackend* out = backend.get();
  SoundDevice device(std::move(backend));
  device.Open();
  device.SetPrimaryFormat(primary_rate);
  std::vector<std::shared_ptr<SoundBuffer>> buffers;
  auto add = [&](int rate, int samples, double hz, int volume, int pan) {
    auto b = device.CreateBuffer(rate, samples * 2);
    int16_t *p1, *p2;
    int n1, n2;
    b->Lock(0, samples * 2, &p1, &n1, &p2, &n2);
    for (int i = 0; i < samples; ++i)
      p1[i] = static_cast<int16_t>(8000 * std::sin(i * hz * 6.2831853 / rate));
    b->Unlock();
    b->SetVolume(volume);
    b->SetPan(pan);
    b->Play(true);
    buffers.push_back(b);
  };
  for (int i = 0; i < 8; ++i) add(8000 + 2000 * i, 16000, 200.0 + 50 * i, -100 * i, 300 * (i - 4));
  add(64000, 6000, 440.0, 0, 0);  // the two 12000-byte stream buffers
  add(64000, 6000, 880.0, 0, 0);

  const int chunk = 1024;
  long total = 0;
  const BenchClock clock;
  double seconds = 0;
  while (seconds < 2.0) {
    for (int i = 0; i < 200; ++i) {
      out->advance(chunk);
      out->output().clear();
    }
    total += 200L * chunk;
    seconds = clock.wall_seconds();
  }
  return {total / seconds, total / clock.cpu_seconds()};
}

}  // namespace

int main() {
  const int cases[][2] = {{48000, 64000}, {64000, 64000}, {44100, 16000}};
  for (const auto& c : cases) {
    const Rates fps = frames_per_second(c[0], c[1]);
    std::printf(
        "output %d Hz, mixed at %d Hz: %.1f M output frames/s, %.0f x real time"
        " (by CPU time %.1f M, %.0f x)\n",
        c[0], c[1], fps.wall / 1e6, fps.wall / c[0], fps.cpu / 1e6, fps.cpu / c[0]);
  }
  return 0;
}
