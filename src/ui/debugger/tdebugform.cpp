/*
 * Drives a board from a dialog by writing its run state, breakpoint and watch settings, and shows
 * its code, memory, registers and counters. Attach ties the form to a board and Detach lets go, so
 * the signal handlers test system_ before they touch it. Memory access, disassembly and register
 * writes go through with_board, which has the board parked unless UpdateView is already at work.
 * To refresh a running board the form sets refresh_pending_ and then kResume, and RunClick answers
 * by calling UpdateView. While updating_ is set, texts the form writes itself are not taken for
 * the user's edits.
 */
#include "ui/debugger/tdebugform.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "boards/board_table.h"
#include "formats/number_text.h"
#include "machine/board_host.h"
#include "machine/tsystem.h"
#include "ui/debugger/debug_text.h"
#include "ui/screen_fit.h"
#include "ui/tool_host.h"
#include "ui/window_place.h"

namespace {
// The index is the page number used for the tabs, cpu_pages and page_columns_, and it is what
// board_row gives as debugger_page. Moving a name means changing the two constants below and the
// board table with it.
const char* const kPageNames[8] = {"6809",      "6800",    "68340 - 1", "68000",
                                   "68340 - 2", "Updates", "9995/80",   "Z80"};
constexpr int kUpdatesPage = 5;
constexpr int kModulesPage = 4;
// Rows in the longer column of the longest register page (26 rows, in two columns).
constexpr int kLongestColumn = 13;
// "%08X " and 16 bytes of " %02X", two blanks and 16 characters.
constexpr int kMemoryLineChars = 9 + 16 * 3 + 2 + 16;

// A negative result means the board has no register page; callers test for it before using it as
// an index.
int page_for(int32_t type) {
  return static_cast<int>(board_row(type).debugger_page);
}

int value_of(const QLineEdit* e) {
  return hex_to_int(e->text().toStdString());
}

// The cast keeps negative values to eight digits: -1 shows as FFFFFFFF.
QString hex8(int32_t v) {
  return QString::asprintf("%08X", static_cast<uint32_t>(v));
}

// Hands back the widget with its own type, so that creating, naming and storing it fit in one
// statement.
template <class T>
T* named(T* w, const char* name) {
  w->setObjectName(name);
  return w;
}

// A register page's scrolling area. It asks for the room its rows need now (they come and go with
// the board) and at least the longest page's, so that a game change to another board does not
// leave that board's registers scrolling in a window sized for the last one.
class RegisterScroll final : public QScrollArea {
 public:
  RegisterScroll(int row_height, QWidget* parent) : QScrollArea(parent), row_(row_height) {}
  QSize sizeHint() const override {
    const int f = 2 * frameWidth();
    QSize s = widget() ? widget()->sizeHint() : QSize();
    // With rows of 30 pixels the floor is 13 * 30 + 15 = 405 pixels; the half row is slack. Before
    // a widget is set the hint is an invalid size, and this line still gives it a usable height.
    s.setHeight(std::max(s.height(), kLongestColumn * row_ + row_ / 2));
    // The vertical bar's width is always added, because build() turns the horizontal bar off and a
    // bar that appeared later would otherwise cover part of the fields.
    return s + QSize(f + verticalScrollBar()->sizeHint().width(), f);
  }

 private:
  int row_;
};

// The register pages, asking for room for every page's tab; where the window is narrower, the
// tabs scroll.
class RegisterTabs final : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
  QSize sizeHint() const override {
    QSize s = QTabWidget::sizeHint();
    s.setWidth(std::max(s.width(), tabBar()->sizeHint().width() + 2 * frame_width()));
    return s;
  }

 private:
  int frame_width() const {
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  }
};

// The CPU's on-chip module registers have a page of their own beside its core's page.
int module_page_for(int page) {
  // Page 2 is the only core page with a separate module page; on the others, module registers
  // share the core's page.
  return page == 2 ? kModulesPage : page;
}

// Wide enough for `chars` digits, so that an address or a count is never cut.
void fit_digits(QLineEdit* e, int chars) {
  // Measures a run of zeros in the edit's font, adds the inner margins, and lets the style add its
  // own frame. The result is a minimum only, so a layout may still make the edit wider.
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
  const QMargins m = e->textMargins();
  const int text = e->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0')));
  // The line edit's own inner margin is 2 pixels a side, plus one for the cursor.
  const QSize inner(text + 2 * 2 + 1 + m.left() + m.right(), e->sizeHint().height());
  // For digits 64 pixels wide and no text margins, the inner width is 64 + 4 + 1 = 69 before the
  // style adds its frame.
  const int w = e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inner, e).width();
  e->setMinimumWidth(w);
}
}  // namespace

