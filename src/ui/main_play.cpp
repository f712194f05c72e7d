#include "ui/main_play.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include "components/component.h"
#include "components/tcanvaspanel.h"
#include "machine/tsystem.h"
#include "model/game_file.h"
#include "platform/qt/qt_executor.h"
#include "sound/sample.h"
#include "ui/key_codes.h"
#include "ui/window_place.h"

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
  host_.name_beside = PlayedCopyName;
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

  form.installEventFilter(this);
  panel_->installEventFilter(this);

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
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    int vk = VirtualKeyFromQt(k->key());
    if (vk == 0) return false;
    if (e->type() == QEvent::KeyPress) {
      KeyMods mods{(k->modifiers() & Qt::ShiftModifier) != 0,
                   (k->modifiers() & Qt::ControlModifier) != 0};
      return layout_->FormKeyDown(vk, mods);
    }
    if (k->isAutoRepeat()) return true;
    layout_->FormKeyUp(vk);
    return true;
  }
  return QObject::eventFilter(watched, e);
}
