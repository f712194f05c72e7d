/*
 * Draws the IO monitor as rows of round shapes and position labels. While the window is shown, a
 * timer calls Refresh, which reads the running board into the model and updates the widgets only
 * when the model's generation has moved. Open chooses the tab, shows the window and sets the flag
 * that lets Refresh read; done clears it. A tab change goes through SelectChange, which shows or
 * hides the shapes that depend on the board.
 */
#include "ui/tools/tiomonitor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QVBoxLayout>

#include "machine/settings.h"
#include "machine/tsystem.h"
#include "ui/tools/shown_timer.h"
#include "ui/window_place.h"

namespace {

constexpr int kRefreshMs = 40;

// With the flag off, Refresh leaves the board alone but still shows model changes it has not drawn
// yet.
bool feed_open() {
  return settings.run_flags.io_monitor_open != 0;
}

// A row of count shapes named prefix + first, prefix + (first + 1) ...
template <std::size_t N>
QHBoxLayout* shape_row(std::array<IoShape*, N>& shapes, const QString& prefix, int first = 1) {
  auto* row = new QHBoxLayout;
  row->setSpacing(3);
  for (std::size_t i = 0; i < N; ++i) {
    // The number is appended as text, so the prefix "Switch1" gives "Switch11" to "Switch116".
    shapes[i] = new IoShape(prefix + QString::number(first + static_cast<int>(i)));
    row->addWidget(shapes[i]);
  }
  row->addStretch();
  return row;
}

QGroupBox* group(const char* caption, QLayout* contents) {
  auto* box = new QGroupBox(caption);
  // This also makes the box the parent of the widgets in the layout, which were created without
  // one.
  box->setLayout(contents);
  return box;
}

template <std::size_t N>
void show_bits(std::array<IoShape*, N>& shapes, const std::array<bool, N>& bits) {
  for (std::size_t i = 0; i < N; ++i) shapes[i]->set_on(bits[i]);
}

}  // namespace

IoShape::IoShape(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setFixedSize(sizeHint());
}

void IoShape::set_on(bool on) {
  // Refresh passes every shape its state, so this check limits repainting to the shapes that
  // changed.
  if (on == on_) return;
  on_ = on;
  update();
}

void IoShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::black);
  p.setBrush(on_ ? QColor(Qt::red) : palette().color(QPalette::Button));
  // Drawn one pixel inside the widget so that the outline is not clipped.
  p.drawEllipse(rect().adjusted(1, 1, -1, -1));
}

TIOMonitor::TIOMonitor(QWidget* parent) : QDialog(parent) {
  setObjectName("IOMonitor");
  setWindowTitle("IO Monitor");
  auto* column = new QVBoxLayout(this);
  Select = new QTabBar;
  for (const char* tab : io_tab_names()) Select->addTab(tab);
  column->addWidget(Select);

  column->addWidget(group("Triacs - White", shape_row(Triac, "Triac")));
  column->addWidget(group("Meters - Yellow", shape_row(Meter, "Meter")));

  auto* reels = new QGridLayout;
  // Each row's two positions, Pos1-Pos6 as the rows name them.
  const int pos_of_row[3] = {2, 0, 4};
  for (int r = 0; r < 3; ++r) {
    reels->addLayout(shape_row(Reel[r], QString("Reel%1").arg(r + 1)), r, 0);
    for (int k = 0; k < 2; ++k) {
      // The first reel row gets Pos3 and Pos4, the second Pos1 and Pos2, the third Pos5 and Pos6.
      // The model's show fills the positions by the same table, so the two must agree.
      const int n = pos_of_row[r] + k;
      auto* label = new QLabel("0");
      label->setObjectName(QString("Pos%1").arg(n + 1));
      label->setMinimumWidth(label->fontMetrics().horizontalAdvance("0000"));
      Pos[static_cast<std::size_t>(n)] = label;
      reels->addWidget(label, r, 1 + k);
    }
  }
  column->addWidget(group("Reel Drives - Red", reels));
  column->addWidget(group("Lamp Selects - Blue", shape_row(LampSel, "LampSel")));
  column->addWidget(group("Lamp Drives - Green", shape_row(LampDrv, "LampDrv")));
  column->addWidget(group("Switches - Orange", shape_row(Switch[0], "Switch1")));
  column->addWidget(group("Switches - Black", shape_row(Switch[1], "Switch2")));
  auto* aux = new QHBoxLayout;
  const char* aux_captions[] = {"Aux1 - Black", "Aux2 - White", "Aux3 - White"};
  for (int r = 0; r < 3; ++r)
    aux->addWidget(group(aux_captions[r], shape_row(Aux[r], QString("Aux%1").arg(r + 1))));
  column->addLayout(aux);
  column->addWidget(group("7segs - Yellow", shape_row(seg, "seg")));
  // The window keeps to its layout's size, so it shrinks and grows as shapes are hidden and shown,
  // and the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Connected only now because adding the first tab already changes the current index, and
  // SelectChange needs the shapes and labels to exist.
  connect(Select, &QTabBar::currentChanged, this, [this] { SelectChange(); });
  new ShownTimer(this, kRefreshMs, [this] { Refresh(); });
}

