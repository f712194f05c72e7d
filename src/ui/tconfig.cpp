#include "ui/tconfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "boards/board_table.h"
#include "formats/number_text.h"
#include "ui/screen_fit.h"
#include "ui/tool_host.h"
#include "ui/window_place.h"

using namespace config;

namespace {

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

template <class E>
int at(E e) {
  return static_cast<int>(e);
}

// Labels beside edits and lists, in a two-column grid.
void add_row(QGridLayout* grid, const char* label, QWidget* field, int row, int col = 0) {
  grid->addWidget(new QLabel(label), row, col);
  grid->addWidget(field, row, col + 1);
}

constexpr int kTabColumns = 4;

}  // namespace

OnOffSwitch::OnOffSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
}

QSize OnOffSwitch::sizeHint() const {
  return {18, 34};
}

void OnOffSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF slot = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.setBrush(isEnabled() ? QColor(40, 40, 40) : palette().color(QPalette::Mid));
  p.drawRoundedRect(slot, 3, 3);
  // On is up, lit green; off is down, unlit.
  QRectF knob(slot.left() + 2, 0, slot.width() - 4, slot.height() / 2 - 2);
  knob.moveTop(isChecked() ? slot.top() + 2 : slot.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? QColor(60, 220, 60) : QColor(150, 150, 150));
  p.drawRoundedRect(knob, 2, 2);
}

bool QtConfirmBox::Confirm(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, qs(caption), qs(text),
                  QMessageBox::Ok | QMessageBox::Cancel, parent_);
  return run_dialog(box) == QMessageBox::Ok;
}

TConfig::TConfig(config::ConfigModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName("Config");
  setWindowTitle("Configuration");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  model_.confirm = &confirm_;

  {
    auto* speed = new QGroupBox("Speed");
    auto* grid = new QGridLayout(speed);
    add_row(grid, "Main", make_edit(Edit::TDelay, speed), 0);
    add_row(grid, "Display", make_edit(Edit::Delay2, speed), 1);
    top_boxes_.push_back(speed);

    auto* name = new QGroupBox("Game Name and Version");
    auto* v = new QVBoxLayout(name);
    v->addWidget(make_edit(Edit::TGameName, name));
    v->addWidget(make_edit(Edit::TGameVersion, name));
    edit(Edit::TGameName)->setMinimumWidth(220);
    top_boxes_.push_back(name);

    auto* stats = new QGroupBox("Statistics");
    grid = new QGridLayout(stats);
    add_row(grid, "In", make_edit(Edit::InMeter, stats), 0);
    add_row(grid, "Out", make_edit(Edit::OutMeter, stats), 1);
    add_row(grid, "%", make_edit(Edit::TPercentage, stats), 2);
    top_boxes_.push_back(stats);

    auto* commands = new QWidget;
    auto* buttons = new QVBoxLayout(commands);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* reset = new QPushButton("Reset");
    auto* clear = new QPushButton("RAM Clear");
    connect(reset, &QPushButton::clicked, this, [this] { model_.ResetClick(); });
    connect(clear, &QPushButton::clicked, this, [this] { model_.RamclearClick(); });
    buttons->addWidget(reset);
    buttons->addWidget(clear);
    buttons->addWidget(make_check(Check::ConvertReel, this));
    buttons->addStretch();
    top_boxes_.push_back(commands);
  }

  for (int r = 0; r < kRadios; ++r) groups_[at(radio_group(Radio(r)))] = make_radio_group(Radio(r));
  for (int g = 0; g < kGroups; ++g)
    if (!groups_[g]) groups_[g] = make_group(Group(g));

  auto* main = new QVBoxLayout(this);
  top_grid_ = new QGridLayout;
  top_grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  main->addLayout(top_grid_);
  build_tab_area();
  set_columns(kTabColumns);

  model_.changed = [this] { refresh(); };
  refresh();
  if (parent) parent->window()->installEventFilter(this);
}

TConfig::~TConfig() {
  model_.changed = nullptr;
  if (model_.confirm == &confirm_) model_.confirm = nullptr;
}

TConfig* InstallConfig(ToolHost& host) {
  auto* c = new TConfig(host.config_model(), &host.main_window());
  c->keep_clear(host.meters_panel());
  host.EnableCommand(MenuCommand::kConfiguration, [c, &host] {
    c->SelectChange(config::board_tab(host.game_board()));
    c->show();
    c->raise();
  });
  return c;
}

