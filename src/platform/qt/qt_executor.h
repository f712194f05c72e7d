// The Qt hand-over to the main thread: a blocking queued call for run_sync, a queued call for
// post.
#pragma once

#include <QObject>
#include <thread>

#include "platform/ui_executor.h"

class QtExecutor final : public QObject, public UiExecutor {
  Q_OBJECT
 public:
  explicit QtExecutor(QObject* parent = nullptr);

  void run_sync(FunctionRef<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void process_events() override;
};