TDebugForm::TDebugForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Debugger");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  build();
}

TDebugForm::~TDebugForm() = default;

void TDebugForm::showEvent(QShowEvent* event) {
  // Covers a show that does not come through Open; after Open this call does nothing, because
  // sized_ is already set.
  size_once();
  QDialog::showEvent(event);
}

// Sized once, for the screen it first opens on; where that is too small, pages and tabs scroll.
void TDebugForm::size_once() {
  if (sized_) return;
  sized_ = true;
  fit_to_screen(*this, sizeHint());
}

void TDebugForm::Open() {
  // Its size first, so that it is placed as it will open.
  size_once();
  open_tool_window(*this);
}

// Creates the widgets once, for the life of the form; later only the register rows are rebuilt, by
// build_register_page. Signals are connected at the end, so the starting texts and checks set on
// the way run no handler.
void TDebugForm::build() {
  auto* top = new QHBoxLayout(this);

  auto* controls = new QVBoxLayout;
  // Buttons start disabled because no board is attached. ShowStopped and running_buttons switch
  // them later, except Trace, which follows its check box.
  auto button = [&](const char* name, const char* caption) {
    auto* b = named(new QPushButton(caption, this), name);
    b->setEnabled(false);
    controls->addWidget(b);
    return b;
  };
  Run = button("Run", "RUN");
  Step = button("Step", "STEP");
  FastStep = button("FastStep", "FAST STEP");
  Stop = button("Stop", "STOP");
  Stop->setEnabled(true);
  Reset = button("Reset", "RESET");
  Trace = button("Trace", "TRACE");
  Traceon = named(new QCheckBox("Trace", this), "Traceon");
  Update = named(new QCheckBox("Update", this), "Update");
  CatchErrors = named(new QCheckBox("Errors", this), "CatchErrors");
  controls->addWidget(Traceon);
  controls->addWidget(Update);
  controls->addWidget(CatchErrors);
  controls->addStretch();
  top->addLayout(controls);

  auto* middle = new QVBoxLayout;
  // The maximum length also sets the minimum width, so a field is wide enough for the longest text
  // it accepts.
  auto edit = [&](const char* name, const char* hint, int max = 8, bool read_only = false) {
    auto* e = named(new QLineEdit(this), name);
    e->setMaxLength(max);
    e->setToolTip(hint);
    e->setReadOnly(read_only);
    fit_digits(e, max);
    return e;
  };
  auto* exec = new QGroupBox("EXECUTE", this);
  auto* exec_l = new QHBoxLayout(exec);
  CbExecute = named(new QCheckBox(exec), "CbExecute");
  CbExecute->setToolTip("Enable Execution Breakpoint");
  Break1 = edit("Break1", "Execute Address");
  exec_l->addWidget(CbExecute);
  exec_l->addWidget(Break1);
  middle->addWidget(exec);

  // Builds the READ and the WRITE group alike. The widget pointers are passed by reference, so the
  // members themselves are filled in and can be used by the connections below.
  auto watch_panel = [&](const char* title, QCheckBox*& cb, const char* cb_name,
                         const char* cb_hint, QLineEdit*& addr, const char* addr_name,
                         const char* addr_hint, QLineEdit*& value, const char* value_name,
                         const char* value_hint, QLineEdit*& last_a, const char* la,
                         QLineEdit*& last_v, const char* lv, QLineEdit*& count,
                         const char* count_name, QPushButton*& clear, const char* clear_name) {
    auto* g = new QGroupBox(title, this);
    auto* l = new QGridLayout(g);
    cb = named(new QCheckBox(g), cb_name);
    cb->setToolTip(cb_hint);
    addr = edit(addr_name, addr_hint);
    value = edit(value_name, value_hint);
    // The last address and value are read-only output: UpdateView fills them when this watch is
    // what stopped the board.
    last_a = edit(la, "", 8, true);
    last_v = edit(lv, "", 8, true);
    count = edit(count_name, "", 10, true);
    count->setText("0");
    clear = named(new QPushButton("Clear", g), clear_name);
    l->addWidget(cb, 0, 0);
    l->addWidget(addr, 0, 1);
    l->addWidget(value, 0, 2);
    l->addWidget(count, 0, 3);
    l->addWidget(last_a, 1, 1);
    l->addWidget(last_v, 1, 2);
    l->addWidget(clear, 1, 3);
    middle->addWidget(g);
  };
  watch_panel("READ", CbRead, "CbRead", "Enable Read Breakpoint", Break2, "Break2", "Read Address",
              ReadValue, "ReadValue", "Read Value", Raddr, "Raddr", Rvalue, "Rvalue", ReadCount,
              "ReadCount", ClearRead, "ClearRead");
  watch_panel("WRITE", CbWrite, "CbWrite", "Enable Write Breakpoint", Break3, "Break3",
              "Write Address", WriteValue, "WriteValue", "Write Value", Waddr, "Waddr", Wvalue,
              "Wvalue", WriteCount, "WriteCount", ClearWrite, "ClearWrite");

  // Each page scrolls and sets its rows in two columns, so that the longest register list
  // still leaves the window short enough for a small screen.
  Registers = named(new RegisterTabs(this), "Registers");
  // The temporary edit exists only to be measured and is gone at the end of this statement.
  const int row_height =
      QLineEdit(this).sizeHint().height() + style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
  for (int i = 0; i < 8; ++i) {
    cpu_pages[i] = new QWidget(Registers);
    auto* page_layout = new QVBoxLayout(cpu_pages[i]);
    page_layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new RegisterScroll(row_height, cpu_pages[i]);
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows widget follows the viewport's size, so the columns use the full width and only the
    // height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* columns = new QHBoxLayout(rows);
    // The two layouts are kept in page_columns_, so that register rows can come and go with the
    // board while the page around them stays.
    for (QFormLayout*& f : page_columns_[i]) {
      f = new QFormLayout;
      f->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
      columns->addLayout(f);
    }
    columns->addStretch();
    scroll->setWidget(rows);
    page_layout->addWidget(scroll);
    page_scrolls_[i] = scroll;
    Registers->addTab(cpu_pages[i], kPageNames[i]);
  }
  // The column was added to a layout that sits on the page's rows widget, so its parentWidget is
  // that widget. The counters must live there to scroll with the page.
  QWidget* updates_rows = page_columns_[kUpdatesPage][0]->parentWidget();
  auto counter = [&](const char* name, const char* label) {
    auto* e = edit(name, "", 10, true);
    e->setParent(updates_rows);
    page_columns_[kUpdatesPage][0]->addRow(label, e);
    return e;
  };
  LampUpdates = counter("LampUpdates", "Lamp");
  LEDUpdates = counter("LEDUpdates", "LED");
  ReelUpdates = counter("ReelUpdates", "Reel");
  AlphaUpdates = counter("AlphaUpdates", "Alpha");
  SoundUpdates = counter("SoundUpdates", "Sound");
  // Only the tab bar and about four lines of text are insisted on. The window can then shrink on a
  // small screen, and the pages scroll instead.
  Registers->setMinimumHeight(Registers->tabBar()->sizeHint().height() +
                              4 * fontMetrics().height());
  middle->addWidget(Registers);
  top->addLayout(middle, 0);

  auto* right = new QVBoxLayout;
  auto* code_row = new QFormLayout;
  CodeAddress = edit("CodeAddress", "Address");
  CodeAddress->setText("0");
  code_row->addRow("Address", CodeAddress);
  right->addLayout(code_row);
  Code = named(new QListWidget(this), "Code");
  Code->setFont(QFont("Monospace"));
  right->addWidget(Code, 1);
  auto* cycles_row = new QHBoxLayout;
  Cycles = edit("Cycles", "Cycles", 12);
  Cycles->setText("0");
  ClearCycles = named(new QPushButton("Clear", this), "ClearCycles");
  cycles_row->addWidget(new QLabel("Cycles", this));
  cycles_row->addWidget(Cycles);
  cycles_row->addWidget(ClearCycles);
  right->addLayout(cycles_row);

  auto* mem_row = new QFormLayout;
  MemAddress = edit("MemAddress", "Address");
  MemAddress->setText("0");
  mem_row->addRow("Address", MemAddress);
  right->addLayout(mem_row);
  auto* data_row = new QHBoxLayout;
  Data = named(new QListWidget(this), "Data");
  Data->setFont(QFont("Monospace"));
  ScrollBar1 = named(new QScrollBar(Qt::Vertical, this), "ScrollBar1");
  // One bar step is a line of 16 bytes. The 32-bit address space has 268435456 such lines, and
  // taking off the eight visible ones leaves 268435448 as the last position.
  ScrollBar1->setRange(0, 268435448);
  ScrollBar1->setPageStep(8);
  {
    // All eight lines and their full width, so that the view never needs its own scroll bars.
    Data->addItem(QString(kMemoryLineChars, QLatin1Char('0')));
    const int frame = 2 * Data->frameWidth();
    Data->setFixedHeight(8 * Data->sizeHintForRow(0) + frame);
    Data->setMinimumWidth(Data->sizeHintForColumn(0) + frame + 4);
    Data->clear();
    Data->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  data_row->addWidget(Data, 1);
  data_row->addWidget(ScrollBar1);
  right->addLayout(data_row);
  auto* write_row = new QHBoxLayout;
  Write = named(new QPushButton("WRITE", this), "Write");
  WriteAddress = edit("WriteAddress", "");
  Value = edit("Value", "", 4);
  ByteWise = named(new QRadioButton("Byte", this), "ByteWise");
  WordWise = named(new QRadioButton("Word", this), "WordWise");
  DWordWise = named(new QRadioButton("DWord", this), "DWordWise");
  ByteWise->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(Write), static_cast<QWidget*>(WriteAddress),
                     static_cast<QWidget*>(Value), static_cast<QWidget*>(ByteWise),
                     static_cast<QWidget*>(WordWise), static_cast<QWidget*>(DWordWise)})
    write_row->addWidget(w);
  right->addLayout(write_row);
  top->addLayout(right, 1);

  // Timer1 asks for a view refresh once a second while the board runs; Timer2 drives FAST STEP at
  // up to ten steps a second.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  Timer2 = new QTimer(this);
  Timer2->setInterval(100);

  connect(Run, &QPushButton::clicked, this, [this] { RunButtonClick(); });
  connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
  connect(Step, &QPushButton::clicked, this, [this] { StepClick(); });
  connect(FastStep, &QPushButton::clicked, this, [this] { FastStepClick(); });
  connect(Reset, &QPushButton::clicked, this, [this] { ResetClick(); });
  connect(Trace, &QPushButton::clicked, this, [this] { TraceClick(); });
  connect(Traceon, &QCheckBox::toggled, this, [this](bool on) { Trace->setEnabled(on); });
  // Ticking the box while the board is stopped starts nothing yet; running_buttons looks at the
  // box again when the board goes on.
  connect(Update, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) {
      Timer1->stop();
    } else if (system_ && system_->run_state.load() == run_states::kRun) {
      Timer1->start();
    }
  });
  connect(CatchErrors, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->stop_on_unmapped = on ? 1 : 0;
  });
  // The break address has no enable flag of its own, so -1 stands for no breakpoint.
  connect(CbExecute, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->break_address = on ? value_of(Break1) : -1;
  });
  // Only the enable flag changes here. Address, value and masks are written by break_change as
  // they are typed, whether the box is ticked or not.
  connect(CbRead, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->read_watch.enabled = on ? 1 : 0;
  });
  connect(CbWrite, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->write_watch.enabled = on ? 1 : 0;
  });
  for (QLineEdit* e : {Break1, Break2, Break3, ReadValue, WriteValue})
    connect(e, &QLineEdit::textChanged, this, [this, e] { break_change(e); });
  // The board's count is cleared as well as the field, or the next UpdateView would bring the old
  // number back.
  connect(ClearRead, &QPushButton::clicked, this, [this] {
    if (!system_) return;
    system_->read_watch.hits = 0;
    ReadCount->setText("0");
  });
  connect(ClearWrite, &QPushButton::clicked, this, [this] {
    if (!system_) return;
    system_->write_watch.hits = 0;
    WriteCount->setText("0");
  });
  connect(ClearCycles, &QPushButton::clicked, this, [this] {
    if (!system_) return;
    system_->cycle_total = 0;
    Cycles->setText("0");
  });
  connect(Code, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* it) { CodeClick(Code->row(it)); });
  // A typed address lists 40 lines; UpdateView lists 20 from the program counter and leaves this
  // field alone.
  connect(CodeAddress, &QLineEdit::textChanged, this, [this] {
    if (system_) list_code(static_cast<uint32_t>(value_of(CodeAddress)), 40);
  });
  // Splits the address into a bar position and an offset within the line: 0x1234 gives position
  // 0x123 and offset 4. updating_ is set while the bar moves, since its handler would otherwise
  // rewrite the address as eight digits under the user's typing.
  auto mem_change = [this] {
    if (!system_) return;
    updating_ = true;
    auto a = static_cast<uint32_t>(value_of(MemAddress));
    memory_nibble_ = a & 15;
    // The clamp keeps the position in the bar's range. An empty address parses as -1, so a is
    // 0xFFFFFFFF, a / 16 is 268435455, and the bar stops at 268435448.
    ScrollBar1->setValue(static_cast<int>(a / 16 > 268435448u ? 268435448u : a / 16));
    updating_ = false;
    refresh_memory();
  };
  connect(MemAddress, &QLineEdit::textChanged, this, mem_change);
  connect(WriteAddress, &QLineEdit::textChanged, this, mem_change);
  // Puts the address together again with the kept offset: position 292 and offset 4 give 292 * 16
  // + 4 = 0x1244. Setting the text runs mem_change, which redraws the memory view, so nothing is
  // drawn here.
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int pos) {
    if (updating_ || !system_) return;
    MemAddress->setText(
        hex8(static_cast<int32_t>(static_cast<uint32_t>(pos) * 16 + memory_nibble_)));
  });
  connect(Write, &QPushButton::clicked, this, [this] { WriteClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] {
    // The board refreshes the view from its own hand-over at its next pass.
    if (!system_ || system_->run_state.load() != run_states::kRun) return;
    refresh_pending_ = true;
    system_->run_state = run_states::kResume;
  });
  // Each tick asks for one more instruction step until the timer is stopped by Stop, Reset, Detach
  // or a new board.
  connect(Timer2, &QTimer::timeout, this, [this] {
    if (system_) system_->run_state = run_states::kSingleStep;
  });
}

