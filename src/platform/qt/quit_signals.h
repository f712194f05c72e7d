// SIGTERM and SIGHUP (log-out, shutdown, kill) reach the Qt loop as a call of on_signal: the
// handler only writes a byte into a pipe that a socket notifier watches. One instance at a time.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class QuitSignals final : public QObject {
 public:
  explicit QuitSignals(std::function<void()> on_signal, QObject* parent = nullptr);
  ~QuitSignals() override;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  bool installed() const { return notifier_ != nullptr; }

 private:
  void arrived();

  std::function<void()> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};
