// disassembleZ80: one Z80 instruction to one debugger line, for the Z80 boards' code view and
// instruction trace. It reads through a side-effect-free peek, never the board's bus operations.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/cpu_peek.h"

// The instruction at address (16 bits; one in the last bytes continues at 0x0000, as the
// CPU's PC does) into text. Returns the length (1-4; the "db" texts 1 or 2).
int disassembleZ80(CpuPeek peek, uint32_t address, std::string& text);
