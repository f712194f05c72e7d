// The 6809 register page rows, reading and writing the CPU fields of a board's CPU.
#pragma once

#include "cpu/m6809/mc6809.h"
#include "cpu/register_descriptor.h"

RegisterTable mc6809_registers(mc6809& cpu);
