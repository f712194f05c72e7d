// The PPM coder at container levels 3 and 4 beside zlib level 5 (the level layouts are saved
// at), on the same 512 KB blocks. "ratio" is packed bytes / unpacked bytes.
//
// Host instructions per decoded byte: "ppm_bench unpack LEVEL KIND RUNS" (LEVEL 3 or 4, KIND
// text or binary) unpacks the block RUNS times and nothing else; the difference of two
// callgrind runs cancels the start-up and the packing:
//   vg="taskset -c 6 valgrind --tool=callgrind --callgrind-out-file=/dev/null"
//   for n in 1 3; do $vg bench/ppm_bench unpack 3 text $n 2>&1 | grep Collected; done
// then (second - first) / (2 * 524288). Last measured from the build folder: level 3 text 88.2,
// binary 197.1; level 4 text 413.3, binary 354.8.
//
// The Google Benchmark cases (`taskset -c 7 bench/ppm_bench`, no filter) are timings, which move
// with the machine's load; their ratios do not: text 0.131 (level 3), 0.141 (level 4), 0.225
// (zlib); binary 0.162, 0.168, 0.309. Last timed on a shared eight-core machine (load average
// 11-17), unpacking text: level 3 16.3 ms, level 4 252 ms, zlib 1.95 ms.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "container/ecl_stream.h"
#include "container/ppm_coder.h"

namespace {

constexpr std::size_t kBlock = 0x80000;

// Component-stream-like text: property names, numbers and identifiers.
std::vector<uint8_t> text_block() {
  static const char* const kWords[] = {"object", "TLamp2", "Left",   "Top",  "Width", "Height",
                                       "Tag",    "Colour", "Shape",  "end",  "Hint",  "Caption",
                                       "reel",   "stake",  "button", "lamp", "coin",  "meter"};
  std::mt19937 rng(1);
  std::vector<uint8_t> v;
  while (v.size() < kBlock) {
    std::string w = kWords[rng() % std::size(kWords)];
    w += " = " + std::to_string(rng() % 640) + ((rng() % 4) ? "\r\n  " : "\r\n");
    v.insert(v.end(), w.begin(), w.end());
  }
  v.resize(kBlock);
  return v;
}

// 24-bit bitmap rows of shaded discs on a flat ground, with sparse noise: lamp pictures.
std::vector<uint8_t> binary_block() {
  std::mt19937 rng(2);
  std::vector<uint8_t> v(kBlock);
  const int width = 256;
  for (std::size_t i = 0; i < kBlock; ++i) {
    int px = static_cast<int>(i / 3);
    int x = px % width % 64 - 32, y = px / width % 64 - 32;
    int d2 = x * x + y * y;
    int shade = d2 < 900 ? 255 - d2 / 5 : 24;
    int channel = static_cast<int>(i % 3);
    int value = shade * (channel + 1) / 3;
    if (rng() % 8 == 0) value += static_cast<int>(rng() % 5) - 2;
    v[i] = static_cast<uint8_t>(value);
  }
  return v;
}

const std::vector<uint8_t>& block(int kind) {
  static const std::vector<uint8_t> text = text_block();
  static const std::vector<uint8_t> binary = binary_block();
  return kind == 0 ? text : binary;
}

struct Coder {
  const char* name;
  int mb;  // 0: zlib level 5
  int order;
};
constexpr Coder kCoders[] = {{"ppm_level3", 20, 5}, {"ppm_level4", 50, 16}, {"zlib_level5", 0, 0}};

std::vector<uint8_t> pack(const Coder& c, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(in.size() + in.size() / 20 + 50 + 64);
  if (c.mb) {
    out.resize(PPMCompressBuffer(in.data(), in.size(), out.data(), out.size(), c.mb, c.order));
  } else {
    uLongf n = out.size();
    compress2(out.data(), &n, in.data(), in.size(), 5);
    out.resize(n);
  }
  return out;
}

void set_counters(benchmark::State& state, const std::vector<uint8_t>& in, std::size_t packed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(in.size());
}

void BM_Pack(benchmark::State& state) {
  const Coder& c = kCoders[state.range(0)];
  const auto& in = block(static_cast<int>(state.range(1)));
  std::size_t packed = 0;
  for (auto _ : state) {
    auto out = pack(c, in);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(c.name) + (state.range(1) == 0 ? " text" : " binary"));
  set_counters(state, in, packed);
}

void BM_Unpack(benchmark::State& state) {
  const Coder& c = kCoders[state.range(0)];
  const auto& in = block(static_cast<int>(state.range(1)));
  auto packed = pack(c, in);
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::size_t n = 0;
    if (c.mb) {
      n = PPMDecompressBuffer(packed.data(), packed.size(), out.data(), out.size());
    } else {
      uLongf len = out.size();
      uncompress(out.data(), &len, packed.data(), packed.size());
      n = len;
    }
    if (n != in.size() || out != in) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  state.SetLabel(std::string(c.name) + (state.range(1) == 0 ? " text" : " binary"));
  set_counters(state, in, packed.size());
}

// 16 MB of zeros read back through the container: every context is deterministic, so this is
// the coder's fastest path, block after block with a fresh model each.
void BM_ReadZeros(benchmark::State& state) {
  const auto level = static_cast<TECLCompressionLevel>(state.range(0));
  const std::vector<uint8_t> zeros(16u << 20, 0);
  TMemoryStream file;
  {
    TECLStream ecl(&file, level, "", true);
    TMemoryStream src(zeros);
    ecl.LoadFromStream(src);
  }
  for (auto _ : state) {
    TMemoryStream copy(file.bytes());
    TECLStream ecl(&copy, eclNone, "", false);
    TMemoryStream out;
    ecl.SaveToStream(out);
    if (out.bytes() != zeros) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  state.SetLabel(level == eclGood ? "level 3" : "level 4");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * zeros.size()));
}

BENCHMARK(BM_Pack)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadZeros)->Arg(eclGood)->Arg(eclMax)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "unpack") == 0) {
    const int level = std::atoi(argv[2]);
    const int kind = std::strcmp(argv[3], "binary") == 0 ? 1 : 0;
    const int runs = std::atoi(argv[4]);
    if (level != 3 && level != 4) return 2;
    const Coder& c = kCoders[level - 3];
    const auto& in = block(kind);
    const auto packed = pack(c, in);
    std::vector<uint8_t> out(in.size());
    for (int i = 0; i < runs; ++i) {
      if (PPMDecompressBuffer(packed.data(), packed.size(), out.data(), out.size()) != in.size() ||
          out != in) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
      }
    }
    std::printf("%s %s: %d x %zu bytes\n", c.name, kind ? "binary" : "text", runs, in.size());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
