// Numbers typed into edit fields and read from text files.
#pragma once

#include <string_view>

// A decimal int32 (optional sign, blanks around it allowed); the fallback for anything else,
// including a number out of range.
int text_to_int(std::string_view text, int fallback);

// -1 for an empty text; otherwise the hexadecimal digits in either case, all other characters
// skipped. More digits than 32 bits hold keep only the low 32 bits.
int hex_to_int(std::string_view text);

// Binary digit text to a byte, the first character weighing 1 and the eighth 128: a '1' adds its
// weight, any other character adds nothing but still takes its place; later characters count
// for nothing.
unsigned char bin_to_int(std::string_view text);
