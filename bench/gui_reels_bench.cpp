// Ten reels of each kind moved one step and drawn per refresh: 80 x 150 picture reels and
// 160 x 160 disc reels.
//
// The figures are Google Benchmark timings, so they move with the machine's load. Last taken from
// the build folder with `QT_QPA_PLATFORM=offscreen taskset -c 7 bench/gui_reels_bench` (no filter)
// on a shared eight-core machine (load average 11-17), a refresh of ten reels: BM_Reel 192 us,
// BM_FancyReel 317 us, BM_BandReel 341 us, BM_DiscReel 1,763 us.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "components/tbandreel.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"

namespace {

QImage band(int stops, int cell_h, int w) {
  QImage img(w, stops * cell_h, QImage::Format_RGB32);
  for (int i = 0; i < stops; ++i) {
    QPainter p(&img);
    p.fillRect(0, i * cell_h, w, cell_h, QColor::fromHsv((i * 23) % 360, 200, 230));
  }
  return img;
}

template <class R, class Setup>
void run(benchmark::State& state, int w, int h, int total, Setup setup) {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 10 * w + 20, h + 20);
  std::vector<R*> reels;
  for (int i = 0; i < 10; ++i) {
    auto r = std::make_unique<R>();
    r->SetBounds(i * w, 0, w, h);
    setup(*r);
    r->Loaded();
    reels.push_back(static_cast<R*>(panel.Add(std::move(r))));
  }
  panel.Render();
  int pos = 0;
  for (auto _ : state) {
    pos = (pos + 1) % total;
    for (auto* r : reels) r->SetPosition(pos);
    benchmark::DoNotOptimize(panel.Render().constBits());
  }
  state.counters["refreshes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Reel(benchmark::State& state) {
  run<TReel>(state, 80, 150, 96, [](TReel& r) {
    for (int i = 0; i < 16; ++i) {
      QImage s = band(1, 40, 40);
      s.fill(QColor::fromHsv(i * 20, 200, 230));
      r.SetByIndex(i, &s);
    }
    r.ReelLamps = true;
  });
}

void BM_FancyReel(benchmark::State& state) {
  run<TFancyReel>(state, 80, 150, 200, [](TFancyReel& r) {
    QImage b = band(25, 56, 78);
    r.SetBand(&b);
    r.Lamps = true;
  });
}

void BM_BandReel(benchmark::State& state) {
  run<TBandReel>(state, 80, 150, 320, [](TBandReel& r) {
    QImage b = band(16, 50, 78);
    r.SetBand(&b);
    r.SetVertical(true);
    r.SetBounds(r.Left, 0, 80, 150);
    r.Lamps = true;
  });
}

void BM_DiscReel(benchmark::State& state) {
  run<TDiscReel>(state, 160, 160, 96, [](TDiscReel& r) {
    QImage src = band(1, 160, 160);
    QPainter(&src).fillRect(100, 70, 40, 20, Qt::red);
    QImage mask(16, 16, QImage::Format_RGB32);
    mask.fill(Qt::white);
    r.OuterH = 75;
    r.OuterL = 30;
    r.Lampsize = 20;
    r.SetLampMask(&mask);
    r.SetSrc(&src);
    r.SetState(0x5);
  });
}

}  // namespace

BENCHMARK(BM_Reel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FancyReel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandReel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiscReel)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
