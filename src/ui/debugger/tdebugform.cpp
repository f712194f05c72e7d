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
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "boards/board_table.h"
#include "formats/number_text.h"
#include "machine/board_host.h"
#include "machine/tsystem.h"
#include "ui/debugger/debug_text.h"
#include "ui/main_window.h"

namespace {
const char* const kPageNames[8] = {"6809",      "6800",    "68340 - 1", "68000",
                                   "68340 - 2", "Updates", "9995/80",   "Z80"};
constexpr int kUpdatesPage = 5;

int page_for(int32_t type) {
  return static_cast<int>(board_row(type).debugger_page);
}

int value_of(const QLineEdit* e) {
  return hex_to_int(e->text().toStdString());
}

QString hex8(int32_t v) {
  return QString::asprintf("%08X", static_cast<uint32_t>(v));
}

template <class T>
T* named(T* w, const char* name) {
  w->setObjectName(name);
  return w;
}
}  // namespace

TDebugForm::TDebugForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Debugger");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  build();
}

TDebugForm::~TDebugForm() = default;

void TDebugForm::build() {
  auto* top = new QHBoxLayout(this);

  auto* controls = new QVBoxLayout;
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
  auto edit = [&](const char* name, const char* hint, int max = 8, bool read_only = false) {
    auto* e = named(new QLineEdit(this), name);
    e->setMaxLength(max);
    e->setToolTip(hint);
    e->setReadOnly(read_only);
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
    last_a = edit(la, "", 8, true);
    last_v = edit(lv, "", 8, true);
    count = edit(count_name, "", 10, true);
    count->setText("0");
    clear = named(new QPushButton("Clear", g), clear_name);
    l->addWidget(cb, 0, 0);
    l->addWidget(addr, 0, 1);
    l->addWidget(value, 0, 2);
    l->addWidget(last_a, 1, 1);
    l->addWidget(last_v, 1, 2);
    l->addWidget(count, 2, 1);
    l->addWidget(clear, 2, 2);
    middle->addWidget(g);
  };
  watch_panel("READ", CbRead, "CbRead", "Enable Read Breakpoint", Break2, "Break2", "Read Address",
              ReadValue, "ReadValue", "Read Value", Raddr, "Raddr", Rvalue, "Rvalue", ReadCount,
              "ReadCount", ClearRead, "ClearRead");
  watch_panel("WRITE", CbWrite, "CbWrite", "Enable Write Breakpoint", Break3, "Break3",
              "Write Address", WriteValue, "WriteValue", "Write Value", Waddr, "Waddr", Wvalue,
              "Wvalue", WriteCount, "WriteCount", ClearWrite, "ClearWrite");

  Registers = named(new QTabWidget(this), "Registers");
  for (int i = 0; i < 8; ++i) {
    cpu_pages[i] = new QWidget(Registers);
    new QFormLayout(cpu_pages[i]);
    Registers->addTab(cpu_pages[i], kPageNames[i]);
  }
  auto* updates = static_cast<QFormLayout*>(cpu_pages[kUpdatesPage]->layout());
  auto counter = [&](const char* name, const char* label) {
    auto* e = edit(name, "", 10, true);
    updates->addRow(label, e);
    return e;
  };
  LampUpdates = counter("LampUpdates", "Lamp");
  LEDUpdates = counter("LEDUpdates", "LED");
  ReelUpdates = counter("ReelUpdates", "Reel");
  AlphaUpdates = counter("AlphaUpdates", "Alpha");
  SoundUpdates = counter("SoundUpdates", "Sound");
  middle->addWidget(Registers);
  top->addLayout(middle);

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
  ScrollBar1->setRange(0, 268435448);
  ScrollBar1->setPageStep(8);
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
  top->addLayout(right);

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
  connect(CbExecute, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->break_address = on ? value_of(Break1) : -1;
  });
  connect(CbRead, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->read_watch.enabled = on ? 1 : 0;
  });
  connect(CbWrite, &QCheckBox::toggled, this, [this](bool on) {
    if (system_) system_->write_watch.enabled = on ? 1 : 0;
  });
  for (QLineEdit* e : {Break1, Break2, Break3, ReadValue, WriteValue})
    connect(e, &QLineEdit::textChanged, this, [this, e] { break_change(e); });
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
  connect(CodeAddress, &QLineEdit::textChanged, this, [this] {
    if (system_) list_code(static_cast<uint32_t>(value_of(CodeAddress)), 40);
  });
  auto mem_change = [this] {
    if (!system_) return;
    updating_ = true;
    auto a = static_cast<uint32_t>(value_of(MemAddress));
    memory_nibble_ = a & 15;
    ScrollBar1->setValue(static_cast<int>(a / 16 > 268435448u ? 268435448u : a / 16));
    updating_ = false;
    refresh_memory();
  };
  connect(MemAddress, &QLineEdit::textChanged, this, mem_change);
  connect(WriteAddress, &QLineEdit::textChanged, this, mem_change);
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
  connect(Timer2, &QTimer::timeout, this, [this] {
    if (system_) system_->run_state = run_states::kSingleStep;
  });
}

