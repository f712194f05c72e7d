// Full refreshes of a panel with 320 lamps of 25 x 25 and 40 digits, all toggled each time;
// and full repaints of eight alpha displays whose text stays, half of them stretched.
//
// The figures are Google Benchmark timings, so they move with the machine's load. Last taken from
// the build folder with `QT_QPA_PLATFORM=offscreen taskset -c 7 bench/gui_panel_bench` (no filter)
// on a shared eight-core machine (load average 11-17): BM_PanelRefresh 2,126 us a refresh (2,048 us
// CPU), BM_AlphaRepaint 78.2 us (70.6 us CPU).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>

#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "components/tsevensegment.h"

static void BM_PanelRefresh(benchmark::State& state) {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 1500, 800);
  std::vector<TLamp2*> lamps;
  std::vector<TSevenSegment*> digits;
  for (int i = 0; i < 320; ++i) {
    auto l = std::make_unique<TLamp2>();
    l->SetBounds((i % 20) * 25, (i / 20) * 25, 25, 25);
    l->SetColour1(0x0000FF);
    lamps.push_back(static_cast<TLamp2*>(panel.Add(std::move(l))));
  }
  for (int i = 0; i < 40; ++i) {
    auto d = std::make_unique<TSevenSegment>();
    d->SetBounds(500 + (i % 5) * 200, (i / 5) * 50, 200, 50);
    digits.push_back(static_cast<TSevenSegment*>(panel.Add(std::move(d))));
  }
  panel.Render();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (auto* l : lamps) l->SetState(frame & 1);
    for (auto* d : digits) d->SetValue(frame & 0xFF);
    benchmark::DoNotOptimize(panel.Render().constBits());
  }
  state.counters["refreshes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PanelRefresh)->Unit(benchmark::kMicrosecond);

static void BM_AlphaRepaint(benchmark::State& state) {
  TCanvasPanel panel;
  panel.SetBounds(0, 0, 420, 8 * 45);
  const QImage strip = alpha_font_strip();
  std::array<int, 16> cells{};
  for (int i = 0; i < 16; ++i) cells[static_cast<std::size_t>(i)] = 34 + i;
  for (int i = 0; i < 8; ++i) {
    auto a = std::make_unique<TAlpha>();
    a->SetBitmap(&strip);
    a->SetBounds(0, i * 45, i % 2 ? 408 : a->Width, i % 2 ? 45 : a->Height);
    a->SetDisplay2(cells.data());
    panel.Add(std::move(a));
  }
  panel.Render();
  for (auto _ : state) {
    panel.InvalidateRect(QRect(0, 0, 420, 8 * 45));
    benchmark::DoNotOptimize(panel.Render().constBits());
  }
  state.counters["repaints/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AlphaRepaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
