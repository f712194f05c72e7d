// TDataWindow: the "Diagnostics" window, a memo of the lines the boards, their chips and the
// sound engine log, filtered by category. The model takes lines from any thread; the memo
// appends them in batches on a timer.
#pragma once

#include <QDialog>
#include <array>

#include "model/diagnostics_model.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TDataWindow final : public QDialog {
 public:
  explicit TDataWindow(QWidget* parent = nullptr);

  // What the boards log into.
  DiagnosticsModel& model() { return model_; }
  // Main thread: appends what has arrived since the last timer tick.
  void Flush();
  void SpeedButton1Click();

  QPlainTextEdit* Data;
  QPushButton* Clear;
  std::array<QCheckBox*, DiagnosticsModel::kFilters> filters{};

 private:
  DiagnosticsModel model_;
};
