// The MC68340 rows of the debugger's register pages: the core's registers with the timer
// counters and the periodic timer, then the module registers. Reads touch no device.
#pragma once

#include "cpu/m68340/mc68340.h"
#include "cpu/register_descriptor.h"

RegisterTable mc68340_registers(mc68340& cpu);