ConfigPlacement config_placement(const QRect& main, const QSize& frame, const QRect& screen,
                                 ConfigSide keep) {
  const int top = std::clamp(main.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - frame.height()));
  const int end = screen.right() + 1;
  if (frame.width() + main.width() > screen.width()) {
    // No room for both: against the screen edge with more room, covering least.
    const bool right = end - 1 - main.right() >= main.left() - screen.left();
    const int x = right ? end - frame.width() : screen.left();
    return {main.topLeft(), {std::max(screen.left(), x), top}};
  }
  // The main window's left edge with the configuration window to its right, and to its left.
  const int right_of = std::clamp(main.left(), screen.left(), end - frame.width() - main.width());
  const int left_of = std::clamp(main.left(), screen.left() + frame.width(), end - main.width());
  bool right = keep == ConfigSide::kRight;
  if (keep == ConfigSide::kEither)
    right = std::abs(main.left() - right_of) <= std::abs(left_of - main.left());
  if (right) return {{right_of, main.top()}, {right_of + main.width(), top}};
  return {{left_of, main.top()}, {left_of - frame.width(), top}};
}

void TConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  QScreen* s = main ? main->screen() : screen();
  if (s) {
    const QRect avail = s->availableGeometry();
    const QSize decoration = frame_decoration(*this);
    if (!sized_) {
      sized_ = true;
      // As many boxes to a row as fit beside the main window, so that its panel stays in
      // sight; where none fits, one to a row, which covers least.
      int room = avail.width();
      if (main && main->isVisible()) {
        const QRect m = main->frameGeometry();
        room = std::max(m.left() - avail.left(), avail.right() - m.right());
      }
      room -= decoration.width();
      QSize want;
      for (int c = kTabColumns; c >= 1; --c) {
        set_columns(c);
        want = wanted_size();
        if (want.width() <= room) break;
      }
      // The whole tab bar where it fits too; otherwise its tabs scroll.
      want.setWidth(std::max(want.width(), std::min(room, sizeHint().width())));
      resize(want.boundedTo(avail.size() - decoration));
    }
  }
  place_beside(ConfigSide::kEither, true);
  model_.FormShow();
}

void TConfig::place_beside(ConfigSide keep, bool opening) {
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  if (!main) return;
  const QSize frame = size() + frame_decoration(*this);
  const QRect screen = available_area(*this);
  // No room beside the game: over it where it covers least, the meters panel's doors and
  // buttons left clear with the title and menu bar, since both windows are used together.
  if (main->isVisible() && frame.width() + main->frameGeometry().width() > screen.width()) {
    place_tool_window(*this, {}, meters_);
    return;
  }
  const ConfigPlacement p = config_placement(main->frameGeometry(), frame, screen, keep);
  const bool moved = main->isVisible() && p.main != main->frameGeometry().topLeft();
  if (moved) move_main_window(*main, p.main, *this);
  move(p.config);
  // A window manager may yet answer an earlier move of either window with a place of its own:
  // the placement rule's watch asks again and keeps the window off the menu bar.
  if (opening || moved)
    watch_placement(*this, QRect(p.main, main->frameGeometry().size()),
                    [this, keep] { place_beside(keep, true); });
}