// The form keeps using the pointer until Detach, so the board must outlive the attachment.
// FormShow comes first because follow_new_board may ask for a refresh, which needs the new board's
// register rows.
void TDebugForm::Attach(TSystem* system, int role) {
  system_ = system;
  role_ = role;
  setWindowTitle(role == 1 ? "MainBoard" : "DotMatrix Board");
  FormShow();
  follow_new_board();
}

// Nothing of the last board stays: its listing, counts and stopped buttons would describe a
// machine that no longer runs.
void TDebugForm::follow_new_board() {
  // A fast step left over from the last board would otherwise start stepping this one.
  Timer2->stop();
  reset_stays_stopped_ = false;
  for (QListWidget* l : {Code, Data}) l->clear();
  for (QLineEdit* e : {Raddr, Rvalue, Waddr, Wvalue}) e->clear();
  Cycles->setText(QString::number(system_->cycle_total_shown()));
  ReadCount->setText(QString::number(system_->read_watch.hits.load()));
  WriteCount->setText(QString::number(system_->write_watch.hits.load()));
  // A new board starts with no breakpoint or watchpoint set.
  for (QCheckBox* b : {CbExecute, CbRead, CbWrite}) {
    // Without the block, unticking would run the toggled handlers and write to the new board,
    // though the boxes are only being matched to it.
    QSignalBlocker block(b);
    b->setChecked(false);
  }
  // Unlike the breakpoints, this choice belongs to the form and is carried over to each board it
  // is attached to.
  system_->stop_on_unmapped = CatchErrors->isChecked() ? 1 : 0;
  // States up to kResume count as running, the same test that with_board makes.
  if (system_->run_state.load() <= run_states::kResume) {
    running_buttons();
  } else {
    ShowStopped();
  }
  if (isVisible()) {
    // The board fills the view from its own hand-over at its first pass, once it has reset.
    refresh_pending_ = true;
    system_->run_state = run_states::kResume;
  }
}

