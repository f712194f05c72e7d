// The main window built as the program builds it: every hook its parts and models call is
// set, and the two that reach the sound engine (a stop's sound step, the Channels choice) act
// when a user asks for them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_window.h"
#include "machine/settings.h"
#include "model/config_model.h"
#include "model/game_file.h"
#include "model/main_model.h"
#include "sound/sample.h"
#include "test_support.h"
#include "ui/designer/designer_view.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/main_files.h"
#include "ui/main_layout.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"

namespace {

// Each test resets the process-wide settings before it builds a real TForm1 over an in-memory
// store, so nothing left by an earlier test shapes the window. The first test turns the callbacks
// of the finished window into pairs of a name and whether it is set, without calling them. The
// other two act through a menu action or a mouse click, then read the outcome from shared state:
// the global settings and the engine that SampleEngine points to.
template <class F>
std::pair<const char*, bool> hook(const char* name, const F& f) {
  // The cast is spelled out because wrappers such as std::function convert to bool only
  // explicitly. Taking any type F lets hooks of different signatures share one table.
  return {name, static_cast<bool>(f)};
}

TEST(MainHooks, EveryHookThePartsCallIsSet) {
  reset_settings();
  TForm1 w(std::make_unique<MemorySettingsStore>());
  // References into the window's own objects, not copies, so they show what its construction wired
  // and hold only while w lives.
  const MainModel::Hooks& m = w.model().hooks;
  const GameFile& game = w.files().game();
  const MainLayout::Hooks& l = w.play()->layout().hooks;
  // findChild searches the whole widget tree by type and gives null when there is no match, so the
  // check must come before the model is reached through it.
  auto* designer = w.findChild<designer::DesignerView*>();
  ASSERT_NE(designer, nullptr);
  const auto& d = designer->model().hooks;
  const config::ConfigModel& c = w.config_model();
  // Each entry records the state at this moment: a hook assigned later would still count as unset.
  std::vector<std::pair<const char*, bool>> hooks = {
      hook("model stop_sample_channels", m.stop_sample_channels),
      hook("model write_game_file", m.write_game_file),
      hook("model write_layout_file", m.write_layout_file),
      hook("model clear_layout", m.clear_layout),
      hook("model open_game_dialog", m.open_game_dialog),
      hook("model read_manager_game", m.read_manager_game),
      hook("model read_history_game", m.read_history_game),
      hook("model hide_game_manager", m.hide_game_manager),
      hook("model shutdown", m.shutdown),
      hook("model set_caption", m.set_caption),
      hook("model file_loading", m.file_loading),
      hook("model sound_rom_loaded", m.sound_rom_loaded),
      hook("model update_meters", m.update_meters),
      hook("model show_status", m.show_status),
      hook("model read_game_file", m.read_game_file),
      hook("model clear_panel", m.clear_panel),
      hook("model input_context", m.input_context),
      hook("model cancel_loads", m.cancel_loads),
      hook("game add_history", game.hooks.add_history),
      hook("game clear_layout", game.hooks.clear_layout),
      hook("game read_layout", game.hooks.read_layout),
      hook("game door_handlers", game.hooks.door_handlers),
      hook("game update_meters", game.hooks.update_meters),
      hook("game save_vtp", game.hooks.save_vtp),
      hook("game show_sec", game.hooks.show_sec),
      hook("game starts set_sound_rate", game.starts.set_sound_rate),
      hook("game starts decode_sound", game.starts.decode_sound),
      hook("game starts adopt", game.starts.adopt),
      hook("board starter set_sound_rate", w.play()->starter().set_sound_rate),
      hook("layout input_context", l.input_context),
      hook("layout set_edited", l.set_edited),
      hook("layout update_meters", l.update_meters),
      hook("layout show_status", l.show_status),
      hook("layout run_state", l.run_state),
      hook("layout set_edit_mode", l.set_edit_mode),
      hook("layout write_layout", l.write_layout),
      hook("layout step_window_size", l.step_window_size),
      hook("designer frames_changed", d.frames_changed),
      hook("designer popup", d.popup),
      hook("designer set_cursor", d.set_cursor),
      hook("designer edit_mode_shown", d.edit_mode_shown),
      hook("designer meters_colour", d.meters_colour),
      hook("designer pick_colour", d.pick_colour),
      hook("config layout_edited", c.layout_edited),
      hook("config set_stereo", c.set_stereo),
      hook("config changed", c.changed),
      hook("config totals_cleared", c.totals_cleared),
      hook("config active_board", c.active_board),
      hook("designer view open_popup", designer->open_popup),
      hook("designer view run_snap", designer->run_snap),
      hook("files ask_save_name", w.files().ask_save_name),
      hook("inspector pick_file", w.properties()->pick_file),
      hook("inspector pick_colour", w.properties()->pick_colour),
      hook("inspector pick_font", w.properties()->pick_font),
      hook("inspector show_error", w.properties()->show_error),
      hook("inspector form_size", w.properties()->model().form_size),
      hook("inspector set_form_size", w.properties()->model().set_form_size),
  };
  // Only the tests watch a layout being built.
  EXPECT_FALSE(w.files().on_layout_step);
  // Each board type the program can start has its factory.
  const auto& makers = w.play()->starter().makers;
  // The same index t names a board type in both tables, so boards must be at least as long as
  // makers. A type without a maker is passed over, and its entry in boards may stay empty.
  for (std::size_t t = 0; t < makers.size(); ++t) {
    if (makers[t]) {
      EXPECT_TRUE(game.starts.boards[t]) << "game starts board " << t;
    }
  }
  // EXPECT rather than ASSERT, so one run names every unset hook instead of stopping at the first.
  for (const auto& [name, set] : hooks) EXPECT_TRUE(set) << name;
}

// File > New Layout stops the game: the sample channels stop and the sound ROMs count as gone.
TEST(MainHooks, NewLayoutStopsTheSoundAndClearsTheSoundRomFlag) {
  reset_settings();
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  // Raised by hand so that the 0 expected at the end has to come from the menu action and not from
  // the reset.
  settings.run_flags.sound_rom_loaded = 1;
  QAction* item = w.menu_action("New Layout");
  ASSERT_NE(item, nullptr);
  item->trigger();
  // Runs the event loop until loading is over, so work the action leaves to the loop is done
  // before the flag is read.
  EXPECT_TRUE(testing_support::pump_events_until([&] { return !w.model().Loading(); }));
  EXPECT_EQ(settings.run_flags.sound_rom_loaded, 0);
}

// The Configuration window's "Stereo" and "Mono" tell the sound engine.
TEST(MainHooks, TheChannelsChoiceReachesTheSoundEngine) {
  reset_settings();
  TForm1 w(std::make_unique<MemorySettingsStore>());
  w.show();
  // Read once the window exists; a null pointer skips the test rather than failing it, since there
  // is then no pan to look at.
  Sample* engine = SampleEngine.load();
  if (!engine) GTEST_SKIP() << "no sound device, not even SDL's dummy one";
  w.command(MenuCommand::kConfiguration)->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.config()));
  // The Sound group is on the SCORPION IV tab.
  auto* tabs = w.config()->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  // Stays -1 when no tab has the caption, which the check after the loop turns into a failure
  // before the index is used.
  int tab = -1;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->tabText(i) == "SCORPION IV") tab = i;
  ASSERT_GE(tab, 0);
  // The buttons must be on the page in front, or the isVisible() checks below fail and a click
  // would not be a user's.
  tabs->setCurrentIndex(tab);
  QRadioButton* stereo = nullptr;
  QRadioButton* mono = nullptr;
  for (auto* r : w.config()->findChildren<QRadioButton*>()) {
    if (r->text() == "Stereo") stereo = r;
    if (r->text() == "Mono") mono = r;
  }
  ASSERT_TRUE(stereo && mono);
  // Mono goes first so that the second click must move the value from 0 to 1 whatever the start
  // was. With a start of 0 the Mono click alone would pass even if it did nothing.
  for (auto [button, pan] : {std::pair{mono, 0}, std::pair{stereo, 1}}) {
    ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    // On the round box: a radio button takes clicks on its box and caption only.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
    // The click is handled before mouseClick returns, so no wait is needed. Engine and setting are
    // checked apart because the setting alone could change while the engine kept its old pan.
    EXPECT_EQ(engine->stereo_pan.load(), pan) << button->text().toStdString();
    EXPECT_EQ(settings.sound_settings.Channels.load(), pan);
  }
}

}  // namespace
