#include "ui/main_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "components/component.h"
#include "components/gdi.h"
#include "components/picture_file.h"
#include "components/tcanvaspanel.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "machine/tsystem.h"
#include "model/clear_layout.h"
#include "model/machine_inputs.h"
#include "model/meter_figures.h"
#include "platform/file_util.h"
#include "platform/own_files.h"
#include "platform/qt/path_text.h"
#include "platform/qt/qt_executor.h"
#include "platform/thread_start.h"
#include "sound/sample.h"
#include "ui/layout_file.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/screen_fit.h"
#include "ui/tconfig.h"
#include "ui/window_place.h"

namespace fs = std::filesystem;

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

QLineEdit* meter_field(QHBoxLayout* row, const char* hint, int width) {
  auto* e = new QLineEdit;
  e->setReadOnly(true);
  e->setToolTip(hint);
  e->setFixedWidth(width);
  e->setAlignment(Qt::AlignRight);
  row->addWidget(e);
  return e;
}

// The menu bar's height at this window width, as the window's layout will give it: one not
// shown yet still has a new widget's height (30 pixels), more than a bar takes, and a layout
// read before the window maps would give the panel the difference, which the next save keeps.
int menu_bar_height(const QWidget& bar, int width) {
  int h = bar.heightForWidth(std::max(width, bar.minimumWidth()));
  if (h < 0) h = bar.sizeHint().height();
  return std::clamp(h, bar.minimumHeight(), bar.maximumHeight());
}

std::vector<std::string> resolved(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(resolve_in(dir, n).string());
  return out;
}

}  // namespace

namespace {
// How long the panel is built at most before the event loop runs again.
constexpr auto kBuildSlice = std::chrono::milliseconds(30);
}  // namespace

