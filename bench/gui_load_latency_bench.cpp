// How long a click on the File menu waits while a game loads and for a while after: the
// demonstration game against the big game of the load tests (a 1600 x 1000 layout of forty
// picture reels and four hundred lamps, a 64 MB sound ROM), in one run, so that the figure that
// counts is the ratio of their medians whatever else the machine is doing. Each round starts
// the window as the program does with a game named on its command line; the first click is
// made as the window maps, the next every 100 ms once the one before was answered. A click is
// a posted mouse press on the menu bar's File title, answered when the menu is about to show.
//
//   gui_load_latency_bench [rounds] [seconds per load] [demo folder]
//
// The figures are timings of one run, so they move with the machine's load. Last taken from the
// build folder with `bench/gui_load_latency_bench 5 6` (offscreen, not pinned) on a shared
// eight-core machine (load average 11-17): the first click as the window maps 0.5 ms (demo) against
// 0.7 ms (big game), 1.24x; all clicks 0.99x.
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game_window.h"
#include "large_game.h"
#include "ui/demo_layout.h"
#include "ui/settings_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

QMenu* file_menu(TForm1& w) {
  for (QAction* a : w.menuBar()->actions())
    if (a->menu() && a->text().remove('&') == "File") return a->menu();
  return nullptr;
}

struct Waits {
  std::vector<double> first, loading, all;  // ms
};

// Starts the window on `game` and clicks File from its mapping for `span`.
void click_waits(const fs::path& game, std::chrono::milliseconds span, Waits& into) {
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.Start({"tavo", game.string()});
  QMenu* menu = file_menu(w);
  QMenuBar* bar = w.menuBar();
  if (!menu) {
    std::fprintf(stderr, "no File menu\n");
    std::exit(1);
  }
  Clock::time_point posted{};
  bool pending = false, first = true, loading = false;
  QObject::connect(menu, &QMenu::aboutToShow, [&] {
    if (!pending) return;
    pending = false;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
    into.all.push_back(ms);
    if (loading) into.loading.push_back(ms);
    if (std::exchange(first, false)) into.first.push_back(ms);
    QTimer::singleShot(0, menu, [menu] { menu->hide(); });
  });
  auto click = [&] {
    if (pending) return;
    const QPointF at = bar->actionGeometry(menu->menuAction()).center();
    pending = true;
    loading = w.model().Loading();
    posted = Clock::now();
    QCoreApplication::postEvent(
        bar, new QMouseEvent(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        bar, new QMouseEvent(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier));
  };
  testing_support::pump_events_until([&] { return w.isVisible(); }, std::chrono::minutes(5));
  const auto mapped = Clock::now();
  click();
  QTimer clicks;
  QObject::connect(&clicks, &QTimer::timeout, click);
  clicks.start(100);
  testing_support::pump_events_until(
      [&] { return Clock::now() - mapped > span && !w.model().Loading() && !pending; },
      std::chrono::minutes(5));
  clicks.stop();
  if (!w.files().ActiveSystem()) std::fprintf(stderr, "%s: no board started\n", game.c_str());
  w.model().StopMachine(kActionNewLayout);
  testing_support::pump_events_until([&] { return !w.files().ActiveSystem(); });
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto span = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) * 1000 : 6000);
  const fs::path demo_folder = argc > 3 ? fs::path(argv[3]) : fs::path(TAVO_DEMO_FOLDER);
  QApplication app(argc, argv);
  register_layout_classes();

  const fs::path dir = fs::temp_directory_path() / ("tavo_latency_" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteDemoGame(dir, demo_folder / "mpu4_demo.bin");
  testing_support::write_large_layout(dir / "big.dat");
  testing_support::write_large_sound_rom(dir / "big.snd");
  const fs::path big = dir / "big.gam";
  std::ofstream(big, std::ios::binary) << "System MPU4\nDelay 5000\nLayout big.dat\n"
                                          "Sound big.snd\nROM tavo_demo.p1\n";
  const fs::path demo = dir / demo_game::kGameFile;

  // The two games take turns, so that a change in the machine's load touches both alike.
  Waits demo_waits, big_waits;
  for (int r = 0; r < rounds; ++r) {
    click_waits(demo, span, demo_waits);
    click_waits(big, span, big_waits);
  }
  fs::remove_all(dir);

  auto row = [](const char* name, const char* which, const std::vector<double>& v) {
    std::printf("%-5s %-22s clicks %4zu  median %8.1f ms  longest %8.1f ms\n", name, which,
                v.size(), median(v), v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
  };
  for (auto [name, w] : {std::pair{"demo", &demo_waits}, std::pair{"big", &big_waits}}) {
    row(name, "first, as it maps", w->first);
    row(name, "while it loads", w->loading);
    row(name, "all", w->all);
  }
  auto ratio = [](const std::vector<double>& big, const std::vector<double>& demo) {
    return median(demo) > 0 ? median(big) / median(demo) : 0.0;
  };
  std::printf("big / demo median: first %.2f, all %.2f\n", ratio(big_waits.first, demo_waits.first),
              ratio(big_waits.all, demo_waits.all));
  return 0;
}
