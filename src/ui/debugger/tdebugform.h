// TDebugForm: the machine-code debugger window of a running board. The board binds itself
// through DebuggerView; the window steers it through run_state and its debugger operations.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "cpu/register_descriptor.h"
#include "platform/views.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QTabWidget;
class QTimer;
class ToolHost;
struct BoardHost;

class TDebugForm final : public QDialog, public DebuggerView {
 public:
  explicit TDebugForm(QWidget* parent = nullptr);
  ~TDebugForm() override;

  void Attach(TSystem* system, int role) override;
  void Detach() override;
  void UpdateView() override;
  void ShowStopped() override;
  void RunClick() override;
  void SetCodeLines(std::vector<std::string> lines) override;

  TSystem* system() const { return system_; }

  // The Debug menu's command: sized and placed as it opens, above our other windows.
  void Open();
  void RunButtonClick();
  void StopClick();
  void StepClick();
  void FastStepClick();
  void ResetClick();
  void TraceClick();
  void CodeClick(int row);
  void WriteClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void size_once();
  void FormShow();
  void follow_new_board();
  void build_register_page();
  void fill_registers();
  void refresh_memory();
  void list_code(uint32_t address, int lines);
  void break_change(QLineEdit* edit);
  void reg_change(std::size_t index);
  void running_buttons();
  // Runs fn while the board cannot execute: at once inside the board's own hand-over,
  // otherwise with the board parked.
  void with_board(const std::function<void()>& fn);

  TSystem* system_ = nullptr;
  int role_ = 0;
  bool updating_ = false;
  bool in_board_call_ = false;
  bool refresh_pending_ = false;
  bool reset_stays_stopped_ = false;
  bool sized_ = false;
  uint32_t memory_nibble_ = 0;
  RegisterTable registers_;
  QFormLayout* page_columns_[8][2] = {};
  QScrollArea* page_scrolls_[8] = {};
  std::vector<QLineEdit*> register_edits_;

 public:
  QPushButton *Run, *Step, *FastStep, *Stop, *Reset, *Trace;
  QCheckBox *Traceon, *Update, *CatchErrors;
  QCheckBox *CbExecute, *CbRead, *CbWrite;
  QLineEdit *Break1, *Break2, *Break3, *ReadValue, *WriteValue;
  QLineEdit *Raddr, *Rvalue, *Waddr, *Wvalue, *ReadCount, *WriteCount;
  QPushButton *ClearRead, *ClearWrite, *ClearCycles, *Write;
  QTabWidget* Registers;
  QWidget* cpu_pages[8] = {};
  QLineEdit *LampUpdates, *LEDUpdates, *ReelUpdates, *AlphaUpdates, *SoundUpdates;
  QLineEdit *CodeAddress, *Cycles, *MemAddress, *WriteAddress, *Value;
  QListWidget *Code, *Data;
  QScrollBar* ScrollBar1;
  QRadioButton *ByteWise, *WordWise, *DWordWise;
  QTimer *Timer1, *Timer2;
};

// The main window's two debugger windows, behind its Debug menu; fills the board host's
// debugger pointers.
void install_debuggers(ToolHost& host);
