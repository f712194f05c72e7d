/*
 * Builds the main window and its menus, and passes what the user does there to the game model, the
 * play area, the game files and the tool windows. The constructor sets the model's hooks first,
 * then builds the parts in an order where each finds what it needs already made. Menu commands
 * start disabled and come alive when their owner calls EnableCommand. Quitting goes through the
 * model, whose shutdown hook sets quitting_ so that closeEvent lets the window go. The dialogs
 * share one path to a message box, or to standard error when unattended, and the window may stay
 * hidden until a game's layout or a box needs it.
 */
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "machine/settings.h"
#include "model/config_model.h"
#include "platform/qt/path_text.h"
#include "platform/qt/qt_executor.h"
#include "sound/sample.h"
#include "ui/inspector/tpropertiesform.h"
#include "ui/install_windows.h"
#include "ui/main_files.h"
#include "ui/main_play.h"
#include "ui/program_icon.h"
#include "ui/screen_fit.h"
#include "ui/settings_store.h"
#include "ui/tconfig.h"
#include "ui/wheel_rule.h"
#include "ui/window_place.h"
#include "ui/x_keyboard.h"

namespace {

// A text taller than the screen would push the box's buttons out of reach: its first line stays
// the box's text and the rest goes to the details, shown at once, which scroll.
void fit_to_screen(QMessageBox& box, const QString& text, const QWidget* parent) {
  // With no parent the primary screen is measured. If there is no screen at all, the box keeps its
  // full text.
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QFontMetrics metrics(box.font());
  // A box's text wraps at about a third of the screen's width.
  const int wrap = std::max(200, screen->availableGeometry().width() / 3);
  const QStringList lines = text.split('\n');
  int rows = 0;
  // Estimates the wrapped rows of one line. On a screen 1920 wide wrap is 640, so a line of 1500
  // pixels counts 1 + 2 = 3 rows and an empty line counts 1.
  for (const QString& line : lines) rows += 1 + metrics.horizontalAdvance(line) / wrap;
  // The text stays whole up to half the screen's height: with 1080 pixels and a line spacing of
  // 18, 30 rows stay and 31 are split. A single line has nothing to move into the details, so it
  // is left alone whatever its length.
  if (lines.size() < 2 || rows * metrics.lineSpacing() <= screen->availableGeometry().height() / 2)
    return;
  box.setText(lines.front());
  box.setDetailedText(lines.mid(1).join('\n'));
  // setDetailedText adds the button that unfolds the details, and it is the one with ActionRole
  // here, since callers pass only Ok, Cancel, Yes and No. Clicking it opens the details before the
  // box is shown.
  for (QAbstractButton* b : box.buttons())
    if (box.buttonRole(b) == QMessageBox::ActionRole) b->click();
}

QMessageBox::StandardButton ask_box(QWidget* parent, QMessageBox::Icon icon,
                                    const std::string& caption, const std::string& text,
                                    QMessageBox::StandardButtons buttons) {
  const QString shown = QString::fromStdString(text);
  QMessageBox box(icon, QString::fromStdString(caption), shown, buttons, parent);
  fit_to_screen(box, shown, parent);
  return static_cast<QMessageBox::StandardButton>(run_dialog(box));
}

// Escape closes a tool window as its close button does, its own close handler deciding. It
// acts once the focused control has left the key, so a control that uses Escape keeps it.
class EscapeCloses final : public QObject {
 public:
  // The filter sits on the application, so windows created later are noticed as well. Being a
  // child of the main window, this object goes with it.
  explicit EscapeCloses(QWidget& main) : QObject(&main), main_(main) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // A window is picked up when it is first shown, because its type and parents are settled by
    // then. The event itself is passed on in every case.
    if (e->type() != QEvent::Show) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow() && !watched_.contains(w) && is_tool_window(*w)) {
      watched_.insert(w);
      // A destroyed window leaves the set; otherwise a new window at the same address would be
      // taken for one already watched and would miss its filter.
      connect(w, &QObject::destroyed, this, [this, w] { watched_.remove(w); });
      w->installEventFilter(&on_window_);
    }
    return false;
  }

 private:
  // Installed on the window itself, not on its controls. A key reaches the window only when the
  // focused control has ignored it and Qt has passed it up through the parents.
  struct OnWindow final : QObject {
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() != QEvent::KeyPress) return false;
      auto* k = static_cast<QKeyEvent*>(e);
      // Escape with a modifier held, such as Shift+Escape, is not taken.
      if (k->key() != Qt::Key_Escape || k->modifiers() != Qt::NoModifier) return false;
      static_cast<QWidget*>(watched)->close();
      return true;
    }
  };

  bool is_tool_window(const QWidget& w) const {
    if (&w == &main_ || w.windowType() == Qt::Popup || w.windowType() == Qt::ToolTip) return false;
    // Qt's own boxes answer Escape by their own rules.
    if (qobject_cast<const QMessageBox*>(&w) || qobject_cast<const QFileDialog*>(&w) ||
        qobject_cast<const QColorDialog*>(&w))
      return false;
    // Any depth of parents counts, so a window opened from another tool window qualifies too.
    for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
      if (p == &main_) return true;
    return false;
  }

  QWidget& main_;
  OnWindow on_window_;
  QSet<QWidget*> watched_;
};
void say_on_stderr(const std::string& caption, const std::string& text) {
  std::string lines = "TAVO: " + caption + ": ";
  // Each line of a longer text gets its own prefix: caption "Error" with text "a\nb" prints "TAVO:
  // Error: a" and then "TAVO: b".
  for (char c : text) lines += c == '\n' ? std::string("\nTAVO: ") : std::string(1, c);
  std::fprintf(stderr, "%s\n", lines.c_str());
}

}  // namespace