MainFiles::MainFiles(TForm1& form)
    : form_(form),
      game_(form.model(), form.config_model(), form.dialogs()),
      layout_job_(form.executor()),
      sound_job_(form.executor()) {
  register_layout_classes();
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  meters_ = new QWidget;
  meters_->setFixedHeight(kMetersHeight);
  auto* rows = new QVBoxLayout(meters_);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);
  auto* row = new QHBoxLayout;
  meters_row_ = row;
  rows->addLayout(row);
  meters_second_row_ = new QHBoxLayout;
  rows->addLayout(meters_second_row_);
  meters_second_row_->addStretch();
  total_in_ = meter_field(row, "Total In", 70);
  total_out_ = meter_field(row, "Total Out", 70);
  percent_ = meter_field(row, "Current Percentage", 60);
  percent_label_ = new QLabel("%");
  row->addWidget(percent_label_);
  meter_label_ = new QLabel("Drift");
  // As wide as its longer caption, so that F11 never changes the row's width.
  meter_label_->setFixedWidth(
      std::max(meter_label_->fontMetrics().horizontalAdvance("Drift"),
               meter_label_->fontMetrics().horizontalAdvance("Profit/Loss")));
  row->addWidget(meter_label_);
  drift_ = meter_field(row, "Cash Drift", 70);
  row->addStretch();
  status_ = new QWidget;
  status_->setFixedSize(16, 16);
  status_->setToolTip("Status");
  row->addWidget(status_);
  test_ = new QToolButton;
  test_->setText("Test");
  // Reached by Tab; a click leaves the focus where it was.
  test_->setFocusPolicy(Qt::TabFocus);
  row->addWidget(test_);
  auto box = [row](const char* caption) {
    auto* b = new QCheckBox(caption);
    b->setFocusPolicy(Qt::TabFocus);
    row->addWidget(b);
    return b;
  };
  back_door_ = box("B Door");
  cash_door_ = box("C Door");
  refill_ = box("Refill");
  vtp_ = meter_field(row, "VTP", 80);
  // The window may be made narrower than the one-row form in one step: FormResize then folds it.
  rows->setSizeConstraint(QLayout::SetNoConstraint);
  SetCompactMeters(true);
  meters_->setMinimumWidth(meters_->minimumSizeHint().width());
  SetCompactMeters(false);
  column->addWidget(meters_);
  MainPlay& play = *form_.play();
  panel_ = play.panel();
  form_.takeCentralWidget();
  // A layout larger than the screen scrolls in a window that fits it.
  auto* view = new QScrollArea;
  view->setFrameShape(QFrame::NoFrame);
  view->setFocusPolicy(Qt::NoFocus);
  view->setWidgetResizable(true);
  view->setWidget(panel_);
  column->addWidget(view, 1);
  form_.setCentralWidget(central);
  MainModel& model = form_.model();
  model.hooks.update_meters = [this] { UpdateMeters(); };
  model.hooks.show_status = [this](int32_t c) { ShowStatus(static_cast<uint32_t>(c)); };
  ShowStatus(colors::clBtnFace);
  connect(test_, &QToolButton::pressed, this, [this] { PanelInput(PanelControl::kTest, true); });
  connect(test_, &QToolButton::released, this, [this] { PanelInput(PanelControl::kTest, false); });
  connect(back_door_, &QCheckBox::clicked, this, [this] { BackDoorClick(); });
  connect(cash_door_, &QCheckBox::clicked, this, [this] { CashDoorClick(); });
  connect(refill_, &QCheckBox::clicked, this, [this] { RefillClick(); });
  model.hooks.read_game_file = [this](const std::string& p) { ReadGameFile(p); };
  model.hooks.cancel_loads = [this] { CancelLoads(); };

  auto& g = game_;
  g.hooks.add_history = [this](const std::string& p) {
    form_.history().Add(p);
    form_.UpdateHistory(true);
  };
  g.hooks.clear_layout = [this] { ClearLayout(); };
  g.hooks.read_layout = [this](const fs::path& p, std::function<void(bool)> done) {
    ReadLayoutFile(p, std::move(done));
  };
  g.hooks.update_meters = [this] { UpdateMeters(); };
  g.hooks.door_handlers = [this] {
    BackDoorClick();
    CashDoorClick();
  };
  g.hooks.save_vtp = [this] { form_.SaveVTP(); };
  g.starts.adopt = [this](std::unique_ptr<TSystem> b, bool dm) {
    b->Resume();
    form_.play()->starter().Adopt(std::move(b), dm);
  };
  g.starts.set_sound_rate = [](int rate) {
    if (Sample* s = SampleEngine.load()) s->set_format(rate);
  };
  g.starts.decode_sound = [this](SoundDecoder d, int arg, std::function<void(bool)> done) {
    DecodeSoundRoms(d, arg, resolved(form_.model().GameDir, game_.files.SoundRoms),
                    std::move(done));
  };
  const auto makers = play.starter().makers;
  for (int t = 0; t < kBoardTypes; ++t) {
    BoardMaker make = makers[static_cast<std::size_t>(t)];
    if (!make) continue;
    g.starts.boards[static_cast<std::size_t>(t)] = [this, make](
                                                       const std::string& f, const std::string& d,
                                                       const std::vector<std::string>& roms) {
      // Held until the game file has given it what it reads first (its NV-RAM's name).
      return make(form_.play()->host(), f, d, roms, false);
    };
  }
  for (const BoardRow* row : board_table()) {
    QAction* a = form_.sound_rom_action(row->type);
    if (!a) continue;
    a->setEnabled(true);
    connect(a, &QAction::triggered, this,
            [this, row] { form_.model().AfterLoad([this, row] { LoadSoundRomClick(*row); }); });
  }

  // The ROM menu's lists are the game's, so a game started from ROMs can be saved as one.
  play.starter().set_game_files(game_.files);
  model.hooks.write_game_file = [this] {
    game_.WriteGameFileAtStop(resolve_in(form_.model().GameDir, form_.model().GameFileName));
  };
  model.hooks.write_layout_file = [this](bool ask) { WriteLayoutFile(ask); };
  model.hooks.clear_layout = [this] {
    // The game has stopped: its lock goes, and a second copy may take it.
    game_.ReleaseGame();
    ClearLayout();
  };
  model.hooks.read_history_game = [this] {
    ReadGameFile(form_.history().entries[static_cast<std::size_t>(form_.model().HistoryIndex)]);
  };
  model.hooks.open_game_dialog = [this] {
    const fs::path p = ask_open_file(&form_, "Load Game", LoadGameFolder(), "TAVO Game (*.gam)");
    if (!p.empty()) ReadGameFile(p.string());
  };

  form_.EnableCommand(MenuCommand::kLoadGame, [this] { form_.model().LoadGameClick(); });
  form_.EnableCommand(MenuCommand::kSaveGame, [this] { SaveGameClick(); });
  form_.EnableCommand(MenuCommand::kLoadLayout, [this] { LoadLayoutClick(); });
  form_.EnableCommand(MenuCommand::kSaveLayout, [this] { WriteLayoutFile(true); });
  form_.EnableCommand(MenuCommand::kSaveState, [this] { SaveState1Click(); });
  form_.EnableCommand(MenuCommand::kLoadState, [this] { LoadState1Click(); });

  ask_save_name = [this](const QString& caption, const fs::path& folder, const fs::path& name,
                         const QString& filter, const QString& suffix) {
    return ask_save_file(&form_, caption, folder, filter, suffix, name);
  };

  // The form sees every key first, whichever of its widgets has the focus.
  qApp->installEventFilter(this);
  BackDoorClick();
}