// With system_ already null, build_register_page only removes the old rows. The descriptors are
// dropped because their read and write functions reach into the board. Both timers are stopped so
// that no tick waits for a later board.
void TDebugForm::Detach() {
  system_ = nullptr;
  Timer1->stop();
  Timer2->stop();
  refresh_pending_ = false;
  reset_stays_stopped_ = false;
  registers_.clear();
  build_register_page();
}

void TDebugForm::FormShow() {
  // Clears the choice made for the last board before the new page is enabled. Updates is not in
  // the list, since its counters do not belong to one CPU.
  for (int i : {0, 1, 3, 6, 7}) Registers->setTabEnabled(i, false);
  if (!system_) return;
  int page = page_for(system_->system_type);
  if (page >= 0) {
    Registers->setTabEnabled(page, true);
    Registers->setCurrentIndex(page);
  }
  // The descriptors are fetched before the rows are built, because the rows are made from them one
  // for one.
  registers_ = system_->DebugRegisters();
  build_register_page();
}

// Removes the last board's rows and makes one edit for each descriptor. register_edits_ keeps the
// order of registers_, and fill_registers and reg_change rely on the same index fitting both.
void TDebugForm::build_register_page() {
  // An edit's column is not recorded, so the columns are searched for it. The Updates page is
  // passed over because its rows are permanent.
  for (QLineEdit* e : register_edits_)
    for (int i = 0; i < 8; ++i)
      for (QFormLayout* f : page_columns_[i])
        if (i != kUpdatesPage && f->indexOf(e) >= 0) f->removeRow(e);
  // removeRow deletes the edits, so the pointers must not be used after this.
  register_edits_.clear();
  if (!system_) return;
  const int page = page_for(system_->system_type);
  if (page < 0) return;
  // Rows in table order, the first half of a page's rows in its left column.
  std::size_t on_page[8] = {};
  // The rows are counted per page first, since the split into halves needs the total before the
  // first row is placed.
  for (const RegisterDescriptor& r : registers_) ++on_page[r.module ? module_page_for(page) : page];
  std::size_t placed[8] = {};
  for (std::size_t i = 0; i < registers_.size(); ++i) {
    const RegisterDescriptor& r = registers_[i];
    const int p = r.module ? module_page_for(page) : page;
    // With an odd count the extra row goes left: of 5 rows, (5 + 1) / 2 = 3 go to the left column
    // and 2 to the right. The 26 rows of the longest page give 13 and 13, which is kLongestColumn.
    QFormLayout* column = page_columns_[p][placed[p]++ < (on_page[p] + 1) / 2 ? 0 : 1];
    auto* e = new QLineEdit(column->parentWidget());
    e->setObjectName(QString::fromStdString(r.name));
    // Flags are typed as eight binary digits, whatever the descriptor's hex digit count says.
    const int digits = r.format == RegisterDescriptor::Format::Binary8 ? 8 : r.digits;
    e->setMaxLength(digits);
    e->setReadOnly(!r.write);
    // Short registers still get room for four digits, which lines their edits up; the maximum set
    // next fixes the width.
    fit_digits(e, std::max(digits, 4));
    e->setMaximumWidth(e->minimumWidth());
    // The index is captured rather than the descriptor, so reg_change can check it against the
    // current table.
    connect(e, &QLineEdit::textChanged, this, [this, i] { reg_change(i); });
    column->addRow(QString::fromStdString(r.label), e);
    register_edits_.push_back(e);
  }
  // The pages' layouts keep their areas' last size hints until told.
  for (QScrollArea* scroll : page_scrolls_) scroll->updateGeometry();
}