Answer QtDialogs::Question(const std::string& text, const std::string& caption, bool yes_no) {
  if (unattended) {
    say_on_stderr(caption, text);
    // Ok lets a stop go on, while a yes/no question is declined.
    return yes_no ? Answer::kNo : Answer::kOk;
  }
  if (before_box) before_box();
  // Anything but Yes counts as No, and below anything but Ok counts as Cancel, so closing the box
  // without choosing gives the negative answer.
  if (yes_no)
    return ask_box(parent_, QMessageBox::Critical, caption, text,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
               ? Answer::kYes
               : Answer::kNo;
  return ask_box(parent_, QMessageBox::Question, caption, text,
                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
             ? Answer::kOk
             : Answer::kCancel;
}

void QtDialogs::Message(const std::string& text, const std::string& caption) {
  if (unattended) return say_on_stderr(caption, text);
  if (before_box) before_box();
  ask_box(parent_, QMessageBox::Critical, caption, text, QMessageBox::Ok);
}

void QtDialogs::Warning(const std::string& text, const std::string& caption) {
  if (unattended) return say_on_stderr(caption, text);
  if (before_box) before_box();
  ask_box(parent_, QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

TForm1::TForm1(std::unique_ptr<SettingsStore> store, QWidget* parent)
    : QMainWindow(parent),
      executor_(new QtExecutor(this)),
      dialogs_(this),
      model_(dialogs_),
      config_model_(std::make_unique<config::ConfigModel>()),
      store_(store ? std::move(store) : std::make_unique<QtSettingsStore>()) {
  setWindowTitle("TAVO");
  InstallWheelRule();
  install_window_size_hints();
  x_keyboard::Install();
  // Every window after this one takes it too.
  QApplication::setWindowIcon(ProgramIcon());
  resize(792, 554);
  centre_on_screen(*this);
  model_.PendingAction = kActionQuit;
  settings.run_flags.io_monitor_open = 0;
  settings.sound_settings.SampleRate = 16000;

  config_model_->layout_edited = [this] { model_.SetEdited(); };
  config_model_->active_board = [this] { return model_.ActiveSystem; };
  config_model_->totals_cleared = [this] { model_.UpdateMeters(); };
  config_model_->set_stereo = [](bool stereo) {
    // SampleEngine is null while no sound device is open and once the destructor has begun, so it
    // is loaded once and tested before use.
    if (Sample* s = SampleEngine.load()) s->set_stereo(stereo ? 1 : 0);
  };

  dialogs_.before_box = [this] { ShowPending(); };
  model_.hooks.set_caption = [this](const std::string& c) {
    setWindowTitle(QString::fromStdString(c.empty() ? "TAVO" : c));
  };
  model_.hooks.file_loading = [] { return settings.run_flags.file_loading != 0; };
  model_.hooks.sound_rom_loaded = [] { return settings.run_flags.sound_rom_loaded != 0; };
  model_.hooks.stop_sample_channels = [] {
    if (Sample* s = SampleEngine.load()) s->stop_channels();
    settings.run_flags.sound_rom_loaded = 0;
  };
  // quitting_ must be set before close(): closeEvent then accepts at once instead of asking
  // FormClose, which would start the question of quitting again.
  model_.hooks.shutdown = [this] {
    play_->starter().ShutdownAll();
    quitting_ = true;
    close();
    QApplication::quit();
  };
  model_.hooks.read_manager_game = [this] {
    if (!manager_game_.empty()) files_->ReadGameFile(manager_game_);
  };

  // The menus come first: EnableCommand silently does nothing for a command without an action, and
  // ReadStoredValues fills the history items made here.
  BuildMenus();
  play_ = new MainPlay(*this);
  ReadStoredValues();
  files_ = std::make_unique<MainFiles>(*this);
  // play_ and files_ must exist by now, because layout(), boards() and meters_panel() dereference
  // them for the tool windows.
  const InstalledWindows windows = install_windows(*this);
  properties_ = windows.properties;
  config_ = windows.config;
  new EscapeCloses(*this);
  // After the windows: the sound engine reports to the diagnostics window.
  OpenSound();
}

LayoutEdit& TForm1::layout() {
  return play_->layout();
}

QWidget& TForm1::meters_panel() {
  return *files_->meters_panel();
}

BoardHost& TForm1::boards() {
  return play_->host();
}

const BoardRow& TForm1::game_board() const {
  return board_row(model_.MachineType);
}

void TForm1::RunGame(const std::string& path) {
  // When WaitForLoad returns true this call ends, having left a callback that repeats it with the
  // same path.
  if (model_.WaitForLoad([this, path] { RunGame(path); })) return;
  // Stored before the stop, since the read_manager_game hook takes the path from here.
  manager_game_ = path;
  model_.StopMachine(kActionManagerGame);
}

void TForm1::Start(const std::vector<std::string>& args) {
  // args[0] is the program's name. Without a second argument the window is shown at once; with one
  // it waits for ShowPending.
  start_game_ = args.size() > 1 ? args[1] : std::string();
  show_pending_ = !start_game_.empty();
  if (!show_pending_) show();
}

void TForm1::ShowPending() {
  // The flag is cleared as it is read, so repeated calls show the window at most once.
  if (std::exchange(show_pending_, false)) show();
}

// Calls itself again through a timer until no popup, modal window or nested loop is left, and only
// then stops the game. edits_kept_ makes the layout be kept on the first pass only.
void TForm1::QuitFromSignal() {
  // Before any box is answered for the user: "Save before exit ?" is answered No.
  if (!std::exchange(edits_kept_, true)) files_->KeepEditedLayout();
  dialogs_.unattended = true;
  model_.CancelLoads();
  // The stop runs from the outermost loop only: a dialog's loop still has its caller (often a
  // parked board) on the stack.
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* modal = QApplication::activeModalWidget();
  // loopLevel() is 1 when only the application's own loop runs. A nested loop without any visible
  // window still counts and is waited for.
  if (popup || modal || QThread::currentThread()->loopLevel() > 1) {
    if (popup) popup->close();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else if (modal)
      modal->close();
    // Closing a dialog only asks its loop to end. Returning lets that loop unwind, and 50 ms later
    // the whole check is made again, which peels nested dialogs off one by one.
    QTimer::singleShot(50, this, [this] { QuitFromSignal(); });
    return;
  }
  model_.QuitNow();
}

void TForm1::ResetHistory() {
  history_.Reset();
  UpdateHistory(true);
}

void TForm1::OnSecCounter(SecCounter fn) {
  files_->game().hooks.show_sec = std::move(fn);
}

void TForm1::OnLayoutClearing(std::function<void()> fn) {
  // Adds to the hook instead of replacing it: the new function runs first, then whatever was
  // installed before. After two calls with A and then B, the order is B, A, then the earlier hook.
  model_.hooks.clear_panel = [fn = std::move(fn), panel = model_.hooks.clear_panel] {
    fn();
    if (panel) panel();
  };
}

void TForm1::OnHideGameManager(std::function<void()> fn) {
  model_.hooks.hide_game_manager = std::move(fn);
}

void TForm1::ShowProperties(TComponent* c) {
  // The component is made current before the inspector updates, as it reloads from the current
  // one.
  play_->layout().CurrentComponent = c;
  properties_->Update();
  properties_->Show();
}

TForm1::~TForm1() {
  // The configuration window unhooks itself from the model as it goes, and the model, a
  // member, goes before the window's children.
  delete config_;
  config_ = nullptr;
  // Nothing of a read under way may run on into the parts going now.
  files_->AbandonLoads();
  // Cleared before the object is destroyed, so that the hooks which load the pointer find null and
  // not a dead engine.
  SampleEngine = nullptr;
  sound_.reset();
}

void TForm1::OpenSound() {
  // Without a sound device the program runs on silently.
  settings.sound_settings.OutputRate = 64000;
  sound_ = std::make_unique<Sample>(*executor_, play_->host().log);
  if (sound_->init_sound(make_sdl_backend(), settings.sound_settings.OutputRate)) {
    // Published only after init_sound has succeeded; on failure the pointer is left as it was and
    // the engine is destroyed.
    SampleEngine = sound_.get();
    settings.run_flags.sound_disabled = 0;
    return;
  }
  sound_.reset();
  settings.run_flags.sound_disabled = 1;
  // Not modal: the game plays while the message stands. It opens once this window is on the
  // screen, placed and raised above it as the tool windows are; opened before, the window
  // would map over it.
  auto* box = new QMessageBox(QMessageBox::Critical, "Error", "DirectSound initialisation failed.",
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  // Held through a QPointer, which turns null if the box is deleted before the window is shown.
  sound_box_ = box;
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (QWidget* box = sound_box_.data()) {
    // Forgotten at the first show, so hiding and showing the window again does not reopen it. The
    // zero timer lets this show event finish first, and with the box as its context it is dropped
    // if the box goes.
    sound_box_ = nullptr;
    QTimer::singleShot(0, box, [box] { open_tool_window(*box); });
  }
}

// Null for a type outside 0 to kBoardTypes - 1 and for a board that got no menu entry.
QAction* TForm1::rom_action(int type) const {
  return type >= 0 && type < kBoardTypes ? rom_actions_[static_cast<std::size_t>(type)] : nullptr;
}

QAction* TForm1::sound_rom_action(int type) const {
  return type >= 0 && type < kBoardTypes ? sound_rom_actions_[static_cast<std::size_t>(type)]
                                         : nullptr;
}

QAction* TForm1::menu_action(const QString& caption) const {
  // The caption must match exactly, mnemonic sign included: "&Load Game..." is found, "Load
  // Game..." is not.
  for (QAction* a : findChildren<QAction*>())
    if (a->text() == caption) return a;
  return nullptr;
}

void TForm1::EnableCommand(MenuCommand c, std::function<void()> fn) {
  QAction* a = command(c);
  if (!a) return;
  // Commands that write or change the game or its layout wait for a read under way.
  using C = MenuCommand;
  // At most one entry matches, so fn is wrapped once at most. Its work then goes through AfterLoad
  // rather than running straight from the click.
  for (C waits : {C::kSaveGame, C::kLoadLayout, C::kSaveLayout, C::kLoadState, C::kSaveState})
    if (c == waits) fn = [this, fn = std::move(fn)] { model_.AfterLoad(fn); };
  a->setEnabled(true);
  // Each call adds a handler; a second call for the same command makes both run on a click.
  connect(a, &QAction::triggered, this, [fn = std::move(fn)] { fn(); });
}

void TForm1::BuildMenus() {
  // Stores the action under its command and leaves it disabled until EnableCommand supplies
  // something to run.
  auto later = [this](MenuCommand c, QAction* a) {
    a->setEnabled(false);
    commands_[static_cast<std::size_t>(c)] = a;
  };
  auto disabled = [](QAction* a) {
    a->setEnabled(false);
    return a;
  };
  using C = MenuCommand;
  QMenuBar* bar = menuBar();

  QMenu* file = bar->addMenu("File");
  later(C::kLoadGame, file->addAction("&Load Game..."));
  file->addSeparator();
  later(C::kLoadState, file->addAction("Load State"));
  later(C::kSaveState, file->addAction("Save State"));
  file->addSeparator();
  file->addAction("New Layout", this, [this] { model_.NewLayoutClick(); });
  history_separator_ = file->addSeparator();
  for (int i = 0; i < GameHistory::kEntries; ++i) {
    // The digit after the sign is the shortcut: i = 0 gives "&1", i = 8 gives "&9", and i = 9
    // gives "1&0", shown as 10 and reached with 0.
    QString caption = i < 9 ? QString("&%1").arg(i + 1) : QString("1&0");
    history_items_[i] = file->addAction(caption, this, [this, i] { model_.LoadHistory(i); });
    history_items_[i]->setVisible(false);
  }
  file->addAction("Reset History", this, [this] {
    history_.Reset();
    UpdateHistory(true);
  });
  file->addSeparator();
  file->addAction("E&xit", this, [this] { model_.Exit1Click(); });

  later(C::kGameManager, bar->addAction("Game Manager"));

  QMenu* design = bar->addMenu("Design");
  later(C::kEditMode, design->addAction("Edit Mode"));
  later(C::kSnapToGrid, design->addAction("Snap To Grid..."));
  QMenu* layout = design->addMenu("Layout / Game");
  later(C::kSaveGame, layout->addAction("Save Game"));
  later(C::kLoadLayout, layout->addAction("Load Layout"));
  later(C::kSaveLayout, layout->addAction("Save Layout"));
  QMenu* rom = design->addMenu("ROM");
  for (const BoardRow* row : rom_menu_rows())
    rom_actions_[static_cast<std::size_t>(row->type)] = disabled(rom->addAction(row->rom_menu));
  QMenu* sound = design->addMenu("Sound");
  // Boards without a sound ROM caption are passed over, so their slot stays null and
  // sound_rom_action returns null.
  for (const BoardRow* row : rom_menu_rows())
    if (row->sound_rom_menu)
      sound_rom_actions_[static_cast<std::size_t>(row->type)] =
          disabled(sound->addAction(row->sound_rom_menu));
  // A submenu is switched on and off through its menu action, which lets it be kept in commands_
  // like the plain entries.
  later(C::kLampImages, design->addMenu("Lamp Images")->menuAction());
  later(C::kReelEditor, design->addAction("Reel Editor..."));

  later(C::kConfiguration, bar->addAction("Configuration"));
  QMenu* debug = bar->addMenu("Debug");
  later(C::kDebugMainBoard, debug->addAction("Main Board"));
  later(C::kDebugDotmatrixBoard, debug->addAction("Dot Matrix Board"));
  later(C::kIoMonitor, bar->addAction("IO Monitor"));
  later(C::kSamples, bar->addAction("Samples"));
  later(C::kSec, bar->addAction("SEC"));
  later(C::kDiag, bar->addAction("Diag"));
  later(C::kAbout, bar->addAction("About"));
}

void TForm1::ReadStoredValues() {
  settings.cash_totals.VTP = store_->ReadInteger("VTP", 0);
  // The program's folder may be read-only; games live in the user's data folder by default.
  const std::string data =
      file_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).string();
  model_.BrowseDir = store_->ReadString("BrowseDir", data);
  for (int i = 0; i < GameHistory::kEntries; ++i)
    history_.entries[i] = store_->ReadString("history" + std::to_string(i), "");
  // The stored entries must be read before this, as it sets the menu items from them.
  UpdateHistory(false);
  model_.GameDir = model_.BrowseDir;
}

void TForm1::UpdateHistory(bool write) {
  std::array<GameHistory::MenuItem, GameHistory::kEntries> items;
  // Update fills items with what the menu shows and returns whether the stored list has to be
  // written again.
  bool rewrite = history_.Update(
      write,
      [](const std::string& p) {
        // With an error code the check does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code ec;
        return std::filesystem::exists(p, ec);
      },
      items);
  bool any = false;
  for (int i = 0; i < GameHistory::kEntries; ++i) {
    history_items_[i]->setVisible(items[i].visible);
    history_items_[i]->setText(path_text(items[i].caption));
    any = any || items[i].visible;
  }
  history_separator_->setVisible(any);
  // All slots are written, not just the changed ones, so the stored order matches the entries in
  // memory.
  if (rewrite)
    for (int i = 0; i < GameHistory::kEntries; ++i)
      store_->WriteString("history" + std::to_string(i), history_.entries[i]);
}

void TForm1::SaveVTP() {
  store_->WriteInteger("VTP", settings.cash_totals.VTP);
}

void TForm1::closeEvent(QCloseEvent* e) {
  // quitting_ is tested first, so FormClose is not asked during shutdown. Otherwise a false answer
  // from it keeps the window open.
  if (quitting_ || model_.FormClose()) {
    e->accept();
  } else {
    e->ignore();
  }
}