MainFiles::~MainFiles() = default;

TSystem* MainFiles::ActiveSystem() const {
  return form_.model().ActiveSystem;
}

void MainFiles::Message(const std::string& text) {
  form_.dialogs().Message(text, "Error");
}

void MainFiles::ReadGameFile(const std::string& path) {
  std::error_code ec;
  const fs::path where = fs::absolute(path, ec);
  last_game_dir_ = (ec ? fs::path(path) : where).parent_path();
  game_.ReadGameFile(path);
  form_.model().AfterLoad([this, path] { TellKeptLayout(path); });
}

void MainFiles::ClearLayout() {
  ClearLayoutHooks hooks;
  hooks.reset_sound = [] {
    if (Sample* s = SampleEngine.load()) s->reset();
  };
  // Only the panel part: the settings and names are reset once, here.
  hooks.clear_panel = form_.model().hooks.clear_panel;
  hooks.hide_game_manager = form_.model().hooks.hide_game_manager;
  hooks.reset_meters = [this] {
    ShowTotals = false;
    ProfitLossMode = false;
    UpdateMeters();
  };
  hooks.uncheck_doors = [this] {
    // A box that was checked lets its input go.
    for (auto [b, click] : {std::pair{back_door_, &MainFiles::BackDoorClick},
                            std::pair{cash_door_, &MainFiles::CashDoorClick},
                            std::pair{refill_, &MainFiles::RefillClick}}) {
      if (!b->isChecked()) continue;
      b->setChecked(false);
      (this->*click)();
    }
  };
  ::ClearLayout(form_.model(), form_.config_model(), game_.files, hooks);
}

void MainFiles::PanelInput(PanelControl control, bool active) {
  PanelControlChanged(form_.model().CurrentInputContext(), control, active);
}

void MainFiles::BackDoorClick() {
  const bool open = back_door_->isChecked();
  PanelInput(PanelControl::kBackDoor, open);
  // The meters and the payout keys may be changed only with the back door open.
  auto& cfg = form_.config_model();
  using config::Edit;
  using config::List;
  for (List l : {List::StakeKey, List::JackpotKey, List::PercentKey}) cfg.set_enabled(l, open);
  for (Edit e : {Edit::InMeter, Edit::OutMeter, Edit::TPercentage}) cfg.set_enabled(e, open);
  UpdateMeters();
}

void MainFiles::CashDoorClick() {
  PanelInput(PanelControl::kCashDoor, cash_door_->isChecked());
  UpdateMeters();
}

void MainFiles::RefillClick() {
  PanelInput(PanelControl::kRefill, refill_->isChecked());
}

void MainFiles::LoadSoundRomClick(const BoardRow& row) {
  QtFileDialogs dialogs(&form_);
  dialogs.start_dir = [this] { return form_.model().BrowseDir; };
  std::vector<std::string> chosen = dialogs.OpenFiles(
      std::string(row.sound_rom_filter) + " (*.hex *.bin)|*.hex;*.bin| Any file (*.*) | *.*",
      "hex");
  if (chosen.empty()) return;
  // The chosen files replace the game's sound ROMs, those that were missing among them.
  game_.files.UnreadSounds.clear();
  if (sound_bridge::ReplaceSoundRoms(game_.files.SoundRoms, chosen))
    DecodeSoundRoms(row.decoder, row.decoder_arg, game_.files.SoundRoms);
}