// Runs fn while the board is parked, and drops it when no board is attached. Board access that is
// not already inside UpdateView belongs in here.
void TDebugForm::with_board(const std::function<void()>& fn) {
  if (!system_) return;
  // UpdateView calls list_code and refresh_memory, which come back here. The board is then already
  // held at its hand-over, so fn runs directly instead of asking for a second park.
  if (in_board_call_) {
    fn();
    return;
  }
  // Judged before the parking call, which is given kRun for a running board and -1 for a stopped
  // one.
  bool running = system_->run_state.load() <= run_states::kResume;
  system_->WithBoardParked(fn, running ? run_states::kRun : -1);
}

// Redraws the whole view from the board, which must be standing at its hand-over, because
// registers are read here without parking it. in_board_call_ marks that for the nested calls, so
// each way out has to clear it again; left set, later calls would skip the parking.
void TDebugForm::UpdateView() {
  in_board_call_ = true;
  // Cleared on each refresh, so an address and value appear only when that watch caused the
  // present stop.
  Raddr->clear();
  Rvalue->clear();
  Waddr->clear();
  Wvalue->clear();
  if (!system_) {
    in_board_call_ = false;
    return;
  }
  ReadCount->setText(QString::number(system_->read_watch.hits.load()));
  WriteCount->setText(QString::number(system_->write_watch.hits.load()));
  uint8_t s = system_->run_state.load();
  if (s == run_states::kReadWatchHit) {
    Raddr->setText(hex8(system_->read_watch.last_address));
    Rvalue->setText(hex8(system_->read_watch.last_value));
  } else if (s == run_states::kWriteWatchHit) {
    Waddr->setText(hex8(system_->write_watch.last_address));
    Wvalue->setText(hex8(system_->write_watch.last_value));
  }
  list_code(static_cast<uint32_t>(system_->GetPC()), 20);
  Cycles->setText(QString::number(system_->cycle_total_shown()));
  refresh_memory();
  // Filling the register edits fires textChanged; with this set, reg_change does not write the
  // shown values back to the board.
  updating_ = true;
  fill_registers();
  auto& c = system_->update_counts;
  LampUpdates->setText(QString::number(c[TSystem::kLampUpdates].load()));
  ReelUpdates->setText(QString::number(c[TSystem::kReelUpdates].load()));
  LEDUpdates->setText(QString::number(c[TSystem::kLedUpdates].load()));
  AlphaUpdates->setText(QString::number(c[TSystem::kAlphaUpdates].load()));
  SoundUpdates->setText(QString::number(c[TSystem::kSoundUpdates].load()));
  // The sound count starts again at zero after being shown, so the field gives the updates since
  // the last refresh. The other counters are not reset here.
  c[TSystem::kSoundUpdates] = 0;
  updating_ = false;
  in_board_call_ = false;
}

