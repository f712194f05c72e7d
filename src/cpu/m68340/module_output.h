// Where the MC68340 modules send their text: the console lines (standard output in the
// program, captured by tests) and the link log that the board wires to the diagnostics log.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/diag_sink.h"

struct ModuleOutput {
  std::function<void(std::string_view)> console;
  DiagSink log;

  ModuleOutput();
  void print(std::string_view text) const {
    if (console) console(text);
  }
  void printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};
