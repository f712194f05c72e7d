// TCredit: the About box. The program's credits scroll upward under a row of the layout's own
// lamps, which chase as they go. Opened from "About", modal, owned by the main window; it frees
// itself when closed.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QScrollBar;
class QTimer;
class TCanvasPanel;
class TLamp2;
class ToolHost;

// The credits: name and version, what the program does, the libraries it runs on and their
// licences, one entry a line.
QStringList credit_lines();

// Text that scrolls upward a pixel a step and starts again from the bottom once it has gone.
class CreditScroller final : public QWidget {
  Q_OBJECT
 public:
  explicit CreditScroller(QStringList lines, QWidget* parent = nullptr);
  QSize sizeHint() const override;

  void step();
  int offset() const { return offset_; }
  // Where the text stands, from a scroll bar: 0 is the text's top at the view's bottom.
  void set_offset(int offset);
  // The pixels the text moves through before it starts again: the view's height and its own.
  int period() const;
  const QStringList& lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QStringList lines_;
  int offset_ = 0;
};

class TCredit final : public QDialog {
  Q_OBJECT
 public:
  explicit TCredit(QWidget* parent);
  ~TCredit() override;

  CreditScroller* scroller() const { return scroller_; }
  // Beside the text: where it stands in its run, and a way to any line of it.
  QScrollBar* scroll_bar() const { return bar_; }
  TCanvasPanel* picture() const { return picture_; }
  const std::vector<TLamp2*>& lamps() const { return lamps_; }

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void tick();

  void show_offset();

  CreditScroller* scroller_ = nullptr;
  QScrollBar* bar_ = nullptr;
  TCanvasPanel* picture_ = nullptr;
  std::vector<TLamp2*> lamps_;
  QTimer* timer_ = nullptr;
  int ticks_ = 0;
};

// The About box while it is open, else null.
extern TCredit* Credit;

// Binds "About" to opening the box.
void install_about(ToolHost& host);
