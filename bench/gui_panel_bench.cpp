// Full refreshes of a panel with 320 lamps of 25 x 25 and 40 digits, all toggled each time.
#include <benchmark/benchmark.h>

#include <QApplication>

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

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