void MainFiles::DecodeSoundRoms(SoundDecoder decoder, int arg, std::vector<std::string> files,
                                std::function<void(bool)> done) {
  MainModel& model = form_.model();
  if (sound_job_.Running()) {
    model.AfterLoad([this, decoder, arg, files = std::move(files), done = std::move(done)] {
      DecodeSoundRoms(decoder, arg, files, done);
    });
    return;
  }
  auto finish = [done](bool go_on) {
    if (done) done(go_on);
  };
  auto load = std::make_shared<sound_bridge::SoundRomLoad>();
  try {
    if (!sound_bridge::PlanSoundRoms(decoder, arg, files, *load)) return finish(true);
  } catch (const std::exception& e) {
    Message(e.what());
    return finish(true);
  }
  model.BeginLoad();
  sound_end_ = [this, finish](bool go_on) {
    finish(go_on);
    form_.model().EndLoad();
  };
  sound_job_.Start([load] { sound_bridge::DecodePlannedRoms(*load); },
                   [this, load](std::exception_ptr failure) {
                     bool go_on = true;
                     try {
                       if (failure) std::rethrow_exception(failure);
                       sound_bridge::InstallSoundRoms(*load);
                     } catch (const ThreadStartError& e) {
                       Message(e.what());
                       go_on = false;
                     } catch (const std::exception& e) {
                       // The game goes on without its sound.
                       Message(e.what());
                     }
                     if (auto end = std::exchange(sound_end_, nullptr)) end(go_on);
                   });
}

void MainFiles::ShowStatus(uint32_t colour) {
  status_->setStyleSheet(
      QString("background-color: %1; border: 1px solid gray; border-radius: 8px;")
          .arg(gdi::qcolor(colour).name()));
}

void MainFiles::ReadLayoutFile(const fs::path& path, std::function<void(bool)> done) {
  MainModel& model = form_.model();
  if (layout_job_.Running() || layout_reading_) {
    model.AfterLoad(
        [this, path, done = std::move(done)] { ReadLayoutFile(path, std::move(done)); });
    return;
  }
  model.LayoutName = path.filename().string();
  std::error_code ec;
  fs::path where = fs::absolute(path, ec);
  model.LayoutPath = (ec ? path : where).string();
  if (!fs::is_regular_file(path, ec)) {
    if (done) done(false);
    return;
  }
  panel_->hide();
  model.BeginLoad();
  layout_done_ = std::move(done);
  auto decoded = std::make_shared<std::unique_ptr<DecodedLayout>>();
  layout_job_.Start(
      [decoded, path] { *decoded = std::make_unique<DecodedLayout>(DecodeLayoutFile(path)); },
      [this, decoded](std::exception_ptr failure) {
        if (failure) try {
            std::rethrow_exception(failure);
          } catch (const ThreadStartError& e) {
            // Nothing was read: the reason is the system's, not the file's.
            Message(e.what());
            return LayoutFailed(false);
          } catch (...) {
            // The file's own failure, told as such below.
          }
        if (failure || !*decoded) {
          // Out of memory on the way: as any other layout that cannot be read.
          *decoded = std::make_unique<DecodedLayout>();
          (*decoded)->tree_failure =
              failure ? failure : std::make_exception_ptr(LayoutError("layout not decoded"));
        }
        layout_reading_ = std::make_unique<LayoutReading>(
            std::move(*decoded), *panel_, form_.config_model(), game_.files.SettingsInLayout,
            LayoutRecordHooks{[this](const std::string& name) {
              form_.model().GameName = name;
              form_.model().UpdateCaption();
            }});
        BuildLayoutStep();
      });
}

void MainFiles::AbandonLoads() {
  layout_job_.Abandon();
  sound_job_.Abandon();
  layout_reading_.reset();
  layout_done_ = nullptr;
  sound_end_ = nullptr;
}

void MainFiles::CancelLoads() {
  // From the event loop, so that no reader's end runs inside the command that quits. The
  // decoding threads are left to return on their own; what they decoded is not used.
  QTimer::singleShot(0, this, [this] {
    if (layout_job_.Running()) {
      layout_job_.Abandon(false);
      LayoutFailed(false);
    }
    if (sound_job_.Running()) {
      sound_job_.Abandon(false);
      if (auto end = std::exchange(sound_end_, nullptr)) end(true);
    }
  });
}

void MainFiles::LayoutFailed(bool say, const std::string& why) {
  MainModel& model = form_.model();
  const std::string file = model.LayoutPath.empty() ? model.LayoutName : model.LayoutPath;
  layout_reading_.reset();
  // Nothing half-read stays, and no later save overwrites the damaged file.
  form_.play()->layout().ClearPanel();
  model.LayoutName.clear();
  model.LayoutPath.clear();
  panel_->show();
  // The file, and the reason where there is more to say than the refusal itself.
  if (say)
    Message("Invalid Layout: " + file +
            (why.empty() || why == "Invalid Layout" ? std::string() : "\n" + why));
  LayoutRead(false);
}

