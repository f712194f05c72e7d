// disassembleZ80: one Z80 instruction to one debugger line, for the Z80 boards' code view and
// instruction trace. It reads bytes it is given or peeks, never the board's bus operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/function_ref.h"

// bytes: the instruction, at least four readable bytes. address: printed, and the base of
// relative targets. Returns the length (1-4; the "db" texts 1 or 2).
int disassembleZ80(const uint8_t* bytes, std::string& text, uint16_t address);

// The same on a 64 KB space read through a side-effect-free peek; an instruction in the last
// bytes continues at 0x0000, as the CPU's PC does.
int disassembleZ80(FunctionRef<uint8_t(uint16_t)> peek, std::string& text, uint16_t address);
