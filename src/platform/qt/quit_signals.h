// SIGTERM, SIGHUP, SIGINT and SIGQUIT (log-out, shutdown, kill, Ctrl+C, Ctrl+\) reach the Qt
// loop as one call of on_signal: the handler only writes a byte into a pipe that a socket
// notifier watches. Later signals never cut the stop short, so that what it saves is written;
// the one exception is Ctrl+C or Ctrl+\ pressed again once the stop has run for hand_repeat,
// which ends the program at once. Once a signal has begun the stop, the handlers stay for the
// rest of the process, instance gone or not. One instance at a time.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QSocketNotifier;

class QuitSignals final : public QObject {
 public:
  explicit QuitSignals(std::function<void()> on_signal,
                       std::chrono::milliseconds hand_repeat = std::chrono::seconds(3),
                       QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  bool installed() const { return notifier_ != nullptr; }

 private:
  void arrived();

  std::function<void()> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};