void MainFiles::BuildLayoutStep() {
  if (!layout_reading_) return;
  if (form_.model().Cancelling()) return LayoutFailed(false);
  try {
    const bool stands = layout_reading_->Step(std::chrono::steady_clock::now() + kBuildSlice,
                                              kBuildSliceComponents);
    if (on_layout_step) on_layout_step();
    if (!stands) {
      QTimer::singleShot(0, this, [this] { BuildLayoutStep(); });
      return;
    }
  } catch (const std::exception& e) {
    return LayoutFailed(true, e.what());
  }
  layout_reading_.reset();
  form_.play()->layout().RegisterLayout();
  const QSize layout(panel_->Width, panel_->Height);
  // The meters take their form for the new width first, so that the panel fits beneath them.
  SetCompactMeters(panel_->Width < kCompactBelow);
  // A menu open on the window would stay where its title was.
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  const QSize asked(panel_->Width, panel_->Height + meters_->height() +
                                       menu_bar_height(*form_.menuWidget(), panel_->Width));
  const QRect before(form_.pos(), form_.size());
  centre_on_screen(form_, asked);
  panel_->show();
  fit_scrolling_panel(form_, *panel_, layout);
  // A busy window manager can answer the window's first size after this one.
  keep_asked_size(form_, before, form_.size());
  form_.ShowPending();
  LayoutRead(true);
}

void MainFiles::LayoutRead(bool read) {
  // What waited for the layout runs after the one who asked for it has gone on.
  std::function<void(bool)> done = std::move(layout_done_);
  layout_done_ = nullptr;
  if (done) done(read);
  form_.model().EndLoad();
}

void MainFiles::WithBoardsSuspended(const std::function<void()>& fn) {
  // A board that does not stop in time is put back at once; fn runs all the same.
  auto parked = [](TSystem* board, FunctionRef<void()> then) {
    if (!board || !board->WithBoardParked(then, board->run_state)) then();
  };
  parked(form_.model().ActiveSystem, [&] { parked(form_.model().ActiveDotmatrix, fn); });
}

void MainFiles::WriteLayoutFile(bool ask) {
  MainModel& model = form_.model();
  WithBoardsSuspended([&] {
    const fs::path named = model.LayoutPath.empty() ? resolve_in(model.GameDir, model.LayoutName)
                                                    : fs::path(model.LayoutPath);
    fs::path target;
    if (ask || model.LayoutName.empty()) {
      std::string initial = model.LayoutName.size() > 4
                                ? model.LayoutName.substr(0, model.LayoutName.size() - 4)
                                : model.LayoutName;
      target =
          ask_save_name("Save Layout", named.parent_path(), initial, "TAVO Layout (*.dat)", "dat");
      if (target.empty()) return;
    } else if (model.LayoutEdited) {
      target = named;
    } else {
      return;
    }
    try {
      WriteLayoutTo(target, *panel_);
    } catch (const std::exception& e) {
      Message(e.what());
      return;
    }
    // The game file names the layout where it now lies.
    model.LayoutName = target.filename().string();
    model.LayoutPath = target.string();
    model.ClearEdited();
  });
}

void MainFiles::SaveGameClick() {
  MainModel& model = form_.model();
  WithBoardsSuspended([&] {
    const fs::path named = resolve_in(model.GameDir, model.GameFileName);
    const fs::path path = ask_save_name("Save Game", named.parent_path(), named.filename(),
                                        "TAVO Game (*.gam)", "gam");
    if (path.empty()) return;
    model.GameFileName = path.filename().string();
    game_.WriteGameFile(path);
    game_.MoveTo(path.parent_path());
  });
}

fs::path MainFiles::LoadGameFolder() const {
  const MainModel& model = form_.model();
  std::error_code ec;
  if (model.BrowseDir.empty() || fs::is_directory(model.BrowseDir, ec)) return model.BrowseDir;
  // Started with a game while the data folder is missing: that game's folder.
  if (!last_game_dir_.empty() && fs::is_directory(last_game_dir_, ec)) return last_game_dir_;
  return model.BrowseDir;
}

void MainFiles::LoadLayoutClick() {
  const fs::path p =
      ask_open_file(&form_, "Load Layout", form_.model().GameDir, "TAVO Layout (*.dat *.res)");
  if (p.empty()) return;
  LoadLayout(p);
}

