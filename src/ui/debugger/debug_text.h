// The debugger's text conventions: watch patterns, flag digits, memory lines and the split of a
// memory write into bytes. Qt-free so the window stays a thin view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu/register_descriptor.h"

struct WatchPattern {
  int32_t value = 0;
  int32_t mask = 0;
};

// Hex digits compare, '*' matches any nibble, other characters are skipped. The mask starts as
// all ones so positions left of the text must be zero; an empty text matches everything.
WatchPattern parse_watch(std::string_view text);

// Eight '0'/'1' characters, bit 7 first.
std::string flags_to_text(uint8_t flags);
// The first character gives bit 7; only '1' sets a bit.
uint8_t text_to_flags(std::string_view text);

// One line of the memory view: address, 16 hex bytes ("--" where unmapped), then the text column.
std::string memory_line(uint32_t address, const std::function<int32_t(uint32_t)>& read);

enum class WriteWidth { Byte, Word, DWord };
// The (address, byte) stores of a memory write, most significant byte first.
std::vector<std::pair<uint32_t, uint8_t>> split_write(uint32_t address, uint32_t value,
                                                      WriteWidth width);

// A register's value as its page shows it.
std::string register_text(const RegisterDescriptor& r, uint32_t value);
// The value an edit's text stores: binary digits for flags, else hex (empty gives -1), cut to
// the register's width.
uint32_t register_value(const RegisterDescriptor& r, std::string_view text);

// The text of a code line up to its first blank (its address column).
std::string code_line_address(std::string_view line);
