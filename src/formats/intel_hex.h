// Intel HEX ROM images into a 64 KB memory image.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

enum class HexResult {
  kNotOpened,  // file missing or unreadable: memory untouched
  kEndRecord,  // a type-1 record ended the load
  kEndOfFile,  // no further ':' in the file
  kStopped,    // a bad checksum, an unknown record type or a non-hex character
};

// Reads records until the end record; data records store their bytes at their address (bytes
// past 0xFFFF are dropped). A record whose checksum fails ends the load after its data has been
// stored, as the ROM programmers' loader did.
HexResult load_intel_hex(std::array<uint8_t, 65536>& memory, const std::filesystem::path& file);