void TDebugForm::fill_registers() {
  for (std::size_t i = 0; i < registers_.size() && i < register_edits_.size(); ++i)
    register_edits_[i]->setText(
        QString::fromStdString(register_text(registers_[i], registers_[i].read())));
}

// Each line starts where the last instruction ended, so the listing is only right if address is
// the start of an instruction.
void TDebugForm::list_code(uint32_t address, int lines) {
  with_board([&] {
    Code->clear();
    std::string text;
    for (int n = 0; n < lines; ++n) {
      text.clear();
      int32_t len = system_->Disassemble(address, text);
      Code->addItem(QString::fromStdString(text));
      // After a 3-byte instruction at 0x100 the next line is at 0x103. A length of zero or less
      // moves on one byte, so the listing does not stick at one address.
      address += static_cast<uint32_t>(len > 0 ? len : 1);
    }
  });
}

// Shows 128 bytes in eight lines. The first line starts at the typed address itself, not at a
// multiple of 16, and addresses wrap to 0 after FFFFFFFF.
void TDebugForm::refresh_memory() {
  with_board([&] {
    Data->clear();
    auto a = static_cast<uint32_t>(value_of(MemAddress));
    auto read = [this](uint32_t x) { return system_->ReadMemory(x); };
    for (int n = 0; n < 8; ++n, a += 16)
      Data->addItem(QString::fromStdString(memory_line(a, read)));
  });
}