void MainFiles::LoadLayout(const fs::path& path, std::function<void(bool)> done) {
  MainModel& model = form_.model();
  if (model.WaitForLoad([this, path, done] { LoadLayout(path, done); })) return;
  std::shared_ptr<KeptGameLines> kept;
  if (ActiveSystem())
    kept = std::make_shared<KeptGameLines>(model, form_.config_model(), game_.files);
  ClearLayout();
  settings.run_flags.file_loading = 1;
  ReadLayoutFile(path, [this, kept, done = std::move(done)](bool read) {
    if (kept) kept->Restore(form_.model(), form_.config_model(), game_.files, read);
    settings.run_flags.file_loading = 0;
    if (done) done(read);
  });
}

// A board whose state holds nothing says so before a file is asked for.
bool MainFiles::HasState() {
  auto state = SaveMachineState(*ActiveSystem());
  if (state && state->bytes.empty()) {
    Message(kNoBoardState);
    return false;
  }
  return true;
}

void MainFiles::SaveState1Click() {
  if (!ActiveSystem() || !HasState()) return;
  const fs::path p =
      ask_save_name("Save State", form_.model().GameDir, {}, "Machine State File (*.ste)", "ste");
  // The board may have ended while the dialog stood; it has said why.
  if (p.empty() || !ActiveSystem()) return;
  auto state = SaveMachineState(*ActiveSystem());
  if (!state) return Message("The machine did not stop for the snapshot");
  if (state->bytes.empty()) return Message(kNoBoardState);
  std::string error = write_file_replacing(p, state->bytes.data(), state->bytes.size());
  if (!error.empty()) Message(error);
}

void MainFiles::LoadState1Click() {
  if (!ActiveSystem() || !HasState()) return;
  const fs::path p =
      ask_open_file(&form_, "Load State", form_.model().GameDir, "Machine State File (*.ste)");
  if (p.empty() || !ActiveSystem()) return;
  std::string refusal;
  auto bytes = read_file(p, 1 << 20, &refusal);
  if (!bytes) return Message(refusal.empty() ? "Cannot read " + p.string() : refusal);
  std::string error = LoadMachineState(*ActiveSystem(), *bytes);
  if (!error.empty()) Message(error);
}

void MainFiles::Snapshot(bool save) {
  if (!ActiveSystem()) return;
  if (save) {
    SnapshotBuffer = SaveMachineState(*ActiveSystem());
    if (SnapshotBuffer && SnapshotBuffer->bytes.empty()) {
      SnapshotBuffer.reset();
      Message(kNoBoardState);
    }
  } else if (SnapshotBuffer) {
    std::string error = LoadMachineState(*ActiveSystem(), *SnapshotBuffer);
    if (!error.empty()) Message(error);
  }
}

void MainFiles::SaveScreenshot() {
  const MainModel& model = form_.model();
  QImage picture = panel_->Render().convertToFormat(QImage::Format_RGB888);
  std::string why;
  if (!save_new_picture(picture, model.GameDir, ScreenshotNames(model.GameFileName), why))
    Message(why);
}

void MainFiles::UpdateMeters() {
  const bool door_open = back_door_->isChecked();
  MeterFigures m = ComputeMeters(ShowTotals, ProfitLossMode, door_open);
  total_in_->setText(qs(m.total_in));
  total_out_->setText(qs(m.total_out));
  percent_->setText(qs(m.percent));
  drift_->setText(qs(m.drift_text));
  meter_label_->setText(qs(m.label));
  vtp_->setText(qs(m.vtp));
  if (TConfig* c = form_.config(); c && c->isVisible() && !door_open) {
    c->model().set_text(config::Edit::InMeter, std::to_string(settings.cash_totals.TotalIn));
    c->model().set_text(config::Edit::OutMeter, std::to_string(settings.cash_totals.TotalOut));
  }
}

void MainFiles::FormResize() {
  SetCompactMeters(form_.width() < kCompactBelow);
}

// The percentage and drift fields go to a second row of their own, and back.
void MainFiles::SetCompactMeters(bool compact) {
  if (compact == CompactMeters) return;
  CompactMeters = compact;
  meters_->setFixedHeight(kMetersHeight + (compact ? kSecondRow : 0));
  QWidget* moved[] = {percent_, percent_label_, meter_label_, drift_};
  int at = compact ? 0 : meters_row_->indexOf(total_out_) + 1;
  QBoxLayout* to = compact ? meters_second_row_ : meters_row_;
  for (QWidget* w : moved) {
    (compact ? meters_row_ : meters_second_row_)->removeWidget(w);
    to->insertWidget(at++, w);
  }
}