void TDebugForm::Attach(TSystem* system, int role) {
  system_ = system;
  role_ = role;
  setWindowTitle(role == 1 ? "MainBoard" : "DotMatrix Board");
  FormShow();
}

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
  for (int i : {0, 1, 3, 6, 7}) Registers->setTabEnabled(i, false);
  if (!system_) return;
  int page = page_for(system_->system_type);
  if (page >= 0) {
    Registers->setTabEnabled(page, true);
    Registers->setCurrentIndex(page);
  }
  registers_ = system_->DebugRegisters();
  build_register_page();
}

void TDebugForm::build_register_page() {
  for (QLineEdit* e : register_edits_) {
    for (int i = 0; i < 8; ++i) {
      if (i == kUpdatesPage) continue;
      if (auto* f = static_cast<QFormLayout*>(cpu_pages[i]->layout()); f->indexOf(e) >= 0) {
        f->removeRow(e);
        break;
      }
    }
  }
  register_edits_.clear();
  if (!system_) return;
  int page = page_for(system_->system_type);
  if (page < 0) return;
  auto* form = static_cast<QFormLayout*>(cpu_pages[page]->layout());
  for (std::size_t i = 0; i < registers_.size(); ++i) {
    const RegisterDescriptor& r = registers_[i];
    auto* e = new QLineEdit(cpu_pages[page]);
    e->setObjectName(QString::fromStdString(r.name));
    e->setMaxLength(r.format == RegisterDescriptor::Format::Binary8 ? 8 : r.digits);
    e->setReadOnly(!r.write);
    connect(e, &QLineEdit::textChanged, this, [this, i] { reg_change(i); });
    form->addRow(QString::fromStdString(r.label), e);
    register_edits_.push_back(e);
  }
}

void TDebugForm::with_board(const std::function<void()>& fn) {
  if (!system_) return;
  if (in_board_call_) {
    fn();
    return;
  }
  bool running = system_->run_state.load() <= run_states::kResume;
  system_->WithBoardParked(fn, running ? run_states::kRun : -1);
}

void TDebugForm::UpdateView() {
  in_board_call_ = true;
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
  updating_ = true;
  fill_registers();
  auto& c = system_->update_counts;
  LampUpdates->setText(QString::number(c[TSystem::kLampUpdates].load()));
  ReelUpdates->setText(QString::number(c[TSystem::kReelUpdates].load()));
  LEDUpdates->setText(QString::number(c[TSystem::kLedUpdates].load()));
  AlphaUpdates->setText(QString::number(c[TSystem::kAlphaUpdates].load()));
  SoundUpdates->setText(QString::number(c[TSystem::kSoundUpdates].load()));
  c[TSystem::kSoundUpdates] = 0;
  updating_ = false;
  in_board_call_ = false;
}

