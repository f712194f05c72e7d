// disassemble99xx: one TMS9900-family instruction to one debugger line, for the TMS99xx
// boards' code view and trace. It reads through a side-effect-free peek, never the CPU's bus.
#pragma once

#include <cstdint>
#include <string>

#include "platform/function_ref.h"

// Words are big-endian at address and address + 1 (16-bit addresses; a board with a narrower
// bus masks in its peek). The line is the address, six byte columns and the text; the result
// is the instruction's length in bytes: 2, 4 or 6. Only the TMS9900 instructions are named.
int disassemble99xx(FunctionRef<uint8_t(uint32_t)> peek, uint32_t address, std::string& text);
