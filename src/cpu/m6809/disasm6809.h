// One-line disassembly of 6809 code for the debugger's code view and the trace listing.
//
// It reads through a side-effect-free peek, never through the CPU's read, because it runs on
// the main thread while the board runs. A board's debugger operation, for example:
//
//   int32_t Disassemble(uint32_t address, std::string& text) override {
//     return disassemble6809([this](uint16_t a) { return peek_byte(a); },
//                            static_cast<uint16_t>(address), text);
//   }
//
// (a banked board passes a peek that reads the bank it means instead of switching its own).
#pragma once

#include <cstdint>
#include <string>

#include "platform/function_ref.h"

// The byte at an address as the CPU would fetch it, without device side effects (a banked
// board captures the bank it means in the callable).
using Peek6809 = FunctionRef<uint8_t(uint16_t)>;

// Room for the longest line and its terminating zero.
constexpr int kDisasm6809TextSize = 64;

// Writes the line of the instruction at address into text (at least kDisasm6809TextSize
// chars) and returns the instruction's length in bytes, never less than 1.
int disassemble6809(Peek6809 peek, uint16_t address, char* text);
int disassemble6809(Peek6809 peek, uint16_t address, std::string& text);
