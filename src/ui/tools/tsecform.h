// TSECForm: the "SEC" window, the first eight counters of the SEC meter unit. The meter model
// writes into the model on the main thread; the edits follow on a timer.
#pragma once

#include <QDialog>
#include <array>

#include "ui/tools/sec_model.h"

class QLineEdit;

class TSECForm final : public QDialog {
 public:
  explicit TSECForm(QWidget* parent = nullptr);

  SecModel& model() { return model_; }
  // Copies the model into the edits when it has changed.
  void Refresh();

  std::array<QLineEdit*, SecModel::kCounters> Text{}, Value{};

 private:
  SecModel model_;
  uint32_t shown_generation_ = 0;
};