bool MainFiles::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == &form_) FormResize();
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &form_) return false;
  auto* k = static_cast<QKeyEvent*>(event);
  if (k->key() == Qt::Key_S && (k->modifiers() & Qt::ControlModifier)) {
    form_.model().AfterLoad([this] { WriteLayoutFile(false); });
    return true;
  }
  switch (k->key()) {
    case Qt::Key_F7:
      Snapshot(true);
      return true;
    case Qt::Key_F8:
      Snapshot(false);
      return true;
    case Qt::Key_F9:
      SaveScreenshot();
      return true;
    case Qt::Key_F11:
      ProfitLossMode = !ProfitLossMode;
      UpdateMeters();
      return true;
    case Qt::Key_F12:
      ShowTotals = !ShowTotals;
      UpdateMeters();
      return true;
    default:
      return false;
  }
}

fs::path MainFiles::KeptLayoutPath() const {
  const MainModel& model = form_.model();
  fs::path layout = !model.LayoutPath.empty() ? fs::path(model.LayoutPath)
                                              : resolve_in(model.GameDir, model.LayoutName);
  // A layout never saved is kept under the game's name.
  if (model.LayoutName.empty() && model.LayoutPath.empty())
    layout = resolve_in(model.GameDir,
                        model.GameFileName.empty() ? std::string("layout") : model.GameFileName);
  if (!layout.is_absolute()) return {};
  return layout;
}

namespace {

constexpr std::string_view kRecoveredMark = ".recovered", kRecoveredTail = ".dat",
                           kNoteTail = ".note";

// Where the edits go when the layout's own folder takes none: the program's data folder, under
// the layout's name and a number of its whole path (two layouts of one name stay apart).
struct RecoveryPlace {
  fs::path folder;
  std::string stem;
  std::string number;  // of the layout's path, also the note's key in the settings
};
RecoveryPlace beside_layout(const fs::path& layout) {
  return {layout.parent_path(), layout.stem().string(), {}};
}
RecoveryPlace in_data_folder(const fs::path& layout) {
  char number[17];
  std::snprintf(number, sizeof number, "%016llx",
                static_cast<unsigned long long>(own_files::name_number(layout.string())));
  // The layout's name is cut first, so that the number stays whole and every name the folder
  // takes (the note, the recoveries up to the last of the series) fits.
  const std::size_t tail = 1 + 16 + kRecoveredMark.size() + 3 + kRecoveredTail.size();
  return {
      file_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) / "Recovered",
      std::string(own_files::cut_name(layout.stem().string(), NAME_MAX - tail)) + "-" + number,
      number};
}
std::string note_key(const RecoveryPlace& data) {
  return "Recovered-" + data.number;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// What the last stop did with the layout's edits, for the next start to tell: "kept\nPATH" or
// "lost\nWHY". Only a file named here is told of: a user's file of a recovery's name never is.
// Where the data folder takes no note, the settings file holds it.
void write_note(const RecoveryPlace& data, const std::string& text, SettingsStore& store) {
  std::error_code ec;
  if (fs::create_directories(data.folder, ec))
    fs::permissions(data.folder, fs::perms::owner_all, ec);
  const std::string error = write_file_replacing(data.folder / (data.stem + std::string(kNoteTail)),
                                                 text.data(), text.size());
  if (error.empty()) {
    // An older note of the settings' would be told after this one.
    if (!store.ReadString(note_key(data), "").empty()) store.WriteString(note_key(data), "");
    return;
  }
  std::fprintf(stderr, "TAVO: %s; the settings file keeps the note\n", error.c_str());
  store.WriteString(note_key(data), text);
}

}  // namespace

