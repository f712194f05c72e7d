// How a board's sound ROMs are decoded into the sound engine.
#pragma once

#include <cstdint>

enum class SoundDecoder : uint8_t { kNone, kSampleRoms, kUpd7759Roms, kYmzRoms };
