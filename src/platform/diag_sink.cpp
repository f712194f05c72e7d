/*
 * Sends a line to the log, through the executor when there is one; the posted call keeps the log
 * pointer and not the sink, so the log must outlive it.
 */
#include "platform/diag_sink.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui_executor.h"

void DiagSink::line(std::string text, uint8_t category) const {
  if (!log) return;
  if (!ui) {
    log->Log(text, category);
    return;
  }
  DiagnosticsLog* target = log;
  ui->post([target, text = std::move(text), category] { target->Log(text, category); });
}

void DiagSink::printf(uint8_t category, const char* format, ...) const {
  if (!log) return;
  // Longer text is cut to 255 characters.
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  line(buf, category);
}
