#include "ui/main_play.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "machine/tsystem.h"
#include "model/game_file.h"
#include "model/window_size.h"
#include "platform/qt/qt_executor.h"
#include "sound/sample.h"
#include "ui/key_codes.h"
#include "ui/screen_fit.h"
#include "ui/window_place.h"
#include "ui/x_keyboard.h"

namespace {

// "Label|pattern|Label|pattern" into Qt's "Label (pattern);;..." form.
QString qt_filter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString label = parts[i].trimmed();
    QString pattern = parts[i + 1].trimmed().replace(';', ' ');
    // Labels mostly show their patterns already; Qt would show them twice.
    out << (label.endsWith(')') ? label : QString("%1 (%2)").arg(label, pattern));
  }
  return out.join(";;");
}

// The presets go by the window's outer size, as the screen holds it.
void step_window_size(QWidget& window, bool up) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect whole = screen->geometry();
  const QSize decoration = frame_decoration(window);
  const auto preset =
      ::StepWindowSize(window.width() + decoration.width(), up, whole.width(), whole.height());
  if (!preset) return;
  const QRect before(window.pos(), window.size());
  const QSize asked = QSize(preset->first, preset->second) - decoration;
  centre_on_screen(window, asked);
  // A busy window manager's answer to the last step can come after this one's ask.
  keep_asked_size(window, before, asked, [&window, asked] { centre_on_screen(window, asked); });
}

}  // namespace

std::vector<std::string> QtFileDialogs::OpenFiles(const std::string& filter,
                                                  const std::string& default_ext) {
  std::vector<std::string> out;
  for (const std::filesystem::path& f :
       ask_open_files(parent_, "Open", start_dir ? start_dir() : std::string(), qt_filter(filter),
                      QString::fromStdString(default_ext)))
    out.push_back(f.string());
  return out;
}

MainPlay::MainPlay(TForm1& form)
    : QObject(&form), form_(form), panel_(new TCanvasPanel(&form)), files_(&form) {
  register_layout_classes();
  files_.start_dir = [&form] { return form.model().BrowseDir; };
  form.setCentralWidget(panel_);
  panel_->setFocusPolicy(Qt::StrongFocus);
  panel_->setFocus();
  layout_ = std::make_unique<MainLayout>(*panel_);

  host_.ui = &form.executor();
  host_.layout = &layout_->tables;
  host_.main = layout_.get();
  // The window's own boxes: a stop from a signal says them on standard error, as the window's.
  starter_ = std::make_unique<BoardStarter>(form.model(), form.dialogs(), files_, host_, roms_);
  host_.dotmatrix = starter_.get();
  host_.files = starter_.get();
  host_.keep_beside = KeepNvramBeside;
  starter_->set_sound_rate = [](int rate) {
    if (Sample* s = SampleEngine.load()) s->set_format(rate);
  };

  MainModel& model = form.model();
  model.hooks.input_context = [this] { return input_context(); };
  model.hooks.clear_panel = [this] { ClearPanel(); };
  layout_->hooks.input_context = [&model] { return model.CurrentInputContext(); };
  layout_->hooks.update_meters = [&model] { model.UpdateMeters(); };
  layout_->hooks.show_status = [&model](TColor c) {
    if (model.hooks.show_status) model.hooks.show_status(c);
  };
  layout_->hooks.set_edited = [&model] { model.SetEdited(); };
  layout_->hooks.run_state = [&model]() -> Handshake<uint8_t>* {
    return model.ActiveSystem ? &model.ActiveSystem->run_state : nullptr;
  };
  layout_->hooks.step_window_size = [&form](bool up) { step_window_size(form, up); };
  layout_->hooks.write_layout = [&model] {
    model.AfterLoad([&model] {
      if (model.hooks.write_layout_file) model.hooks.write_layout_file(false);
    });
  };

  for (const BoardRow* row : rom_menu_rows()) {
    QAction* a = form.rom_action(row->type);
    if (!a) continue;
    a->setEnabled(starter_->Available(*row));
    connect(a, &QAction::triggered, this, [this, row] {
      form_.model().AfterLoad([this, row] { starter_->LoadRomClick(*row); });
    });
  }

  // The form sees every key first, whichever of its widgets has the focus.
  qApp->installEventFilter(this);
  // A key let go in another program is let go here: its release goes there.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
    if (now) return;
    for (const KeyTracker::Held& h : keys_.ReleaseAll()) layout_->FormKeyUp(h.vk);
  });

  QTimer::singleShot(100, this, [this] {
    MainModel& model = form_.model();
    const std::string& game = form_.start_game();
    if (!game.empty() && model.hooks.read_game_file) model.hooks.read_game_file(game);
    model.AfterLoad([this] { form_.ShowPending(); });
  });
}

MainPlay::~MainPlay() {
  starter_->ShutdownAll();
}

InputContext MainPlay::input_context() {
  InputContext c;
  c.machine_type = form_.model().MachineType;
  if (TSystem* s = form_.model().ActiveSystem) c.board = s->input_registers();
  return c;
}

void MainPlay::ClearPanel() {
  layout_->EditMode = false;
  layout_->ClearPanel();
  layout_->ShowStatus(0);
}

bool MainPlay::eventFilter(QObject* watched, QEvent* e) {
  const bool press = e->type() == QEvent::KeyPress;
  if (!press && e->type() != QEvent::KeyRelease) return QObject::eventFilter(watched, e);
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) {
    // A key from the window system reaches its window before any widget: a new event, even
    // where it is built at the last one's address.
    if (watched->isWindowType()) key_event_ = nullptr;
    return false;
  }
  // A key a widget leaves is passed on to its parents, and through this filter again.
  if (e == key_event_ && key_receiver_ && w != key_receiver_ && w->isAncestorOf(key_receiver_))
    return false;
  key_event_ = e;
  key_receiver_ = w;
  auto* k = static_cast<QKeyEvent*>(e);
  const bool in_form = w->window() == &form_;
  const KeyStroke stroke{k->key(), k->nativeScanCode(), (k->modifiers() & Qt::KeypadModifier) != 0,
                         x_keyboard::ScanCodesArePlaces()};
  if (press) {
    if (!in_form) return false;
    // A field one types into keeps its keys, repeats too.
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->isReadOnly()) return false;
    // A held key was pressed once: its repeats act on nothing.
    if (const auto held = keys_.Repeat(stroke)) return held->used;
    if (x_keyboard::IsRepeat(*k)) return VirtualKeyOf(stroke) != 0;
    const KeyMods mods{(k->modifiers() & Qt::ShiftModifier) != 0,
                       (k->modifiers() & Qt::ControlModifier) != 0};
    const int vk = VirtualKeyOf(stroke);
    const bool used = vk != 0 && layout_->FormKeyDown(vk, mods);
    keys_.Press(stroke, vk, used);
    return used;
  }
  // Where the server sends a release and a press for each repeat, Qt marks the pairs it sees.
  if (x_keyboard::IsRepeat(*k)) return in_form && keys_.Repeat(stroke).has_value();
  const auto held = keys_.Release(stroke);
  // A key pressed here is released here, wherever the focus has gone since.
  if (!in_form && !held) return false;
  const int vk = held ? held->vk : VirtualKeyOf(stroke);
  if (vk == 0) return false;
  layout_->FormKeyUp(vk);
  return in_form;
}
