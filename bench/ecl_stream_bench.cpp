// Container throughput at the level layouts are saved at, against plain zlib on the same bytes.
//
// The figures are timings (the best of 21 runs of each), so they move with the machine's load. Last
// taken from the build folder with `taskset -c 7 bench/ecl_stream_bench` on a shared eight-core
// machine (load average 11-17): write 35 MB/s against zlib's 39 (0.90), read 247 MB/s against
// zlib's 287 (0.86); 7.3 MB of content packed to 2.0 MB (zlib alone 2.0 MB).
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "container/ecl_stream.h"

namespace {

void put_u32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// An uncompressed 24-bit BMP: a lamp (shaded disc) or a reel symbol strip.
void append_bmp(std::vector<uint8_t>& out, int w, int h, uint32_t seed, bool lamp) {
  int stride = (w * 3 + 3) & ~3;
  uint32_t data = static_cast<uint32_t>(stride * h);
  out.push_back('B');
  out.push_back('M');
  put_u32(out, 54 + data);
  put_u32(out, 0);
  put_u32(out, 54);
  put_u32(out, 40);
  put_u32(out, static_cast<uint32_t>(w));
  put_u32(out, static_cast<uint32_t>(h));
  put_u32(out, 1 | (24 << 16));
  for (int i = 0; i < 6; ++i) put_u32(out, 0);
  std::mt19937 rng(seed);
  uint8_t r = static_cast<uint8_t>(rng()), g = static_cast<uint8_t>(rng()),
          b = static_cast<uint8_t>(rng());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double d = lamp ? std::hypot(x - w / 2.0, y - h / 2.0) / (w / 2.0)
                      : ((y / 40) % 3 == 0 ? std::fabs(std::sin(x * 0.1 + y * 0.05)) : 1.2);
      double k = d < 1 ? 1 - 0.6 * d : 0.1;
      int noise = static_cast<int>(rng() % 3);
      out.push_back(static_cast<uint8_t>(std::min(255, static_cast<int>(b * k) + noise)));
      out.push_back(static_cast<uint8_t>(std::min(255, static_cast<int>(g * k) + noise)));
      out.push_back(static_cast<uint8_t>(std::min(255, static_cast<int>(r * k) + noise)));
    }
    for (int p = w * 3; p < stride; ++p) out.push_back(0);
  }
}

std::vector<uint8_t> layout_content(std::size_t target) {
  std::vector<uint8_t> out;
  uint32_t n = 0;
  while (out.size() < target) {
    std::string rec = "TLamp2 Lamp" + std::to_string(n) + " Left " + std::to_string(n * 13 % 800) +
                      " Top " + std::to_string(n * 7 % 600) + " Tag " + std::to_string(n % 256);
    out.insert(out.end(), rec.begin(), rec.end());
    if (n % 8 == 7)
      append_bmp(out, 80, 800, n, false);
    else
      append_bmp(out, 48, 48, n, true);
    ++n;
  }
  out.resize(target);
  return out;
}

struct Best {
  double wall = 1e9, cpu = 1e9;  // seconds
};

// Best times of each of two jobs, run in turns so that a busy machine slows both alike.
std::pair<Best, Best> best_pair(const std::function<void()>& a, const std::function<void()>& b,
                                int runs = 21) {
  auto time = [](const std::function<void()>& fn, Best& best) {
    const BenchClock clock;
    fn();
    best.wall = std::min(best.wall, clock.wall_seconds());
    best.cpu = std::min(best.cpu, clock.cpu_seconds());
  };
  Best best_a, best_b;
  for (int i = 0; i < runs; ++i) {
    time(a, best_a);
    time(b, best_b);
  }
  return {best_a, best_b};
}

}  // namespace

int main() {
  const auto content = layout_content(7 * 1024 * 1024);
  const double mb = content.size() / 1e6;

  std::vector<uint8_t> zbuf(compressBound(content.size()));
  uLongf zlen = 0;
  TMemoryStream file;
  TMemoryStream source(content);
  auto [z_write, c_write] = best_pair(
      [&] {
        zlen = zbuf.size();
        compress2(zbuf.data(), &zlen, content.data(), content.size(), 5);
      },
      [&] {
        TECLStream ecl(&file, eclNormal, "", true);
        ecl.LoadFromStream(source);
      });
  std::vector<uint8_t> zout(content.size());
  TMemoryStream back;
  auto [z_read, c_read] = best_pair(
      [&] {
        uLongf n = zout.size();
        uncompress(zout.data(), &n, zbuf.data(), zlen);
      },
      [&] {
        TECLStream ecl(&file, eclNone, "", false);
        ecl.SaveToStream(back);
      });
  if (back.bytes() != content || zout != content) {
    std::printf("round trip failed\n");
    return 1;
  }

  std::printf("content %.1f MB, container %.1f MB (plain zlib %.1f MB)\n", mb,
              file.bytes().size() / 1e6, zlen / 1e6);
  std::printf("write: container %.0f MB/s, zlib %.0f MB/s, ratio %.2f (by CPU time %.0f, %.0f)\n",
              mb / c_write.wall, mb / z_write.wall, z_write.wall / c_write.wall, mb / c_write.cpu,
              mb / z_write.cpu);
  std::printf("read:  container %.0f MB/s, zlib %.0f MB/s, ratio %.2f (by CPU time %.0f, %.0f)\n",
              mb / c_read.wall, mb / z_read.wall, z_read.wall / c_read.wall, mb / c_read.cpu,
              mb / z_read.cpu);
  return 0;
}
