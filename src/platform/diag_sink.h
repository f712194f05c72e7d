// Where a device model sends its diagnostics lines: the board wires the main thread's
// executor and the diagnostics log; with no executor the line goes straight to the log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/views.h"

class UiExecutor;

struct DiagSink {
  UiExecutor* ui = nullptr;
  DiagnosticsLog* log = nullptr;

  bool wired() const { return log != nullptr; }
  void line(std::string text, uint8_t category = log_category::kMisc) const;
  // Formats only when a log is wired, so an unwired device pays nothing.
  void printf(uint8_t category, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));
};
