// Whether a board's CPU step runs the core's own plain instantiation of the instruction code.
// The sanitizer builds (TAVO_CHECK_BUILD) compile each core once, over its virtual bus
// operations, instead of once more for every board and test bus: the behaviour is the same,
// the bus calls are only not inlined, and the checks would otherwise spend much of their
// build compiling copies of the same code.
#pragma once

#include <type_traits>

#ifdef TAVO_CHECK_BUILD
inline constexpr bool kSharedCpuStep = true;
#else
inline constexpr bool kSharedCpuStep = false;
#endif

// True where `Bus`, a class derived from the core `Core`, should take the shared step.
template <class Core, class Bus>
inline constexpr bool kTakesSharedStep =
    kSharedCpuStep && std::is_base_of_v<Core, Bus> && !std::is_same_v<Core, Bus>;
