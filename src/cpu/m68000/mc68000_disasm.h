// One-line disassembly of 68000-family instructions for the debugger's code view and trace.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/cpu_peek.h"

// The instruction at `address` as a debugger line (address, bytes, text) into text; returns
// its length in bytes.
int disassemble68000(CpuPeek peek, uint32_t address, std::string& text);

// Facts about the decode table, for its tests.
namespace m68k {
int dasm_row_count();
// Opcodes shown as "dc.w $xxxx; ILLEGAL".
int dasm_illegal_count();
}  // namespace m68k
