// The TMS9995/TMS9980A register page rows of a board's debugger. The workspace registers
// live in memory: the board gives the side-effect-free peek and the poke they go through.
#pragma once

#include <cstdint>
#include <functional>

#include "cpu/register_descriptor.h"
#include "cpu/tms99xx/tms99xx.h"

RegisterTable tms99xx_registers(tms99xx& cpu, std::function<uint8_t(uint32_t)> peek,
                                std::function<void(uint32_t, uint8_t)> poke);
