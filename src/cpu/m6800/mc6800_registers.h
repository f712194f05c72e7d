// The 6800 register page rows, reading and writing the CPU fields of a board's CPU.
#pragma once

#include "cpu/m6800/mc6800.h"
#include "cpu/register_descriptor.h"

RegisterTable mc6800_registers(mc6800& cpu);
