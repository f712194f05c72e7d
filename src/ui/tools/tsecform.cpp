/*
 * Shows counter names and values in a grid of disabled edits. A timer drives Refresh, which
 * compares the model's generation with the one last shown and copies the texts only when they
 * differ.
 */
#include "ui/tools/tsecform.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/tools/shown_timer.h"

namespace {
constexpr int kRefreshMs = 50;
}

TSECForm::TSECForm(QWidget* parent) : QDialog(parent) {
  setObjectName("SECForm");
  setWindowTitle("SEC");
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("NAME"), 0, 0, Qt::AlignHCenter);
  grid->addWidget(new QLabel("VALUE"), 0, 1, Qt::AlignHCenter);
  auto edit = [](const QString& name) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setEnabled(false);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QString(8, '0')) + 12);
    return e;
  };
  // Row 0 holds the headings, so counter 0 goes into row 1 as Text1 and Value1.
  for (int i = 0; i < SecModel::kCounters; ++i) {
    Text[static_cast<std::size_t>(i)] = edit(QString("Text%1").arg(i + 1));
    Value[static_cast<std::size_t>(i)] = edit(QString("Value%1").arg(i + 1));
    grid->addWidget(Text[static_cast<std::size_t>(i)], i + 1, 0);
    grid->addWidget(Value[static_cast<std::size_t>(i)], i + 1, 1);
  }
  // The window keeps the size its layout asks for and cannot be resized by hand.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  new ShownTimer(this, kRefreshMs, [this] { Refresh(); });
}

void TSECForm::Refresh() {
  // Several changes between two ticks cost a single copy, of the latest state.
  if (model_.generation() == shown_generation_) return;
  shown_generation_ = model_.generation();
  for (int i = 0; i < SecModel::kCounters; ++i) {
    Text[static_cast<std::size_t>(i)]->setText(QString::fromStdString(model_.text(i)));
    Value[static_cast<std::size_t>(i)]->setText(QString::fromStdString(model_.value(i)));
  }
}