// Takes over a breakpoint or watch field at each change of its text. With "12*4" in Break2, the
// read watch gets address 0x1204 and mask 0xFFFFFF0F, which covers 0x1204, 0x1214 and so on up to
// 0x12F4.
void TDebugForm::break_change(QLineEdit* edit) {
  if (!system_) return;
  WatchPattern p = parse_watch(edit->text().toStdString());
  if (edit == Break1) {
    // Only the value is used here, as the execution breakpoint has no mask. It is written only
    // while the box is ticked, because writing an address is what switches the breakpoint on.
    if (CbExecute->isChecked()) system_->break_address = p.value;
  } else if (edit == Break2) {
    system_->read_watch.address = p.value;
    system_->read_watch.address_mask = p.mask;
  } else if (edit == Break3) {
    system_->write_watch.address = p.value;
    system_->write_watch.address_mask = p.mask;
  } else if (edit == ReadValue) {
    system_->read_watch.data = p.value;
    system_->read_watch.data_mask = p.mask;
  } else if (edit == WriteValue) {
    system_->write_watch.data = p.value;
    system_->write_watch.data_mask = p.mask;
  }
}

// Runs at each keystroke, so part-typed values reach the board too: typing 12 into an empty field
// writes 1 and then 12.
void TDebugForm::reg_change(std::size_t index) {
  if (updating_ || !system_ || index >= registers_.size()) return;
  const RegisterDescriptor& r = registers_[index];
  if (!r.write) return;
  uint32_t v = register_value(r, register_edits_[index]->text().toStdString());
  with_board([&] { r.write(v); });
}

// Leaves Stop as the only run control while the board runs. Timer1 is started here because
// ShowStopped stops it at each halt.
void TDebugForm::running_buttons() {
  Run->setEnabled(false);
  Step->setEnabled(false);
  FastStep->setEnabled(false);
  Reset->setEnabled(false);
  Stop->setEnabled(true);
  if (Update->isChecked()) Timer1->start();
}

