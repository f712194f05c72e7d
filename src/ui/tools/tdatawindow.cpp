/*
 * Shows the model's lines in a read-only memo. The check boxes set the model's filters, and a
 * timer that runs while the window is shown calls Flush, which takes the waiting lines and appends
 * them as one batch. Nothing is taken while the window is hidden.
 */
#include "ui/tools/tdatawindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/tools/shown_timer.h"

namespace {
constexpr int kFlushMs = 50;
}

TDataWindow::TDataWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("DataWindow");
  setWindowTitle("Diagnostics");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  resize(480, 360);
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Clear = new QPushButton("Clear");
  top->addWidget(Clear);
  const char* captions[] = {"Mux5", "Reel5", "Pic", "Misc"};
  for (int i = 0; i < DiagnosticsModel::kFilters; ++i) {
    auto* box = new QCheckBox(captions[i]);
    filters[static_cast<std::size_t>(i)] = box;
    top->addWidget(box);
    // The index is cast to the filter, so the captions must keep the order of the enum's values.
    const auto f = static_cast<DiagnosticsModel::Filter>(i);
    connect(box, &QCheckBox::toggled, this, [this, f](bool on) { model_.set_filter(f, on); });
  }
  top->addStretch();
  column->addLayout(top);
  Data = new QPlainTextEdit;
  Data->setReadOnly(true);
  // Past this limit the memo drops its oldest lines, which bounds its memory.
  Data->setMaximumBlockCount(static_cast<int>(DiagnosticsModel::kMemoLines));
  Data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  column->addWidget(Data, 1);
  connect(Clear, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });

  // The timer object is a child of the window and is deleted with it.
  new ShownTimer(this, kFlushMs, [this] { Flush(); });
}

void TDataWindow::Flush() {
  std::vector<std::string> lines = model_.Take();
  if (lines.empty()) return;
  QString batch;
  for (const std::string& line : lines) {
    if (!batch.isEmpty()) batch += '\n';
    batch += QString::fromStdString(line);
  }
  // The append starts a new paragraph itself, so the batch needs no newline at its end.
  Data->appendPlainText(batch);
}

void TDataWindow::SpeedButton1Click() {
  model_.Clear();
  Data->clear();
}
