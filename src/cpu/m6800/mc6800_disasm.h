// One-line disassembly of 6800 and HD6301 code for the MPU3 debugger's code view and trace.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/cpu_peek.h"

// The instruction at `address` into text, read through `peek`; returns its length in bytes
// (1-3). The 6800 form shows the HD6301 additions as unknown opcodes.
int disassemble6800(CpuPeek peek, uint32_t address, std::string& text);
int disassemble6301(CpuPeek peek, uint32_t address, std::string& text);