// Answers the board's resume; the RUN button has its own handler. It either finishes the reset of
// a stopped board or shows the running state and serves a waiting refresh.
void TDebugForm::RunClick() {
  if (reset_stays_stopped_ && system_) {
    // The board resumes after its reset; a board that was stopped parks again at once.
    reset_stays_stopped_ = false;
    system_->run_state = run_states::kStop;
    return;
  }
  running_buttons();
  if (refresh_pending_) {
    // Cleared before the update, so that one request gives one refresh.
    refresh_pending_ = false;
    UpdateView();
  }
}

// The buttons change at once, without waiting for the board to take up the new state.
void TDebugForm::RunButtonClick() {
  if (!system_) return;
  system_->run_state = run_states::kRun;
  running_buttons();
}

void TDebugForm::ShowStopped() {
  // During a fast step the board parks after each instruction. Stop stays enabled then, as it is
  // the button that ends the stepping.
  Stop->setEnabled(Timer2->isActive());
  Step->setEnabled(true);
  FastStep->setEnabled(true);
  Run->setEnabled(true);
  Reset->setEnabled(true);
  Timer1->stop();
}

void TDebugForm::StopClick() {
  if (!system_) return;
  // The timer goes first, or its next tick would replace kStop with kSingleStep.
  Timer2->stop();
  system_->run_state = run_states::kStop;
  // A fast step's park may already have shown Stop enabled; the board will not show it again
  // when the stop finds it parked.
  Stop->setEnabled(false);
}

void TDebugForm::StepClick() {
  if (system_) system_->run_state = run_states::kSingleStep;
}

void TDebugForm::FastStepClick() {
  if (!system_) return;
  // The first step comes with the first tick, a tenth of a second after the click.
  Timer2->start();
  Stop->setEnabled(true);
}

void TDebugForm::ResetClick() {
  if (!system_) return;
  Timer2->stop();
  // The state has to be read before kReset overwrites it. A running board goes on after the reset
  // and gets a refresh; a stopped one is put back to kStop by RunClick, so no refresh is left
  // pending for it.
  reset_stays_stopped_ = system_->run_state.load() != run_states::kRun;
  refresh_pending_ = !reset_stays_stopped_;
  system_->run_state = run_states::kReset;
}

void TDebugForm::TraceClick() {
  if (!system_) return;
  with_board([this] { system_->SyncShowTrace(); });
}

void TDebugForm::SetCodeLines(std::vector<std::string> lines) {
  Code->clear();
  for (const std::string& l : lines) Code->addItem(QString::fromStdString(l));
}

// Makes the clicked line the execution breakpoint. The address is put into Break1 first, because
// ticking the box runs the handler that reads it from there.
void TDebugForm::CodeClick(int row) {
  if (!system_ || row < 0 || row >= Code->count()) return;
  Break1->setText(QString::fromStdString(code_line_address(Code->item(row)->text().toStdString())));
  if (CbExecute->isChecked())
    system_->break_address = value_of(Break1);
  else
    CbExecute->setChecked(true);
}

void TDebugForm::WriteClick() {
  if (!system_) return;
  auto a = static_cast<uint32_t>(value_of(WriteAddress));
  auto v = static_cast<uint32_t>(value_of(Value));
  WriteWidth w = DWordWise->isChecked()  ? WriteWidth::DWord
                 : WordWise->isChecked() ? WriteWidth::Word
                                         : WriteWidth::Byte;
  // All bytes are stored within one park, so the board cannot run between the halves of a word.
  // The fields are read beforehand, which keeps the park short.
  with_board([&] {
    for (auto [addr, byte] : split_write(a, v, w)) system_->WriteMemory(addr, byte);
  });
  refresh_memory();
}

// Creates both forms up front as children of the main window, which frees them. Their pointers are
// given to the board host, and the menu commands open these same two forms each time, so their
// contents survive closing.
void install_debuggers(ToolHost& host) {
  auto* main_form = new TDebugForm(&host.main_window());
  main_form->setObjectName("DebugForm");
  auto* dot_form = new TDebugForm(&host.main_window());
  dot_form->setObjectName("DotmatrixDebugForm");
  host.boards().debugger_main = main_form;
  host.boards().debugger_dotmatrix = dot_form;
  host.EnableCommand(MenuCommand::kDebugMainBoard, [main_form] { main_form->Open(); });
  host.EnableCommand(MenuCommand::kDebugDotmatrixBoard, [dot_form] { dot_form->Open(); });
}
