// The boards by number, as game files, settings and the board table know them. A new board
// takes the next number before kSystemCount.
#pragma once

#include <cstdint>

enum SystemType : int32_t {
  kSystemNone = 0,
  kSystemMPU3 = 1,
  kSystemMPU4 = 2,
  kSystemMPU5 = 3,
  kSystemIMPACT = 4,
  kSystemSCORPION4 = 5,
  kSystemM1A = 6,
  kSystemMPS2 = 7,
  kSystemACE1 = 8,
  kSystemSCORPION2 = 9,
  kSystemDotmatrix = 10,
  kSystemSYSTEM80 = 11,
  kSystemSPACE = 12,
  kSystemProconn = 13,
  kSystemCount
};