// A main window that grows into the configuration window beside it (the game manager widens
// it, a layout sizes it) would hide its own controls: the configuration window moves along.
bool TConfig::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && isVisible() && !follow_queued_ && parentWidget() &&
      watched == parentWidget()->window()) {
    const auto* r = static_cast<QResizeEvent*>(event);
    auto* main = static_cast<QWidget*>(watched);
    const QRect before(main->frameGeometry().topLeft(),
                       main->frameGeometry().size() - r->size() + r->oldSize());
    const bool grew =
        r->size().width() > r->oldSize().width() || r->size().height() > r->oldSize().height();
    if (grew && r->oldSize().isValid() && !frames_overlap(frameGeometry(), before)) {
      // Once the resize is over: whoever grew the window may move it next.
      follow_queued_ = true;
      QTimer::singleShot(0, this, [this] { follow_main_window(); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TConfig::follow_main_window() {
  follow_queued_ = false;
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  if (!main || !isVisible() || !frames_overlap(frameGeometry(), main->frameGeometry())) return;
  const bool right = frameGeometry().center().x() >= main->frameGeometry().center().x();
  place_beside(right ? ConfigSide::kRight : ConfigSide::kLeft, false);
}

// The boxes above the tabs and the largest tab's boxes as they are placed; the tab bar's tabs
// scroll where the window is narrower than they are.
QSize TConfig::wanted_size() {
  layout()->activate();
  const QSize top = top_grid_->sizeHint();
  const QSize tab = largest_tab_hint() + QSize(scroll_->verticalScrollBar()->sizeHint().width(), 0);
  const QMargins m = layout()->contentsMargins();
  const int spacing = layout()->spacing();
  return {std::max(top.width(), tab.width()) + m.left() + m.right(),
          top.height() + tabs_->sizeHint().height() + tab.height() + 2 * spacing + m.top() +
              m.bottom()};
}

// The boxes above the tabs and those of a tab, `columns` to a row.
void TConfig::set_columns(int columns) {
  columns_ = columns;
  // Speed, name, statistics, buttons in one row; two to a row, the narrow boxes together.
  static constexpr int kOneRow[] = {0, 1, 2, 3}, kTwoRows[] = {0, 2, 1, 3};
  const bool one_row = columns >= 3;
  const int top_columns = one_row ? 4 : 2;
  for (QWidget* w : top_boxes_) top_grid_->removeWidget(w);
  for (int i = 0; i < static_cast<int>(top_boxes_.size()); ++i)
    top_grid_->addWidget(top_boxes_[static_cast<std::size_t>(one_row ? kOneRow[i] : kTwoRows[i])],
                         i / top_columns, i % top_columns, Qt::AlignTop);
  placed_tab_ = -1;
  place_groups();
}

// The page as the largest tab needs it, so that most screens show every tab unscrolled.
QSize TConfig::largest_tab_hint() {
  QSize most;
  const int shown = model_.selected_tab();
  for (int t = 0; t < tab_count(); ++t) {
    place_tab(t);
    most = most.expandedTo(page_->sizeHint());
  }
  place_tab(shown);
  for (int g = 0; g < kGroups; ++g) groups_[g]->setVisible(model_.group_visible(Group(g)));
  return most;
}

QLineEdit* TConfig::make_edit(Edit e, QWidget* parent) {
  auto* w = new QLineEdit(parent);
  if (int n = edit_max_length(e); n > 0) {
    w->setMaxLength(n);
    w->setMaximumWidth(std::max(28, 12 * n + 16));
  } else {
    w->setMaximumWidth(80);
  }
  if (e == Edit::TGameName) w->setMaximumWidth(QWIDGETSIZE_MAX);
  connect(w, &QLineEdit::textEdited, this,
          [this, e](const QString& t) { model_.set_text(e, t.toUtf8().toStdString()); });
  edits_[at(e)] = w;
  return w;
}

QComboBox* TConfig::make_list(List l, QWidget* parent) {
  auto* w = new QComboBox(parent);
  for (auto item : list_items(l)) w->addItem(qs(item));
  connect(w, &QComboBox::activated, this, [this, l](int i) { model_.pick(l, i); });
  lists_[at(l)] = w;
  return w;
}

QCheckBox* TConfig::make_check(Check c, QWidget* parent) {
  auto* w = new QCheckBox(qs(check_caption(c)), parent);
  connect(w, &QCheckBox::clicked, this, [this, c](bool on) { model_.set_checked(c, on); });
  checks_[at(c)] = w;
  return w;
}

QWidget* TConfig::make_up_down(QLineEdit* edit, std::function<void(int)> step, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(1);
  h->addWidget(edit);
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  for (int delta : {1, -1}) {
    auto* b = new QToolButton(box);
    b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(16, 11);
    b->setAutoRepeat(true);
    connect(b, &QToolButton::clicked, this, [step, delta] { step(delta); });
    arrows->addWidget(b);
  }
  h->addLayout(arrows);
  h->addStretch();
  return box;
}

QGroupBox* TConfig::make_radio_group(Radio r) {
  auto* box = new QGroupBox(qs(radio_caption(r)));
  auto* v = new QVBoxLayout(box);
  auto* group = new QButtonGroup(box);
  int i = 0;
  for (auto item : radio_items(r)) {
    auto* b = new QRadioButton(qs(item), box);
    group->addButton(b, i++);
    v->addWidget(b);
  }
  v->addStretch();
  connect(group, &QButtonGroup::idClicked, this, [this, r](int id) { model_.set_index(r, id); });
  radios_[at(r)] = group;
  return box;
}

void TConfig::build_dips(int bank) {
  QGroupBox* box = groups_[at(Group::Dip1) + bank - 1];
  auto* grid = new QGridLayout(box);
  grid->setHorizontalSpacing(4);
  grid->setAlignment(Qt::AlignLeft);
  const int n = dip_switch_count(bank);
  // Switch 1 (bit 0) on the left, as the bank is numbered.
  for (int sw = 0; sw < n; ++sw) {
    auto* s = new OnOffSwitch(box);
    s->setObjectName(QString("Dip%1%2").arg(bank).arg(sw));
    int col = n - 1 - sw;
    auto* label = new QLabel(QString::number(col + 1), box);
    label->setAlignment(Qt::AlignHCenter);
    grid->addWidget(label, 0, col);
    grid->addWidget(s, 1, col, Qt::AlignHCenter);
    connect(s, &OnOffSwitch::clicked, this,
            [this, bank, sw](bool on) { model_.set_dip(bank, sw, on); });
    dips_[bank - 1][sw] = s;
  }
}

QGroupBox* TConfig::make_group(Group g) {
  auto* box = new QGroupBox(qs(group_caption(g)));
  switch (g) {
    case Group::Dip1:
    case Group::Dip2:
    case Group::Dip3:
      groups_[at(g)] = box;
      build_dips(at(g) - at(Group::Dip1) + 1);
      break;
    case Group::ReelLamps: {
      auto* grid = new QGridLayout(box);
      add_row(grid, "X", make_edit(Edit::TReelLampX, box), 0);
      add_row(grid, "Y", make_edit(Edit::TReelLampY, box), 1);
      grid->addWidget(make_check(Check::TwoLines, box), 2, 0, 1, 2);
      break;
    }
    case Group::StakePrize: {
      auto* grid = new QGridLayout(box);
      add_row(grid, "Stake", make_list(List::StakeKey, box), 0);
      add_row(grid, "Jackpot", make_list(List::JackpotKey, box), 1);
      add_row(grid, "Percentage", make_list(List::PercentKey, box), 2);
      break;
    }
    case Group::Misc: {
      auto* v = new QVBoxLayout(box);
      for (Check c : {Check::Aux1inv, Check::Aux2inv, Check::TDoorInvert})
        v->addWidget(make_check(c, box));
      break;
    }
    case Group::SampleRate:
      (new QVBoxLayout(box))->addWidget(make_edit(Edit::SampleRate, box));
      break;
    case Group::Meters: {
      auto* grid = new QGridLayout(box);
      grid->addWidget(new QLabel("In"), 0, 1);
      grid->addWidget(new QLabel("Out"), 0, 3);
      const List rows[3][4] = {
          {List::CashInSource, List::CashInMult, List::CashOutSource, List::CashOutMult},
          {List::TokenInSource, List::TokenInMult, List::TokenOutSource, List::TokenOutMult},
          {List::CashInSource2, List::CashInMult2, List::CashOutSource2, List::CashOutMult2}};
      const char* names[3] = {"Cash", "Token", "Cash 2"};
      for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(names[row]), row + 1, 0);
        for (int k = 0; k < 4; ++k) grid->addWidget(make_list(rows[row][k], box), row + 1, k + 1);
      }
      break;
    }
    case Group::MeterSense: {
      auto* grid = new QGridLayout(box);
      grid->addWidget(new QLabel("Sense"), 0, 1);
      grid->addWidget(new QLabel("Mask"), 0, 2);
      grid->addWidget(new QLabel("M"), 1, 0);
      grid->addWidget(make_edit(Edit::TMeterSense, box), 1, 1);
      grid->addWidget(make_edit(Edit::TMeterMask, box), 1, 2);
      grid->addWidget(new QLabel("T"), 2, 0);
      grid->addWidget(make_edit(Edit::TTriacSense, box), 2, 1);
      grid->addWidget(make_edit(Edit::TTriacMask, box), 2, 2);
      break;
    }
    case Group::Hoppers: {
      auto* v = new QVBoxLayout(box);
      v->addWidget(make_check(Check::THopper1, box));
      v->addWidget(make_check(Check::THopper2, box));
      break;
    }
    case Group::DoorSwitches: {
      auto* grid = new QGridLayout(box);
      add_row(grid, "Main", make_edit(Edit::Door, box), 0);
      add_row(grid, "Cashbox", make_edit(Edit::CashBox, box), 1);
      break;
    }
    case Group::RotarySwitch: {
      rotary_ = new QLineEdit(box);
      rotary_->setReadOnly(true);
      rotary_->setMaximumWidth(32);
      (new QVBoxLayout(box))
          ->addWidget(make_up_down(
              rotary_, [this](int d) { model_.set_rotary(model_.rotary() + d); }, box));
      break;
    }
    case Group::IoMappings: {
      auto* grid = new QGridLayout(box);
      auto* port = make_edit(Edit::Port, box);
      auto step = [this](int d) {
        int n = text_to_int(model_.text(Edit::Port), 16) + d;
        model_.set_text(Edit::Port, std::to_string(std::clamp(n, 16, ConfigModel::kMaxPort)));
      };
      add_row(grid, "Port", make_up_down(port, step, box), 0);
      add_row(grid, "Value", make_edit(Edit::Value, box), 1);
      io_types_ = new QButtonGroup(box);
      int i = 0;
      for (auto name : io_type_names()) {
        auto* b = new QRadioButton(qs(name), box);
        io_types_->addButton(b, i);
        grid->addWidget(b, 2 + i / 2, i % 2);
        ++i;
      }
      connect(io_types_, &QButtonGroup::idClicked, this, [this](int id) { model_.TypeClick(id); });
      break;
    }
    default:
      break;
  }
  return box;
}

void TConfig::build_tab_area() {
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("Select");
  for (auto name : tab_names()) tabs_->addTab(qs(name));
  connect(tabs_, &QTabBar::currentChanged, this, [this](int t) { model_.SelectChange(t); });
  // The boxes scroll inside a fixed frame, so that changing tabs never resizes the window.
  page_ = new QGroupBox;
  tab_grid_ = new QGridLayout(page_);
  tab_grid_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  for (QGroupBox* g : groups_) {
    g->setParent(page_);
    g->hide();
  }
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(page_);
  auto* main = static_cast<QVBoxLayout*>(layout());
  main->addWidget(tabs_);
  main->addWidget(scroll_, 1);
}

// Lays out a tab's boxes in its order, a few to a row, and shows only them.
void TConfig::place_tab(int tab) {
  placed_tab_ = tab;
  for (QGroupBox* g : groups_) tab_grid_->removeWidget(g);
  for (QGroupBox* g : groups_) g->hide();
  int i = 0;
  for (Group g : tab_groups(tab)) {
    tab_grid_->addWidget(groups_[at(g)], i / columns_, i % columns_, Qt::AlignTop);
    groups_[at(g)]->show();
    ++i;
  }
}

void TConfig::place_groups() {
  if (placed_tab_ != model_.selected_tab()) place_tab(model_.selected_tab());
}

void TConfig::refresh() {
  for (int e = 0; e < kEdits; ++e) {
    QLineEdit* w = edits_[e];
    const QString t = QString::fromStdString(model_.text(Edit(e)));
    if (w->text() != t) {
      QSignalBlocker block(w);
      w->setText(t);
    }
    w->setEnabled(model_.enabled(Edit(e)));
  }
  for (int r = 0; r < kRadios; ++r) {
    QAbstractButton* b = radios_[r]->button(model_.index(Radio(r)));
    if (b && !b->isChecked()) {
      QSignalBlocker block(radios_[r]);
      b->setChecked(true);
    }
  }
  for (int c = 0; c < kChecks; ++c) {
    QSignalBlocker block(checks_[c]);
    checks_[c]->setChecked(model_.checked(Check(c)));
  }
  for (int l = 0; l < kLists; ++l) {
    QSignalBlocker block(lists_[l]);
    lists_[l]->setCurrentIndex(model_.list_index(List(l)));
    lists_[l]->setEnabled(model_.enabled(List(l)));
  }
  for (int bank = 1; bank <= 3; ++bank)
    for (int sw = 0; sw < dip_switch_count(bank); ++sw) {
      QSignalBlocker block(dips_[bank - 1][sw]);
      dips_[bank - 1][sw]->setChecked(model_.dip(bank, sw));
    }
  rotary_->setText(QString::number(model_.rotary()));
  {
    QSignalBlocker block(io_types_);
    io_types_->setExclusive(false);
    for (QAbstractButton* b : io_types_->buttons())
      b->setChecked(io_types_->id(b) == model_.io_type());
    io_types_->setExclusive(true);
  }
  {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(model_.selected_tab());
  }
  place_groups();
  for (int g = 0; g < kGroups; ++g) {
    groups_[g]->setVisible(model_.group_visible(Group(g)));
    groups_[g]->setEnabled(model_.group_enabled(Group(g)));
  }
}
