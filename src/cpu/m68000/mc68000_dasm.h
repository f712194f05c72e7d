// Facts about the 68000-family disassembler's decode table, for its tests.
#pragma once

namespace m68k {
int dasm_row_count();
// Opcodes shown as "dc.w $xxxx; ILLEGAL".
int dasm_illegal_count();
}  // namespace m68k
