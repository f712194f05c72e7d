// The PPM block coder of container levels 3 and 4: PPMd variant G (a bounded-order context
// model over a fixed pool) driving a carry-less range coder. Each call builds its own model,
// so calls on different threads do not interfere.
#pragma once

#include <cstddef>
#include <cstdint>

// The first four bytes of a packed block, little-endian: order - 1 in bits 0-3, pool size in
// MB - 1 in bits 4-11, the variant letter - 'A' in bits 12-15.
uint32_t PPMParameterWord(int memory_mb, int order);

// Packs size bytes into out (capacity bytes). Returns the packed size including the parameter
// word; 0 when the parameters are out of range (1-256 MB, order 2-16), the pool cannot be
// allocated or the result does not fit.
std::size_t PPMCompressBuffer(const uint8_t* in, std::size_t size, uint8_t* out,
                              std::size_t capacity, int memory_mb, int order);

// Unpacks into out, stopping at the end symbol or when capacity bytes are written, whichever
// comes first; bytes past the packed data read as 0xFF. Returns the number of bytes written;
// 0 when the word names another variant or an unusable order, or the pool cannot be allocated.
std::size_t PPMDecompressBuffer(const uint8_t* in, std::size_t size, uint8_t* out,
                                std::size_t capacity);
