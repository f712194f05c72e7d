// The registers a board offers its debugger page: one row per edit field, so a board's page is
// data and the window never reaches into a CPU class.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RegisterDescriptor {
  enum class Format { Hex, Binary8 };
  std::string name;   // the edit's name, e.g. "M6809_PC"
  std::string label;  // the caption beside it
  int digits = 4;     // hex digits shown (Binary8 always shows eight)
  Format format = Format::Hex;
  std::function<uint32_t()> read{};
  // Empty where the register is shown only.
  std::function<void(uint32_t)> write{};
  // A register of the chip's on-chip modules rather than of its core; a window with a page for
  // them shows it there.
  bool module = false;
};

using RegisterTable = std::vector<RegisterDescriptor>;
