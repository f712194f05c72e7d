/*
 * Shows the About dialog: a row of lamps that light in turn above a text that scrolls round
 * without end. The command set up by install_about opens it and keeps the one open dialog in
 * Credit, which is cleared when the dialog finishes or is destroyed. One timer, running only while
 * the dialog is shown, drives both movements. The scroller holds the text position; the scroll bar
 * follows it on each tick and hands the user's own movements back to it.
 */
#include "ui/about/tcredit.h"

#include <SDL.h>
#include <zlib.h>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QtGlobal>
#include <algorithm>
#include <iterator>
#include <memory>

#include "components/tcanvaspanel.h"
#include "components/tmanyshape.h"
#include "ui/tool_host.h"
#include "ui/window_place.h"

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif

TCredit* Credit = nullptr;

namespace {

constexpr int kStepMs = 40;
constexpr int kTicksPerLamp = 12;  // the chase moves on about twice a second
constexpr TColor kPanelColour = 0x3A1A10;
constexpr const char* kLetters[] = {"T", "A", "V", "O"};

}  // namespace

QStringList credit_lines() {
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  return {
      "TAVO",
      QString("Version %1").arg(TAVO_VERSION),
      "",
      "UK fruit machines on the Linux desktop:",
      "their boards' ROMs run on emulated CPUs and chips,",
      "their front panels drawn as layouts you play.",
      "",
      "Built on",
      QString("Qt %1, under the GNU LGPL version 3").arg(qVersion()),
      QString("SDL %1.%2.%3, under the zlib licence").arg(sdl.major).arg(sdl.minor).arg(sdl.patch),
      QString("zlib %1, under the zlib licence").arg(zlibVersion()),
  };
}

CreditScroller::CreditScroller(QStringList lines, QWidget* parent)
    : QWidget(parent), lines_(std::move(lines)) {
  setObjectName("Credits");
}

QSize CreditScroller::sizeHint() const {
  int width = 0;
  for (const QString& l : lines_) width = std::max(width, fontMetrics().horizontalAdvance(l));
  return {width + 24, fontMetrics().lineSpacing() * 7};
}

// Number of scroll positions, one per pixel, for the text to travel from just below the view to
// just above it. With height 140 and 11 lines of 20 that is 360; at 0 and at 360 no line shows, so
// the wrap in step is not seen.
int CreditScroller::period() const {
  return height() + fontMetrics().lineSpacing() * static_cast<int>(lines_.size());
}

void CreditScroller::step() {
  // The >= also catches an offset left beyond a period that a resize has shortened.
  offset_ = offset_ + 1 >= period() ? 0 : offset_ + 1;
  update();
}

void CreditScroller::set_offset(int offset) {
  offset_ = std::clamp(offset, 0, std::max(0, period() - 1));
  update();
}

void CreditScroller::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Text));
  const int line = fontMetrics().lineSpacing();
  int y = height() - offset_;
  for (int i = 0; i < lines_.size(); ++i, y += line) {
    if (y + line < 0 || y > height()) continue;
    QFont f = font();
    f.setBold(i == 0);
    p.setFont(f);
    p.drawText(QRect(0, y, width(), line), Qt::AlignHCenter | Qt::AlignVCenter, lines_[i]);
  }
}

TCredit::TCredit(QWidget* parent) : QDialog(parent) {
  setObjectName("Credit");
  setWindowTitle("About TAVO");
  setWindowModality(Qt::ApplicationModal);
  auto* column = new QVBoxLayout(this);

  constexpr int kLamp = 40, kPitch = 52, kMargin = 10;
  const int count = static_cast<int>(std::size(kLetters));
  picture_ = new TCanvasPanel(this);
  picture_->setObjectName("CreditPicture");
  picture_->SetBounds(0, 0, 2 * kMargin + (count - 1) * kPitch + kLamp, 2 * kMargin + kLamp);
  picture_->setFixedSize(picture_->Width, picture_->Height);
  picture_->SetColor(kPanelColour);
  for (int i = 0; i < count; ++i) {
    auto lamp = std::make_unique<TLamp2>();
    lamp->SetBounds(kMargin + i * kPitch, kMargin, kLamp, kLamp);
    lamp->SetShape(gstCircle);
    lamp->SetColour1(0x30C8F0);  // gold
    lamp->SetBackColor(0x104050);
    lamp->SetOutlineColor(0x000000);
    lamp->SetOutlineWidth(2);
    lamp->SetCaption(kLetters[i]);
    lamp->Font.name = "Arial";
    lamp->Font.height = -22;
    lamp->Font.style = 1;
    lamp->Font.color = 0x000000;
    // The panel takes ownership; lamps_ holds plain pointers that are valid only while the panel
    // keeps its lamps.
    lamps_.push_back(static_cast<TLamp2*>(picture_->Add(std::move(lamp))));
  }
  lamps_.front()->SetState(1);
  column->addWidget(picture_, 0, Qt::AlignHCenter);

  scroller_ = new CreditScroller(credit_lines(), this);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setObjectName("CreditsBar");
  auto* text = new QHBoxLayout;
  text->setSpacing(0);
  text->addWidget(scroller_, 1);
  text->addWidget(bar_);
  column->addLayout(text, 1);
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
    // The bar also follows the scroller, so a value the scroller already has is not sent back.
    if (v != scroller_->offset()) scroller_->set_offset(v);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);

  timer_ = new QTimer(this);
  timer_->setInterval(kStepMs);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  // However it is closed (Close, Escape, the title bar), it goes.
  connect(this, &QDialog::finished, this, [this] {
    // deleteLater acts only once control is back in the event loop. Clearing Credit now lets a
    // command in between build a new dialog instead of showing the dying one.
    if (Credit == this) Credit = nullptr;
    deleteLater();
  });
}

TCredit::~TCredit() {
  // Covers a deletion without the finished signal, such as by the parent window.
  if (Credit == this) Credit = nullptr;
}

void TCredit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  show_offset();
  timer_->start();
}

void TCredit::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  timer_->stop();
}

void TCredit::show_offset() {
  const int line = scroller_->fontMetrics().lineSpacing();
  // Set before signals are blocked: if a shorter period pulls the bar's value down, the scroller
  // has to hear of it. Only the setValue that copies the scroller's own offset is kept quiet.
  bar_->setRange(0, std::max(0, scroller_->period() - 1));
  bar_->setPageStep(std::max(1, scroller_->height()));
  bar_->setSingleStep(line);
  const QSignalBlocker quiet(bar_);
  bar_->setValue(scroller_->offset());
}

void TCredit::tick() {
  // Held by the user, the text stays where the bar puts it.
  if (!bar_->isSliderDown()) scroller_->step();
  show_offset();
  if (++ticks_ % kTicksPerLamp) return;
  // A lamp stays lit for 12 ticks of 40 ms, or 480 ms: tick 24 lights index 2, and tick 48 wraps
  // to index 0.
  const std::size_t lit = static_cast<std::size_t>(ticks_ / kTicksPerLamp) % lamps_.size();
  for (std::size_t i = 0; i < lamps_.size(); ++i) lamps_[i]->SetState(i == lit ? 1 : 0);
}

void install_about(ToolHost& host) {
  QWidget* form = &host.main_window();
  host.EnableCommand(MenuCommand::kAbout, [form] {
    if (!Credit) Credit = new TCredit(form);
    open_tool_window(*Credit);
  });
}