void TDebugForm::fill_registers() {
  for (std::size_t i = 0; i < registers_.size() && i < register_edits_.size(); ++i)
    register_edits_[i]->setText(
        QString::fromStdString(register_text(registers_[i], registers_[i].read())));
}

void TDebugForm::list_code(uint32_t address, int lines) {
  with_board([&] {
    Code->clear();
    std::string text;
    for (int n = 0; n < lines; ++n) {
      text.clear();
      int32_t len = system_->Disassemble(address, text);
      Code->addItem(QString::fromStdString(text));
      address += static_cast<uint32_t>(len > 0 ? len : 1);
    }
  });
}

void TDebugForm::refresh_memory() {
  with_board([&] {
    Data->clear();
    auto a = static_cast<uint32_t>(value_of(MemAddress));
    auto read = [this](uint32_t x) { return system_->ReadMemory(x); };
    for (int n = 0; n < 8; ++n, a += 16)
      Data->addItem(QString::fromStdString(memory_line(a, read)));
  });
}

void TDebugForm::break_change(QLineEdit* edit) {
  if (!system_) return;
  WatchPattern p = parse_watch(edit->text().toStdString());
  if (edit == Break1) {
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

void TDebugForm::reg_change(std::size_t index) {
  if (updating_ || !system_ || index >= registers_.size()) return;
  const RegisterDescriptor& r = registers_[index];
  if (!r.write) return;
  uint32_t v = register_value(r, register_edits_[index]->text().toStdString());
  with_board([&] { r.write(v); });
}

void TDebugForm::running_buttons() {
  Run->setEnabled(false);
  Step->setEnabled(false);
  FastStep->setEnabled(false);
  Reset->setEnabled(false);
  Stop->setEnabled(true);
  if (Update->isChecked()) Timer1->start();
}

void TDebugForm::RunClick() {
  if (reset_stays_stopped_ && system_) {
    // The board resumes after its reset; a board that was stopped parks again at once.
    reset_stays_stopped_ = false;
    system_->run_state = run_states::kStop;
    return;
  }
  running_buttons();
  if (refresh_pending_) {
    refresh_pending_ = false;
    UpdateView();
  }
}

void TDebugForm::RunButtonClick() {
  if (!system_) return;
  system_->run_state = run_states::kRun;
  running_buttons();
}

void TDebugForm::ShowStopped() {
  Stop->setEnabled(Timer2->isActive());
  Step->setEnabled(true);
  FastStep->setEnabled(true);
  Run->setEnabled(true);
  Reset->setEnabled(true);
  Timer1->stop();
}

void TDebugForm::StopClick() {
  if (!system_) return;
  Timer2->stop();
  system_->run_state = run_states::kStop;
}

void TDebugForm::StepClick() {
  if (system_) system_->run_state = run_states::kSingleStep;
}

void TDebugForm::FastStepClick() {
  if (!system_) return;
  Timer2->start();
  Stop->setEnabled(true);
}

void TDebugForm::ResetClick() {
  if (!system_) return;
  Timer2->stop();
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
  with_board([&] {
    for (auto [addr, byte] : split_write(a, v, w)) system_->WriteMemory(addr, byte);
  });
  refresh_memory();
}

void install_debuggers(TForm1& form, BoardHost& host) {
  auto* main_form = new TDebugForm(&form);
  main_form->setObjectName("DebugForm");
  auto* dot_form = new TDebugForm(&form);
  dot_form->setObjectName("DotmatrixDebugForm");
  host.debugger_main = main_form;
  host.debugger_dotmatrix = dot_form;
  form.EnableCommand(MenuCommand::kDebugMainBoard, [main_form] { main_form->show(); });
  form.EnableCommand(MenuCommand::kDebugDotmatrixBoard, [dot_form] { dot_form->show(); });
}
