// The byte at an address as the CPU would fetch it, read without touching a device or a
// watchpoint: the disassemblers and the debugger read through it from the main thread while
// the board runs. A banked board captures the bank (or chip-select state) it means.
#pragma once

#include <cstdint>

#include "platform/function_ref.h"

using CpuPeek = FunctionRef<uint8_t(uint32_t)>;
