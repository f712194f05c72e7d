// One-line disassembly of 6809 code for the debugger's code view and the trace listing.
//
// It reads through a side-effect-free peek, never through the CPU's read, because it runs on
// the main thread while the board runs. A board's debugger operation, for example:
//
//   int32_t Disassemble(uint32_t address, std::string& text) override {
//     return disassemble6809([this](uint32_t a) { return peek_byte(a); }, address, text);
//   }
//
// (a banked board passes a peek that reads the bank it means instead of switching its own).
#pragma once

#include <cstdint>
#include <string>

#include "cpu/cpu_peek.h"

// The line of the instruction at address (16 bits) into text; returns the instruction's
// length in bytes, never less than 1.
int disassemble6809(CpuPeek peek, uint32_t address, std::string& text);