void TIOMonitor::Open(int machine_type) {
  // Choosing the tab that is already current emits no signal; showEvent applies the rows in that
  // case.
  Select->setCurrentIndex(TabForBoard(machine_type));
  open_tool_window(*this);
  // Set last, so a refresh during the opening does not read the board unless the flag was already
  // set.
  settings.run_flags.io_monitor_open = 1;
}

void TIOMonitor::SelectChange() {
  // The current visibility is passed in because a tab that names no rows returns it unchanged.
  visibility_ = ::SelectChange(Select->currentIndex(), visibility_);
  apply_visibility();
}

void TIOMonitor::apply_visibility() {
  for (IoShape* s : Reel[2]) s->setVisible(visibility_.third_reel_row);
  // Indexes 4 and 5 are Pos5 and Pos6, the positions of the third reel row.
  Pos[4]->setVisible(visibility_.third_reel_row);
  Pos[5]->setVisible(visibility_.third_reel_row);
  for (std::size_t i : {6u, 7u}) Meter[i]->setVisible(visibility_.meters78);
  for (std::size_t i : {8u, 9u}) Triac[i]->setVisible(visibility_.triacs910);
}

void TIOMonitor::showEvent(QShowEvent* e) {
  SelectChange();
  QDialog::showEvent(e);
}

void TIOMonitor::done(int result) {
  // Accepting, rejecting and closing the visible dialog all come through here, so the reads stop
  // however it ends.
  settings.run_flags.io_monitor_open = 0;
  QDialog::done(result);
}

void TIOMonitor::Refresh() {
  if (feed_open() && running_ && !reading_) {
    if (TSystem* board = running_()) {
      // Keeps a Refresh that arrives during a read from starting a second one. The result of
      // ReadBoard is not needed: after a failed read the shapes stay as they are and the next tick
      // tries again.
      reading_ = true;
      model_.ReadBoard(*board);
      reading_ = false;
    }
  }
  if (model_.generation() == shown_generation_) return;
  shown_generation_ = model_.generation();
  const IoShapes& s = model_.shapes();
  show_bits(Triac, s.triacs);
  show_bits(Meter, s.meters);
  for (std::size_t r = 0; r < 3; ++r) {
    show_bits(Reel[r], s.reels[r]);
    show_bits(Aux[r], s.aux[r]);
  }
  for (std::size_t i = 0; i < Pos.size(); ++i) Pos[i]->setText(QString::number(s.positions[i]));
  show_bits(LampSel, s.lamp_selects);
  show_bits(LampDrv, s.lamp_drives);
  show_bits(Switch[0], s.switches[0]);
  show_bits(Switch[1], s.switches[1]);
  show_bits(seg, s.segments);
}
