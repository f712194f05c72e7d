// The 68000 register page rows: the data and address registers and PC written in place, the
// status and function-code registers shown only.
#pragma once

#include "cpu/m68000/mc68000.h"
#include "cpu/register_descriptor.h"

RegisterTable mc68000_registers(mc68000& cpu);
