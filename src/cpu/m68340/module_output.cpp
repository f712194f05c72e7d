/*
 * Sends module text to a replaceable console function, which starts out as standard output flushed
 * after every piece.
 */
#include "cpu/m68340/module_output.h"

#include <cstdarg>
#include <cstdio>

ModuleOutput::ModuleOutput() {
  console = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

void ModuleOutput::printf(const char* format, ...) const {
  if (!console) return;
  char buf[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the untruncated length, so a 200-character text is cut to 159.
  if (n > 0) console(std::string_view(buf, std::min<std::size_t>(n, sizeof buf - 1)));
}
