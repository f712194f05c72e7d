// TIOMonitor: the "IO Monitor" window, rows of small shapes showing bit by bit what the running
// board drives and which inputs are closed. While the window is open it reads the board's IO
// table on a timer, with the board parked for the read, so the board never calls the window.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <vector>

#include "ui/tools/io_monitor_model.h"

class QLabel;
class QTabBar;

// One bit: red when on, the button face when off.
class IoShape final : public QWidget {
 public:
  explicit IoShape(const QString& name, QWidget* parent = nullptr);
  bool on() const { return on_; }
  void set_on(bool on);
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  bool on_ = false;
};

class TIOMonitor final : public QDialog {
 public:
  explicit TIOMonitor(QWidget* parent = nullptr);

  // The board whose table the window reads; null while none runs.
  void FollowBoard(std::function<TSystem*()> running) { running_ = std::move(running); }
  // The "IO Monitor" command: the running board's tab, the window shown, the feed on.
  void Open(int machine_type);
  void SelectChange();
  // While the feed is on, reads the running board's table; then copies the model into the
  // shapes when it has changed.
  void Refresh();
  const IoMonitorModel& model() const { return model_; }
  IoVisibility visibility() const { return visibility_; }

  QTabBar* Select;
  std::array<IoShape*, 10> Triac{};
  std::array<IoShape*, 8> Meter{};
  std::array<std::array<IoShape*, 8>, 3> Reel{};
  std::array<QLabel*, 6> Pos{};
  std::array<IoShape*, 16> LampSel{}, LampDrv{};
  std::array<std::array<IoShape*, 16>, 2> Switch{};
  std::array<std::array<IoShape*, 8>, 3> Aux{};
  std::array<IoShape*, 8> seg{};

 protected:
  void showEvent(QShowEvent* e) override;
  // Closing, Escape included: the feed stops.
  void done(int result) override;

 private:
  void apply_visibility();

  IoMonitorModel model_;
  IoVisibility visibility_;
  uint32_t shown_generation_ = 0;
  std::function<TSystem*()> running_;
  bool reading_ = false;  // a read's wait processes events, this timer's among them
};