void MainFiles::KeepEditedLayout() {
  MainModel& model = form_.model();
  if (!model.LayoutEdited || settings.run_flags.file_loading != 0) return;
  const fs::path layout = KeptLayoutPath();
  if (layout.empty()) {
    std::fprintf(stderr, "TAVO: the layout's unsaved edits are lost: no folder to keep them in\n");
    return;
  }
  const RecoveryPlace data = in_data_folder(layout);
  std::string failures;
  WithBoardsSuspended([&] {
    std::optional<std::string> bytes;
    try {
      const std::vector<uint8_t> b = LayoutFileBytes(layout.filename(), *panel_);
      bytes.emplace(b.begin(), b.end());
    } catch (const std::exception& e) {
      failures += std::string(e.what()) + "\n";
    }
    // No more open than the layout they were made from.
    mode_t most = 0777;
    {
      struct stat st {};
      const FileDescriptor dir(open_folder(layout.parent_path()));
      if (dir.get() >= 0 && own_files::is_regular(dir.get(), layout.filename().string(), &st))
        most = st.st_mode & 0777;
    }
    const RecoveryPlace places[] = {beside_layout(layout), data};
    for (const RecoveryPlace& place : places) {
      if (!bytes) break;
      std::error_code ec;
      // The program's own folder, made for the user alone.
      if (&place == &places[1] && fs::create_directories(place.folder, ec))
        fs::permissions(place.folder, fs::perms::owner_all, ec);
      const FileDescriptor dir(open_folder(place.folder));
      std::string why;
      std::optional<std::string> name;
      // A new name only, taken as it is written: a user's file, an earlier stop's edits not yet
      // loaded and another copy's edits of this moment all stay.
      if (dir.get() < 0)
        why = std::strerror(errno);
      else
        name = own_files::write_new(
            dir.get(), own_files::series(place.stem, kRecoveredMark, kRecoveredTail, dir.get()),
            [&bytes](const std::string&) { return *bytes; }, why, {}, {}, most);
      if (!name) {
        failures += file_failure("cannot write", place.folder, why) + "\n";
        continue;
      }
      const fs::path kept = place.folder / *name;
      std::fprintf(stderr, "TAVO: the layout's unsaved edits were written to %s\n", kept.c_str());
      write_note(data, "kept\n" + kept.string(), form_.store());
      return;
    }
    std::fprintf(stderr, "TAVO: the layout's unsaved edits could not be kept:\n%s",
                 failures.c_str());
    // The next start of the game says so, where no one read standard error.
    if (failures.size() > 4096) failures.resize(4096);
    write_note(data, "lost\n" + failures, form_.store());
  });
}

void MainFiles::TellKeptLayout(const fs::path& game) {
  const MainModel& model = form_.model();
  std::error_code ec;
  // Only for the game asked for: one that was refused leaves the last game's names.
  if (model.GameFileName.empty() ||
      !fs::equivalent(resolve_in(model.GameDir, model.GameFileName), game, ec))
    return;
  const fs::path layout = KeptLayoutPath();
  if (layout.empty()) return;
  const RecoveryPlace data = in_data_folder(layout);
  const fs::path note = data.folder / (data.stem + std::string(kNoteTail));
  std::string text;
  bool in_settings = false;
  {
    std::string refusal;
    const FileDescriptor dir(open_folder(data.folder));
    const FileDescriptor fd(
        dir.get() < 0
            ? -1
            : own_files::open_found(dir.get(), note.filename().string(), O_RDONLY, refusal));
    char buf[8192];
    for (ssize_t n; fd.get() >= 0 && text.size() < sizeof buf &&
                    (n = ::read(fd.get(), buf, sizeof buf - text.size())) > 0;)
      text.append(buf, static_cast<std::size_t>(n));
    if (fd.get() < 0) {
      text = form_.store().ReadString(note_key(data), "");
      in_settings = true;
    }
  }
  if (text.starts_with("lost\n")) {
    // Told once: there is nothing to load.
    if (in_settings) {
      form_.store().WriteString(note_key(data), "");
    } else {
      std::error_code gone;
      fs::remove(note, gone);
    }
    form_.dialogs().Warning(
        "The layout edits that were not saved when the program was last stopped could not be "
        "kept:\n" +
            text.substr(5),
        "Layout");
    return;
  }
  if (!text.starts_with("kept\n")) return;
  const fs::path kept = text.substr(5);
  struct stat kept_st {};
  {
    const FileDescriptor dir(open_folder(kept.parent_path()));
    if (dir.get() < 0 || !own_files::is_regular(dir.get(), kept.filename().string(), &kept_st))
      return;
  }
  // A layout saved since the stop has taken the edits in, or left them.
  if (!model.LayoutPath.empty()) {
    const FileDescriptor dir(open_folder(layout.parent_path()));
    struct stat st {};
    if (dir.get() >= 0 && own_files::is_regular(dir.get(), layout.filename().string(), &st) &&
        later(st.st_mtim, kept_st.st_mtim))
      return;
  }
  form_.dialogs().Warning(
      "The layout edits that were not saved when the program was last stopped are in " +
          kept.string() + ". File > Load Layout opens them.",
      "Layout");
}
