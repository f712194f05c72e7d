// The Z80 register page rows, reading and writing the register pairs of a board's CPU.
#pragma once

#include "cpu/register_descriptor.h"
#include "cpu/z80/z80cpu.h"

RegisterTable z80_registers(z80cpu& cpu);
