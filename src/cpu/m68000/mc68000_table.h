// The one table of 68000-family opcode rows. Each entry states an instruction's pattern and
// mask, the addressing modes it allows, its handler (instantiated for the board's class) and its
// disassembly form; the dispatch table and the disassembler are both built from it, once, at
// start. The model is part of the form text ("(2+)": 68020 on) and gated in the handlers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu/m68000/mc68000_bits.h"

namespace m68k {

// How the disassembler lays out a row's operands (one formatter each).
enum class Form : uint8_t {
  opcode,
  plain,
  ry_rx,
  rx_ry,
  ry,
  ea_rx,
  rx_ea,
  ea,
  simm_ea,
  hex_ea,
  hex,
  simm,
  ry_simm,
  quick_ea,
  quick_ry,
  simm_bit,
  branch,
  dbcc,
  scc,
  trapcc,
  trap,
  bitfield,
  callm,
  rtm,
  cas,
  cas2,
  chk2,
  divl,
  mull,
  move,
  moveq,
  movec,
  movem_to,
  movem_from,
  movep_from,
  movep_to,
  moves,
  move16_pp,
  move16_from,
  move16_to,
  pack,
  cache,
  cpbcc,
  cpdbcc,
  cpgen,
  cpea,
  cpscc,
  cptrapcc,
  // Has to stay last, so that its value equals the number of forms; a new form goes above it.
  count
};

inline constexpr char kIllegalText[] = "dc.w $%04x; ILLEGAL";

// The disassembly side of a row. `allowed` and `dest_allowed` hold the address classes an
// effective-address field may take (bit 11 Dn down to bit 5 (d8,An,Xn); 4 abs.w, 3 abs.l,
// 2 #imm, 1 (d16,PC), 0 (d8,PC,Xn)); 0 means the row checks no field.
struct FormRow {
  Form form;
  uint16_t mask, match;
  uint16_t allowed;
  uint16_t dest_allowed;
  std::string text;  // a printf format, or the mnemonic, depending on the form
  int size;          // 0 byte, 1 word, 2 long (the forms with a variant use -1)
};

// The dispatch side: one row per allowed mode, its mask covering the mode's field bits.
template <class Cpu>
struct OpcodeRow {
  int32_t (*handler)(Cpu&, uint32_t);
  uint16_t mask;
  uint16_t match;
  // The number of fixed bits tells how specific a row is. Rows may overlap: UNLK A7 with mask
  // 0xFFFF has 16 bits, against 13 for the general UNLK row with mask 0xFFF8.
  int bits() const { return std::popcount(mask); }
};

constexpr uint16_t address_classes(uint32_t modes) {
  // Indexed by mode number, so the entries must follow the order of the modes. Modes 12 and 13
  // share the (An)+ and -(An) classes with modes 3 and 4. A set of modes 0 and 2 gives bits 11 and
  // 9, or 0xA00.
  constexpr int class_bit[kModeCount] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 1, 0, 2, 8, 7};
  uint16_t classes = 0;
  for (int m = 0; m < kModeCount; ++m)
    if ((modes >> m) & 1) classes = static_cast<uint16_t>(classes | 1u << class_bit[m]);
  return classes;
}

// The size letter after the mnemonic's first '.', set for size 0 b, 1 w, 2 l.
inline std::string with_size(std::string f, int size) {
  const auto p = f.find('.');
  // Text without a '.' or with some other letter after it comes back unchanged; "add.b" with size
  // 1 becomes "add.w". When a letter is replaced, size must be 0 to 2 because it indexes "bwl".
  if (p != std::string::npos && p + 1 < f.size() && std::strchr("bwl", f[p + 1]))
    f[p + 1] = "bwl"[size];
  return f;
}

// The if constexpr discards the call for a mode outside Set, so a handler is not instantiated for
// modes its instruction does not take.
template <uint32_t Set, int M, class F>
inline void call_if(F& f) {
  if constexpr ((Set >> M) & 1) f.template operator()<M>();
}
// Calls f.operator()<M>() for every mode M in Set.
template <uint32_t Set, class F>
inline void for_modes(F&& f) {
  // The fold over the comma operator makes the calls in ascending mode order, which is also the
  // order in which the rows are appended.
  [&]<int... Ms>(std::integer_sequence<int, Ms...>) {
    (call_if<Set, Ms>(f), ...);
  }
  (std::make_integer_sequence<int, kModeCount>{});
}
// Calls f with 0 to N-1 as a template argument, not a run-time value, so the body can use it to
// choose handler instantiations. The size loops turn 0, 1, 2 into 1, 2, 4 bytes.
template <int N, class F>
inline void for_n(F&& f) {
  [&]<int... Is>(std::integer_sequence<int, Is...>) {
    (f.template operator()<Is>(), ...);
  }
  (std::make_integer_sequence<int, N>{});
}

// The rows, in the disassembler's order of preference among equally specific forms.
template <class Cpu>
class OpcodeTable {
 public:
  using H = int32_t (*)(Cpu&, uint32_t);

  // Both vectors are filled here in group order, so moving a call changes the order of the rows.
  OpcodeTable() {
    exceptions();
    extended_arithmetic();
    arithmetic();
    immediates();
    quick_and_shifts();
    flow();
    bits();
    compare_and_swap();
    unary();
    multiply_and_exchange();
    movement();
    coprocessor();
  }

  // One instruction can add many rows here and a single row to forms: LEA has one form, but a
  // handler row for each mode in kControl.
  std::vector<OpcodeRow<Cpu>> handlers;
  std::vector<FormRow> forms;

 private:
  template <int Sz>
  static constexpr uint16_t size_bits() {
    // The usual size field in bits 6-7: byte 0, word 1, long 2. The value 3 is left free, and
    // other instructions use it. MOVE has its own size codes and does not come through here.
    return Sz == 1 ? 0x00 : Sz == 2 ? 0x40 : 0x80;
  }
  template <int Sz, uint32_t Byte, uint32_t Other>
  static constexpr uint32_t sized_set() {
    return Sz == 1 ? Byte : Other;
  }

  // A disassembly form alone: its handlers follow as run rows, or a broader row runs it.
  void show(uint16_t mask, uint16_t match, uint16_t allowed, Form f, std::string text, int size = 0,
            uint16_t dest_allowed = 0) {
    forms.push_back({f, mask, match, allowed, dest_allowed, std::move(text), size});
  }
  // Appends without looking for overlaps; several groups rely on adding a narrower row over a
  // general one.
  void run(uint16_t mask, uint16_t match, H h) { handlers.push_back({h, mask, match}); }
  // One handler per mode in Set, for an effective address in bits 0-5; gen<M>() names it.
  template <uint32_t Set, class G>
  void run_ea(uint16_t mask, uint16_t match, G gen) {
    // Each row's mask is widened to pin the mode field, so the handler found by dispatch is
    // already specialised for its mode and has no mode to decode at run time.
    for_modes<Set>(
        [&]<int M>() { run(mask | ea_mask(M), match | ea_bits(M), gen.template operator()<M>()); });
  }
  // Form and handler of a row without an effective-address field.
  void op(uint16_t mask, uint16_t match, H h, Form f, std::string text, int size = 0) {
    show(mask, match, 0, f, std::move(text), size);
    run(mask, match, h);
  }
  // Form and handlers of a row with an effective address in bits 0-5 taking the modes in Set.
  template <uint32_t Set, class G>
  void ea(uint16_t mask, uint16_t match, G gen, Form f, std::string text, int size = 0) {
    // The mask leaves the effective-address bits open, so the class list is what tells the
    // disassembler which modes belong to the instruction.
    show(mask, match, address_classes(Set), f, std::move(text), size);
    run_ea<Set>(mask, match, gen);
  }

  // The register pair and memory pair forms of ABCD, SBCD, PACK and UNPK; A7 as either
  // address register steps by two.
  void decimal_pair(uint16_t base, Form f, std::string reg_text, std::string mem_text, H reg, H mem,
                    H src7, H dst7, H both7) {
    op(0xF1F8, base, reg, f, std::move(reg_text));
    op(0xF1F8, base | 8, mem, f, std::move(mem_text));
    // The general text already prints the A7 cases, so they need handlers only. Bits 0-2 equal to
    // 7 make A7 the source and bits 9-11 equal to 7 make it the destination: for ABCD, 0xC10F and
    // 0xCF08.
    run(0xF1FF, base | 0x00F, src7);
    run(0xFFF8, base | 0xE08, dst7);
    run(0xFFFF, base | 0xE0F, both7);
  }

  void exceptions() {
    // The two line rows fix just the top four bits, so any narrower row in the same line is more
    // specific, such as the coprocessor rows in line F.
    op(0xF000, 0xA000, &op_line_a<Cpu>, Form::opcode, "dc.w    $%04x; opcode 1010");
    op(0xF000, 0xF000, &op_line_f<Cpu>, Form::opcode, "dc.w    $%04x; opcode 1111");
    // This word is the TAS pattern 0x4AC0 with the immediate mode 0x3C in its address field, and
    // the full mask singles it out.
    op(0xFFFF, 0x4AFC, &op_illegal<Cpu>, Form::opcode, kIllegalText);
  }

  template <int Op>
  void extended(uint16_t base, const char* name) {
    const std::string m = std::string(name) + ".b";
    // Pads the mnemonic to the operand column: "addx.b" gets two spaces. The subtraction is
    // unsigned, so name can be at most six letters.
    const std::string mb = m + std::string(8 - m.size(), ' ');
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      op(0xF1F8, base | 0x100 | size_bits<Sz>(), &op_x<Cpu, Op, Sz, false, false, false>,
         Form::ry_rx, with_size(mb + "D%d, D%d", I), I);
    });
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      op(0xF1F8, base | 0x108 | size_bits<Sz>(), &op_x<Cpu, Op, Sz, true, false, false>,
         Form::ry_rx, with_size(mb + "-(A%d), -(A%d)", I), I);
    });
    // Only bytes need separate A7 rows: a byte step on A7 is two to keep the stack even, while
    // word and long steps are even already.
    run(0xF1FF, base | 0x10F, &op_x<Cpu, Op, 1, true, true, false>);
    run(0xFFF8, base | 0xF08, &op_x<Cpu, Op, 1, true, false, true>);
    run(0xFFFF, base | 0xF0F, &op_x<Cpu, Op, 1, true, true, true>);
  }

  void extended_arithmetic() {
    // The last five arguments follow decimal_pair's order: registers, memory, A7 as source, A7 as
    // destination, A7 as both. The first op_bcd flag is true for ABCD and false for SBCD.
    decimal_pair(0xC100, Form::ry_rx, "abcd    D%d, D%d", "abcd    -(A%d), -(A%d)",
                 &op_bcd<Cpu, true, false, false, false>, &op_bcd<Cpu, true, true, false, false>,
                 &op_bcd<Cpu, true, true, true, false>, &op_bcd<Cpu, true, true, false, true>,
                 &op_bcd<Cpu, true, true, true, true>);
    decimal_pair(0x8100, Form::ry_rx, "sbcd    D%d, D%d", "sbcd    -(A%d), -(A%d)",
                 &op_bcd<Cpu, false, false, false, false>, &op_bcd<Cpu, false, true, false, false>,
                 &op_bcd<Cpu, false, true, true, false>, &op_bcd<Cpu, false, true, false, true>,
                 &op_bcd<Cpu, false, true, true, true>);
    // ADDX and SUBX lie inside the Dn,<ea> patterns of ADD and SUB, at modes Dn and An: 0xD100 is
    // ADDX D0,D0. Their mask 0xF1F8 is narrower than the 0xF1C0 used there.
    extended<kAdd>(0xD000, "addx");
    extended<kSub>(0x9000, "subx");
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      op(0xF1F8, 0xB108 | size_bits<Sz>(), &op_cmpm<Cpu, Sz, false, false>, Form::ry_rx,
         with_size("cmpm.b  (A%d)+, (A%d)+", I), I);
    });
    run(0xFFF8, 0xBF08, &op_cmpm<Cpu, 1, false, true>);
    run(0xF1FF, 0xB10F, &op_cmpm<Cpu, 1, true, false>);
    run(0xFFFF, 0xBF0F, &op_cmpm<Cpu, 1, true, true>);
  }

  // <ea>,Dn of ADD, SUB and CMP: address registers are a source for words and longs only.
  template <int Op>
  void ea_to_register(uint16_t base, const char* text) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      ea<sized_set<Sz, kDataB, kAll>()>(
          0xF1C0, base | size_bits<Sz>(), []<int M>() { return &op_ea_dn<Cpu, Op, M, Sz>; },
          Form::ea_rx, with_size(text, I), I);
    });
  }
  template <int Op>
  void logic_to_register(uint16_t base, const char* text) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      // Unlike ADD, SUB and CMP, the logic operations take no address register as a source at any
      // size, hence kData where ea_to_register has kAll.
      ea<sized_set<Sz, kDataB, kData>()>(
          0xF1C0, base | size_bits<Sz>(), []<int M>() { return &op_ea_dn<Cpu, Op, M, Sz>; },
          Form::ea_rx, with_size(text, I), I);
    });
  }
  // The mode sets are parameters because EOR also writes to a data register, while for ADD, SUB,
  // AND and OR those encodings belong to ADDX, SUBX, ABCD and SBCD.
  template <int Op, uint32_t ByteSet, uint32_t Set>
  void register_to_ea(uint16_t base, const char* text) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      ea<sized_set<Sz, ByteSet, Set>()>(
          0xF1C0, base | size_bits<Sz>(), []<int M>() { return &op_dn_ea<Cpu, Op, M, Sz>; },
          Form::rx_ea, with_size(text, I), I);
    });
  }
  template <int Op>
  void to_address(uint16_t base, const char* text) {
    // The address forms do not use size_bits: 0x0C0 in the opcode means a word source and 0x1C0 a
    // long one.
    ea<kAll>(
        0xF1C0, base | 0x0C0, []<int M>() { return &op_addr<Cpu, Op, M, 2>; }, Form::ea_rx,
        with_size(text, 1), 1);
    ea<kAll>(
        0xF1C0, base | 0x1C0, []<int M>() { return &op_addr<Cpu, Op, M, 4>; }, Form::ea_rx,
        with_size(text, 2), 2);
  }

  void arithmetic() {
    ea_to_register<kAdd>(0xD000, "add.b   %s, D%d");
    ea_to_register<kSub>(0x9000, "sub.b   %s, D%d");
    ea_to_register<kCmp>(0xB000, "cmp.b   %s, D%d");
    logic_to_register<kAnd>(0xC000, "and.b   %s, D%d");
    logic_to_register<kOr>(0x8000, "or.b    %s, D%d");
    register_to_ea<kAdd, kMemAltB, kMemAlt>(0xD100, "add.b   D%d, %s");
    register_to_ea<kSub, kMemAltB, kMemAlt>(0x9100, "sub.b   D%d, %s");
    register_to_ea<kAnd, kMemAltB, kMemAlt>(0xC100, "and.b   D%d, %s");
    register_to_ea<kOr, kMemAltB, kMemAlt>(0x8100, "or.b    D%d, %s");
    register_to_ea<kEor, kDataAltB, kDataAlt>(0xB100, "eor.b   D%d, %s");
    to_address<kAdd>(0xD000, "adda.w  %s, A%d");
    to_address<kSub>(0x9000, "suba.w  %s, A%d");
    to_address<kCmp>(0xB000, "cmpa.w  %s, A%d");
    // MOVEA is the MOVE encoding with destination mode 001: the word code 0x3000 plus 0x040 gives
    // 0x3040. The sets that movement() passes for MOVE's destination leave this mode out.
    ea<kAll>(
        0xF1C0, 0x3040, []<int M>() { return &op_movea<Cpu, 2, M>; }, Form::ea_rx,
        "movea.w %s, A%d", 1);
    ea<kAll>(
        0xF1C0, 0x2040, []<int M>() { return &op_movea<Cpu, 4, M>; }, Form::ea_rx,
        "movea.l %s, A%d", 2);
    ea<kControl>(
        0xF1C0, 0x41C0, []<int M>() { return &op_lea<Cpu, M>; }, Form::ea_rx, "lea     %s, A%d", 2);
    ea<kData>(
        0xF1C0, 0x4180, []<int M>() { return &op_chk<Cpu, M, 2>; }, Form::ea_rx, "chk.w   %s, D%d",
        1);
    ea<kData>(
        0xF1C0, 0x4100, []<int M>() { return &op_chk<Cpu, M, 4>; }, Form::ea_rx,
        "chk.l   %s, D%d; (2+)", 2);
    // Division and multiplication use size field value 3, which OR and AND leave free in the same
    // lines. Bit 8 selects the signed form: 0x80C0 is DIVU and 0x81C0 DIVS.
    ea<kData>(
        0xF1C0, 0x81C0, []<int M>() { return &op_div<Cpu, true, M>; }, Form::ea_rx,
        "divs.w  %s, D%d", 1);
    ea<kData>(
        0xF1C0, 0x80C0, []<int M>() { return &op_div<Cpu, false, M>; }, Form::ea_rx,
        "divu.w  %s, D%d", 1);
    ea<kData>(
        0xF1C0, 0xC1C0, []<int M>() { return &op_mul<Cpu, true, M>; }, Form::ea_rx,
        "muls.w  %s, D%d", 1);
    ea<kData>(
        0xF1C0, 0xC0C0, []<int M>() { return &op_mul<Cpu, false, M>; }, Form::ea_rx,
        "mulu.w  %s, D%d", 1);
  }

  template <int Op>
  void immediate(uint16_t base, Form f, const char* text) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      ea<sized_set<Sz, kDataAltB, kDataAlt>()>(
          0xFFC0, base | size_bits<Sz>(), []<int M>() { return &op_imm<Cpu, Op, M, Sz>; }, f,
          with_size(text, I), I);
    });
  }

  void immediates() {
    immediate<kAdd>(0x0600, Form::simm_ea, "addi.b  %s, %s");
    immediate<kSub>(0x0400, Form::simm_ea, "subi.b  %s, %s");
    immediate<kCmp>(0x0C00, Form::simm_ea, "cmpi.b  %s, %s");
    // PC-relative operands of CMPI are outside the sets used by immediate(), so they get
    // full-match rows. 0x3A and 0x3B are mode 7 with registers 2 and 3; the word size makes 0x0C3A
    // into 0x0C7A.
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      const std::string text = with_size("cmpi.b  %s, %s; (2+)", I);
      op(0xFFFF, 0x0C3A | size_bits<Sz>(), &op_imm<Cpu, kCmp, PCDI, Sz>, Form::simm_ea, text, I);
      op(0xFFFF, 0x0C3B | size_bits<Sz>(), &op_imm<Cpu, kCmp, PCIX, Sz>, Form::simm_ea, text, I);
    });
    immediate<kAnd>(0x0200, Form::hex_ea, "andi.b  %s, %s");
    immediate<kOr>(0x0000, Form::hex_ea, "ori.b   %s, %s");
    immediate<kEor>(0x0A00, Form::hex_ea, "eori.b  %s, %s");
    // The status forms use the immediate mode 0x3C in the address field, which is no valid
    // destination. The size field then picks the target: 0x023C, byte, is CCR and 0x027C, word, is
    // SR.
    op(0xFFFF, 0x023C, &op_logic_sr<Cpu, kAnd, false>, Form::hex, "andi    %s, CCR", 0);
    op(0xFFFF, 0x003C, &op_logic_sr<Cpu, kOr, false>, Form::hex, "ori     %s, CCR", 0);
    op(0xFFFF, 0x0A3C, &op_logic_sr<Cpu, kEor, false>, Form::hex, "eori    %s, CCR", 0);
    op(0xFFFF, 0x027C, &op_logic_sr<Cpu, kAnd, true>, Form::hex, "andi    %s, SR", 1);
    op(0xFFFF, 0x007C, &op_logic_sr<Cpu, kOr, true>, Form::hex, "ori     %s, SR", 1);
    op(0xFFFF, 0x0A7C, &op_logic_sr<Cpu, kEor, true>, Form::hex, "eori    %s, SR", 1);
  }

  template <int Op>
  void quick(uint16_t base, const char* text) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      // An address register is a valid target for words and longs but not for bytes, so An is
      // added to the second set only.
      ea<sized_set<Sz, kDataAltB, kDataAlt | bit(An)>()>(
          0xF1C0, base | size_bits<Sz>(), []<int M>() { return &op_quick<Cpu, Op, M, Sz>; },
          Form::quick_ea, with_size(text, I), I);
    });
  }

  void quick_and_shifts() {
    quick<kAdd>(0x5000, "addq.b  #%d, %s");
    quick<kSub>(0x5100, "subq.b  #%d, %s");
    // The order matters: the index is the operation times two, plus one for left. Index 5 gives
    // operation 2, left, "roxl", and the register base 0xE110.
    [[maybe_unused]] static const char* const names[8] = {"asr",  "asl",  "lsr", "lsl",
                                                          "roxr", "roxl", "ror", "rol"};
    for_n<8>([&]<int K>() {
      constexpr int Op = K >> 1;
      constexpr bool Left = K & 1;
      constexpr uint16_t base = 0xE000 | (Left ? 0x100 : 0) | Op << 3;
      const std::string m = names[K];
      std::string mb = m + ".b";
      mb.resize(8, ' ');
      for_n<3>([&]<int I>() {
        constexpr int Sz = 1 << I;
        op(0xF1F8, base | size_bits<Sz>(), &op_shift_reg<Cpu, Op, Left, Sz, false>, Form::quick_ry,
           with_size(mb + "#%d, D%d", I), I);
      });
      for_n<3>([&]<int I>() {
        constexpr int Sz = 1 << I;
        // Bit 5 makes the count come from a data register; the rows above, without it, carry the
        // count in the opcode.
        op(0xF1F8, base | size_bits<Sz>() | 0x20, &op_shift_reg<Cpu, Op, Left, Sz, true>,
           Form::rx_ry, with_size(mb + "D%d, D%d", I), I);
      });
      std::string mw = m + ".w";
      mw.resize(8, ' ');
      // Memory shifts exist for words only. The address field takes bits 0-5, so the operation
      // moves from bits 3-4 to bits 9-10: ROXL is 0xE5C0.
      ea<kMemAlt>(
          0xFFC0, static_cast<uint16_t>(0xE0C0 | Op << 9 | (Left ? 0x100 : 0)),
          []<int M>() { return &op_shift_mem<Cpu, Op, Left, M>; }, Form::ea, mw + "%s", 1);
    });
  }

  void flow() {
    // One form covers the conditions, with the name filled into the text, while each condition has
    // its own handler. BRA and BSR below have longer masks and fixed mnemonics.
    show(0xF000, 0x6000, 0, Form::branch, "b%-2s     %x", 0);
    // Conditions 0 and 1 encode BRA and BSR, so the loop covers 2 to 15: C = 5 registers condition
    // 7 at 0x6700.
    for_n<14>([&]<int C>() { run(0xFF00, 0x6000 | (C + 2) << 8, &op_bcc<Cpu, C + 2, 8>); });
    show(0xF0FF, 0x6000, 0, Form::branch, "b%-2s     %x", 1);
    // A displacement byte of 0x00 announces a 16-bit displacement and 0xFF a 32-bit one. Those
    // words overlap the byte row, so they carry the full mask 0xFFFF.
    for_n<14>([&]<int C>() { run(0xFFFF, 0x6000 | (C + 2) << 8, &op_bcc<Cpu, C + 2, 16>); });
    show(0xF0FF, 0x60FF, 0, Form::branch, "b%-2s     %x; (2+)", 2);
    for_n<14>([&]<int C>() { run(0xFFFF, 0x60FF | (C + 2) << 8, &op_bcc<Cpu, C + 2, 32>); });
    op(0xFF00, 0x6000, &op_bcc<Cpu, 0, 8>, Form::branch, "bra     %x", 0);
    op(0xFFFF, 0x6000, &op_bcc<Cpu, 0, 16>, Form::branch, "bra     %x", 1);
    op(0xFFFF, 0x60FF, &op_bcc<Cpu, 0, 32>, Form::branch, "bra     %x; (2+)", 2);
    op(0xFF00, 0x6100, &op_bcc<Cpu, 1, 8>, Form::branch, "bsr     %x", 0);
    op(0xFFFF, 0x6100, &op_bcc<Cpu, 1, 16>, Form::branch, "bsr     %x", 1);
    op(0xFFFF, 0x61FF, &op_bcc<Cpu, 1, 32>, Form::branch, "bsr     %x; (2+)", 2);
    show(0xF0F8, 0x50C8, 0, Form::dbcc, "db%-2s    D%d, %x");
    for_n<16>([&]<int Cc>() {
      // Condition 1 is left to the DBRA row below, which registers 0x51C8 together with its own
      // mnemonic; adding it here would register that handler twice.
      if constexpr (Cc != 1) run(0xFFF8, 0x50C8 | Cc << 8, &op_dbcc<Cpu, Cc>);
    });
    op(0xFFF8, 0x51C8, &op_dbcc<Cpu, 1>, Form::dbcc, "dbra    D%d, %x");
    // Inside this pattern, mode An is DBcc and the address fields 0x3A to 0x3C are TRAPcc; the
    // forms of both have longer masks than this one.
    show(0xF0C0, 0x50C0, address_classes(kDataAltB), Form::scc, "s%-2s     %s");
    for_n<16>([&]<int Cc>() {
      run_ea<kDataAltB>(0xFFC0, 0x50C0 | Cc << 8, []<int M>() { return &op_scc<Cpu, Cc, M>; });
    });
    // The low bits tell the operand's length: 0x50FC has none, 0x50FA a word and 0x50FB a long.
    // The last template argument of op_trapcc gives it in bytes: 0, 2 or 4.
    show(0xF0FF, 0x50FC, 0, Form::trapcc, "trap%-2s; (2+)", -1);
    for_n<16>([&]<int Cc>() { run(0xFFFF, 0x50FC | Cc << 8, &op_trapcc<Cpu, Cc, 0>); });
    show(0xF0FF, 0x50FA, 0, Form::trapcc, "trap%-2s  %s; (2+)", 1);
    for_n<16>([&]<int Cc>() { run(0xFFFF, 0x50FA | Cc << 8, &op_trapcc<Cpu, Cc, 2>); });
    show(0xF0FF, 0x50FB, 0, Form::trapcc, "trap%-2s  %s; (2+)", 2);
    for_n<16>([&]<int Cc>() { run(0xFFFF, 0x50FB | Cc << 8, &op_trapcc<Cpu, Cc, 4>); });
    op(0xFFF0, 0x4E40, &op_trap<Cpu>, Form::trap, "trap    #$%x");
  }

  template <int Op>
  void bit_op(const char* name) {
    // The operation constant goes straight into opcode bits 6-7, so its value has to match the
    // encoding.
    constexpr uint16_t tt = Op << 6;
    // BTST only reads its operand, so it takes a wider set than the three operations that write
    // the result back.
    constexpr uint32_t dynamic = Op == kBtst ? kDataB : kDataAltB;
    std::string m = name;
    m.resize(8, ' ');
    ea<dynamic>(
        0xF1C0, 0x0100 | tt, []<int M>() { return &op_bit<Cpu, Op, M, false>; }, Form::rx_ea,
        m + "D%d, %s");
  }
  template <int Op>
  void bit_immediate(const char* name) {
    constexpr uint16_t tt = Op << 6;
    // The bit number is already an immediate here, and the instruction has no encoding for an
    // immediate operand beside it, so IMM is removed from BTST's set.
    constexpr uint32_t set = Op == kBtst ? kDataB & ~bit(IMM) : kDataAltB;
    std::string m = name;
    m.resize(8, ' ');
    ea<set>(
        0xFFC0, 0x0800 | tt, []<int M>() { return &op_bit<Cpu, Op, M, true>; }, Form::simm_bit,
        m + "%s, %s");
  }
  template <int Op>
  void bitfield(const char* text) {
    constexpr bool reads_only = Op == kBftst || Op == kBfextu || Op == kBfexts || Op == kBfffo;
    // Operations that only read the field may use PC-relative operands; the others write it back
    // and need an alterable one. A data register is added for both.
    constexpr uint32_t set = bit(Dn) | (reads_only ? kControl : kCtlAlt);
    // The bit field operations start at 0xE8C0, just above the memory shifts, whose highest
    // pattern is 0xE7C0.
    ea<set>(
        0xFFC0, static_cast<uint16_t>(0xE8C0 | Op << 8),
        []<int M>() { return &op_bitfield<Cpu, Op, M>; }, Form::bitfield, text);
  }

  void bits() {
    bit_op<kBtst>("btst");
    bit_op<kBchg>("bchg");
    bit_op<kBclr>("bclr");
    bit_op<kBset>("bset");
    bit_immediate<kBtst>("btst");
    bit_immediate<kBchg>("bchg");
    bit_immediate<kBclr>("bclr");
    bit_immediate<kBset>("bset");
    bitfield<kBftst>("bftst   %s {%s:%s}; (2+)");
    bitfield<kBfextu>("bfextu  %s {%s:%s}, D%d; (2+)");
    bitfield<kBfexts>("bfexts  %s {%s:%s}, D%d; (2+)");
    bitfield<kBfffo>("bfffo   %s {%s:%s}, D%d; (2+)");
    bitfield<kBfchg>("bfchg   %s {%s:%s}; (2+)");
    bitfield<kBfclr>("bfclr   %s {%s:%s}; (2+)");
    bitfield<kBfset>("bfset   %s {%s:%s}; (2+)");
    bitfield<kBfins>("bfins   %s {%s:%s}, D%d; (2+)");
    op(0xFFF8, 0x4848, &op_bkpt<Cpu>, Form::ry, "bkpt #%d; (1+)");
    ea<kControl>(
        0xFFC0, 0x06C0, []<int M>() { return &op_callm<Cpu, M>; }, Form::callm,
        "callm   %s, %s; (2)");
    // RTM takes modes Dn and An of the CALLM pattern. Its mask leaves bit 3 open because that bit
    // tells a data register from an address register, which is why the text has %c%d.
    op(0xFFF0, 0x06C0, &op_rtm<Cpu>, Form::rtm, "rtm     %c%d; (2+)");
  }

  void compare_and_swap() {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      // The size codes here are 1, 2 and 3 in bits 9-10, and the sum has to carry: 0x0AC0 + 0x200
      // is 0x0CC0, whereas an OR would leave 0x0AC0 unchanged.
      ea<sized_set<Sz, kMemAltB, kMemAlt>()>(
          0xFFC0, static_cast<uint16_t>(0x0AC0 + (I << 9)),
          []<int M>() { return &op_cas<Cpu, M, Sz>; }, Form::cas,
          with_size("cas.b   D%d, D%d, %s; (2+)", I), I);
    });
    const char* cas2 = "cas2.b  D%d:D%d:D%d:D%d, (%c%d):(%c%d); (2+)";
    // These words are the word and long CAS patterns with the immediate mode 0x3C in the address
    // field, 0x0CC0 | 0x3C and 0x0EC0 | 0x3C. CAS2 has no byte form.
    op(0xFFFF, 0x0CFC, &op_cas2<Cpu, 2>, Form::cas2, with_size(cas2, 1), 1);
    op(0xFFFF, 0x0EFC, &op_cas2<Cpu, 4>, Form::cas2, with_size(cas2, 2), 2);
    for_n<3>([&]<int I>() {
      [[maybe_unused]] constexpr int Sz = 1 << I;
      // CHK2 and CMP2 share the opcode word and differ in the extension word, so the mnemonic
      // itself is a %s in the text.
      ea<kControl>(
          0xFFC0, static_cast<uint16_t>(0x00C0 | (I << 9)),
          []<int M>() { return &op_chk2<Cpu, M, Sz>; }, Form::chk2,
          with_size("%s.b  %s, %c%d; (2+)", I), I);
    });
  }

  template <int Op>
  void unary_op(uint16_t base, const char* text) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      ea<sized_set<Sz, kDataAltB, kDataAlt>()>(
          0xFFC0, base | size_bits<Sz>(), []<int M>() { return &op_unary<Cpu, Op, M, Sz>; },
          Form::ea, with_size(text, I), I);
    });
  }

  void unary() {
    // These four leave size field value 3 free, and the status register moves in movement() use
    // it: 0x40C0, 0x42C0, 0x44C0 and 0x46C0.
    unary_op<kClr>(0x4200, "clr.b   %s");
    unary_op<kNeg>(0x4400, "neg.b   %s");
    unary_op<kNegx>(0x4000, "negx.b  %s");
    unary_op<kNot>(0x4600, "not.b   %s");
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      ea<sized_set<Sz, kDataAltB, kDataAlt>()>(
          0xFFC0, 0x4A00 | size_bits<Sz>(), []<int M>() { return &op_tst<Cpu, M, Sz>; }, Form::ea,
          with_size("tst.b   %s", I), I);
    });
    // TST of PC-relative, immediate and (for words and longs) address register operands.
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      const std::string text = with_size("tst.b   %s; (2+)", I);
      op(0xFFFF, 0x4A3A | size_bits<Sz>(), &op_tst<Cpu, PCDI, Sz>, Form::ea, text, I);
      op(0xFFFF, 0x4A3B | size_bits<Sz>(), &op_tst<Cpu, PCIX, Sz>, Form::ea, text, I);
      op(0xFFFF, 0x4A3C | size_bits<Sz>(), &op_tst<Cpu, IMM, Sz>, Form::ea, text, I);
    });
    // An address register has no byte operand, so only the word and long encodings are added.
    op(0xFFF8, 0x4A48, &op_tst<Cpu, An, 2>, Form::ea, "tst.w   %s; (2+)", 1);
    op(0xFFF8, 0x4A88, &op_tst<Cpu, An, 4>, Form::ea, "tst.l   %s; (2+)", 2);
    ea<kDataAltB>(
        0xFFC0, 0x4800, []<int M>() { return &op_nbcd<Cpu, M>; }, Form::ea, "nbcd    %s", 0);
    ea<kDataAltB>(
        0xFFC0, 0x4AC0, []<int M>() { return &op_tas<Cpu, M>; }, Form::ea, "tas     %s", 0);
    ea<kControl>(
        0xFFC0, 0x4EC0, []<int M>() { return &op_jmp<Cpu, M>; }, Form::ea, "jmp     %s", 2);
    ea<kControl>(
        0xFFC0, 0x4E80, []<int M>() { return &op_jsr<Cpu, M>; }, Form::ea, "jsr     %s", 2);
    // In this pattern mode Dn is SWAP, 0x4840 with mask 0xFFF8, and mode An is BKPT at 0x4848.
    ea<kControl>(
        0xFFC0, 0x4840, []<int M>() { return &op_pea<Cpu, M>; }, Form::ea, "pea     %s", 2);
  }

  void multiply_and_exchange() {
    // The text is empty for both rows because the opcode word alone does not identify the
    // instruction: signedness, the registers and the 64-bit variant are in the extension word.
    ea<kData>(
        0xFFC0, 0x4C40, []<int M>() { return &op_divl<Cpu, M>; }, Form::divl, "");
    ea<kData>(
        0xFFC0, 0x4C00, []<int M>() { return &op_mull<Cpu, M>; }, Form::mull, "");
    // The template argument is op_exg's Kind, and the letters in each text have to agree with it.
    // The operands are printed rx first, the order in which op_exg picks its registers.
    op(0xF1F8, 0xC140, &op_exg<Cpu, 0>, Form::rx_ry, "exg     D%d, D%d");
    op(0xF1F8, 0xC148, &op_exg<Cpu, 1>, Form::rx_ry, "exg     A%d, A%d");
    op(0xF1F8, 0xC188, &op_exg<Cpu, 2>, Form::rx_ry, "exg     D%d, A%d");
    // The argument 2 or 4 is the size of the result; 1 selects EXTB, which extends a byte to a
    // long. The first two words are MOVEM's store patterns with mode Dn.
    op(0xFFF8, 0x4880, &op_ext<Cpu, 2>, Form::ry, "ext.w   D%d");
    op(0xFFF8, 0x48C0, &op_ext<Cpu, 4>, Form::ry, "ext.l   D%d");
    op(0xFFF8, 0x49C0, &op_ext<Cpu, 1>, Form::ry, "extb.l  D%d; (2+)");
    op(0xFFF8, 0x4840, &op_swap<Cpu>, Form::ry, "swap    D%d");
    op(0xFFF8, 0x4E58, &op_unlk<Cpu, false>, Form::ry, "unlk    A%d");
    // A7 gets its own handler because the register being restored is the stack pointer itself. The
    // general form above already prints it.
    run(0xFFFF, 0x4E5F, &op_unlk<Cpu, true>);
    op(0xFFF8, 0x4E50, &op_link<Cpu, false, false>, Form::ry_simm, "link    A%d, %s", 1);
    run(0xFFFF, 0x4E57, &op_link<Cpu, false, true>);
    op(0xFFF8, 0x4808, &op_link<Cpu, true, false>, Form::ry_simm, "link    A%d, %s; (2+)", 2);
    run(0xFFFF, 0x480F, &op_link<Cpu, true, true>);
  }

  // MOVE: one form for every source and destination mode, a handler for each pair.
  template <int Sz, uint32_t SrcSet, uint32_t DstSet>
  void move(uint16_t size_code, const char* text, int size) {
    show(0xF000, size_code, address_classes(SrcSet), Form::move, text, size,
         address_classes(DstSet));
    for_modes<SrcSet>([&]<int S>() {
      for_modes<DstSet>([&]<int Dm>() {
        // The destination field has its halves reversed: mode in bits 6-8, register in bits 9-11.
        // Absolute long, mode 7 and register 1, gives 0x1C0 | 0x200, so a word move from D0 is
        // 0x33C0.
        const uint16_t dst_bits = static_cast<uint16_t>(mode_field(Dm) << 6 | reg_field(Dm) << 9);
        // Where the mode determines the register field too, those bits join the mask; otherwise
        // bits 9-11 stay open and one row serves eight registers.
        const uint16_t dst_mask = fixed_reg(Dm) ? 0x0FC0 : 0x01C0;
        run(static_cast<uint16_t>(0xF000 | dst_mask | ea_mask(S)),
            static_cast<uint16_t>(size_code | dst_bits | ea_bits(S)), &op_move<Cpu, Sz, S, Dm>);
      });
    });
  }

  void movement() {
    // MOVE has its own size codes in bits 12-13: byte 1, long 2, word 3. They are written out here
    // because size_bits would give other values.
    move<1, kDataB, kDataAltB>(0x1000, "move.b  %s, %s", 0);
    move<2, kAll, kDataAlt>(0x3000, "move.w  %s, %s", 1);
    move<4, kAll, kDataAlt>(0x2000, "move.l  %s, %s", 2);
    // Bit 8 is part of the mask and must be zero, so 0x71xx does not match this row.
    op(0xF100, 0x7000, &op_moveq<Cpu>, Form::moveq, "moveq   #%s, D%d");
    ea<kData>(
        0xFFC0, 0x44C0, []<int M>() { return &op_move_to_sr<Cpu, true, M>; }, Form::ea,
        "move    %s, CCR", 0);
    ea<kDataAlt>(
        0xFFC0, 0x42C0, []<int M>() { return &op_move_from_sr<Cpu, true, M>; }, Form::ea,
        "move    CCR, %s; (1+)", 0);
    ea<kData>(
        0xFFC0, 0x46C0, []<int M>() { return &op_move_to_sr<Cpu, false, M>; }, Form::ea,
        "move    %s, SR", 1);
    ea<kDataAlt>(
        0xFFC0, 0x40C0, []<int M>() { return &op_move_from_sr<Cpu, false, M>; }, Form::ea,
        "move    SR, %s", 1);
    op(0xFFF8, 0x4E60, &op_move_usp<Cpu, true>, Form::ry, "move    A%d, USP");
    op(0xFFF8, 0x4E68, &op_move_usp<Cpu, false>, Form::ry, "move    USP, A%d");
    // One form covers both directions, as its mask leaves bit 0 open; the handlers are separate
    // full matches.
    show(0xFFFE, 0x4E7A, 0, Form::movec, "");
    run(0xFFFF, 0x4E7A, &op_movec<Cpu, false>);
    run(0xFFFF, 0x4E7B, &op_movec<Cpu, true>);
    // Predecrement has a row of its own because its register list is in reverse order, and
    // op_movem handles it in a separate branch.
    op(0xFFF8, 0x48A0, &op_movem<Cpu, 2, PD, true>, Form::movem_to, "movem.w %s, %s", 1);
    op(0xFFF8, 0x48E0, &op_movem<Cpu, 4, PD, true>, Form::movem_to, "movem.l %s, %s", 2);
    // The form accepts PD as a class, but the handlers use kCtlAlt alone, since the predecrement
    // handler is registered above.
    show(0xFFC0, 0x4880, address_classes(kCtlAlt | bit(PD)), Form::movem_to, "movem.w %s, %s", 1);
    run_ea<kCtlAlt>(0xFFC0, 0x4880, []<int M>() { return &op_movem<Cpu, 2, M, true>; });
    show(0xFFC0, 0x48C0, address_classes(kCtlAlt | bit(PD)), Form::movem_to, "movem.l %s, %s", 2);
    run_ea<kCtlAlt>(0xFFC0, 0x48C0, []<int M>() { return &op_movem<Cpu, 4, M, true>; });
    ea<kControl | bit(PI)>(
        0xFFC0, 0x4C80, []<int M>() { return &op_movem<Cpu, 2, M, false>; }, Form::movem_from,
        "movem.w %s, %s", 1);
    ea<kControl | bit(PI)>(
        0xFFC0, 0x4CC0, []<int M>() { return &op_movem<Cpu, 4, M, false>; }, Form::movem_from,
        "movem.l %s, %s", 2);
    // MOVEP takes mode An of the dynamic bit operations, whose sets leave it out. Bit 6 selects
    // long and bit 7 the direction to memory.
    op(0xF1F8, 0x0108, &op_movep<Cpu, 2, false>, Form::movep_from, "movep.w ($%x,A%d), D%d", 1);
    op(0xF1F8, 0x0148, &op_movep<Cpu, 4, false>, Form::movep_from, "movep.l ($%x,A%d), D%d", 2);
    op(0xF1F8, 0x0188, &op_movep<Cpu, 2, true>, Form::movep_to, "movep.w D%d, ($%x,A%d)", 1);
    op(0xF1F8, 0x01C8, &op_movep<Cpu, 4, true>, Form::movep_to, "movep.l D%d, ($%x,A%d)", 2);
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      // Only size codes 0 to 2 occur here; the same pattern with size field value 3, 0x0EC0, is
      // CAS.L.
      ea<sized_set<Sz, kMemAltB, kMemAlt>()>(
          0xFFC0, 0x0E00 | size_bits<Sz>(), []<int M>() { return &op_moves<Cpu, M, Sz>; },
          Form::moves, "", I);
    });
    // 68040 forms, shown for the listing; the line-F rows run them.
    show(0xFFF8, 0xF620, 0, Form::move16_pp, "move16  (A%d)+, (A%d)+; (4)");
    show(0xFFF8, 0xF600, 0, Form::move16_from, "move16  (A%d)+, %s; (4)");
    show(0xFFF8, 0xF610, 0, Form::move16_from, "move16  (A%d), %s; (4)");
    show(0xFFF8, 0xF608, 0, Form::move16_to, "move16  %s, (A%d)+; (4)");
    show(0xFFF8, 0xF618, 0, Form::move16_to, "move16  %s, (A%d); (4)");
    // PACK and UNPK have the same register, memory and A7 layout as SBCD, with the bases 0x8140
    // and 0x8180 next to its 0x8100. The first op_pack flag is true for PACK.
    decimal_pair(0x8140, Form::pack, "pack    D%d, D%d, %s; (2+)",
                 "pack    -(A%d), -(A%d), %s; (2+)", &op_pack<Cpu, true, false, false, false>,
                 &op_pack<Cpu, true, true, false, false>, &op_pack<Cpu, true, true, true, false>,
                 &op_pack<Cpu, true, true, false, true>, &op_pack<Cpu, true, true, true, true>);
    decimal_pair(0x8180, Form::pack, "unpk    D%d, D%d, %s; (2+)",
                 "unpk    -(A%d), -(A%d), %s; (2+)", &op_pack<Cpu, false, false, false, false>,
                 &op_pack<Cpu, false, true, false, false>, &op_pack<Cpu, false, true, true, false>,
                 &op_pack<Cpu, false, true, false, true>, &op_pack<Cpu, false, true, true, true>);
    op(0xFFFF, 0x4E74, &op_rtd<Cpu>, Form::simm, "rtd     %s; (1+)", 1);
    op(0xFFFF, 0x4E72, &op_stop<Cpu>, Form::simm, "stop    %s", 1);
    op(0xFFFF, 0x4E70, &op_reset<Cpu>, Form::plain, "reset");
    op(0xFFFF, 0x4E71, &op_nop<Cpu>, Form::plain, "nop");
    op(0xFFFF, 0x4E73, &op_rte<Cpu>, Form::plain, "rte");
    op(0xFFFF, 0x4E75, &op_rts<Cpu>, Form::plain, "rts");
    op(0xFFFF, 0x4E76, &op_trapv<Cpu>, Form::plain, "trapv");
    op(0xFFFF, 0x4E77, &op_rtr<Cpu>, Form::plain, "rtr");
  }

  // Coprocessor forms: the general, conditional and trap groups run the coprocessor handler;
  // the cache and save/restore forms are shown and the line-F row runs them.
  void coprocessor() {
    // Bit 5 alone separates the two: it is clear for cinv and set for cpush. Bits 0-4, 6 and 7
    // stay open in the mask.
    show(0xFF20, 0xF400, 0, Form::cache, "cinv");
    show(0xFF20, 0xF420, 0, Form::cache, "cpush");
    const char* bcc = "%db%-4s  %s; %x (extension = %x) (2-3)";
    show(0xF1C0, 0xF080, 0, Form::cpbcc, bcc);
    show(0xF1C0, 0xF0C0, 0, Form::cpbcc, bcc);
    // Bit 6 gives the displacement size and is left out of the mask, so this one row runs both of
    // the forms above.
    run(0xF180, 0xF080, &op_coprocessor<Cpu>);
    show(0xF1F8, 0xF048, 0, Form::cpdbcc, "%ddb%-4s D%d,%s; %x (extension = %x) (2-3)");
    run(0xF1F8, 0xF048, &op_coprocessor<Cpu>);
    show(0xF1C0, 0xF000, 0, Form::cpgen, "%dgen    %s; (2-3)");
    run(0xF1C0, 0xF000, &op_coprocessor<Cpu>);
    // The class masks are written out. 0x37F has bit 8 but not bit 7, so restore takes (An)+ and
    // not -(An); save's 0x2F8 is the reverse and also drops immediate and PC-relative operands.
    show(0xF1C0, 0xF140, 0x37F, Form::cpea, "%drestore %s; (2-3)");
    show(0xF1C0, 0xF100, 0x2F8, Form::cpea, "%dsave   %s; (2-3)");
    // 0xBF8 takes data registers and alterable memory but not An, whose encoding is the
    // decrement-and-branch form at 0xF048.
    show(0xF1C0, 0xF040, 0xBF8, Form::cpscc, "%ds%-4s  %s; (extension = %x) (2-3)");
    run(0xF1C0, 0xF040, &op_coprocessor<Cpu>);
    show(0xF1FF, 0xF07C, 0, Form::cptrapcc, "%dtrap%-4s; (extension = %x) (2-3)", -1);
    show(0xF1FF, 0xF07A, 0, Form::cptrapcc, "%dtrap%-4s %s; (extension = %x) (2-3)", 1);
    show(0xF1FF, 0xF07B, 0, Form::cptrapcc, "%dtrap%-4s %s; (extension = %x) (2-3)", 2);
    // The mask leaves bits 0-2 open, so the three trap words 0xF07A, 0xF07B and 0xF07C share this
    // row.
    run(0xF1F8, 0xF078, &op_coprocessor<Cpu>);
  }
};

// The table's disassembly forms, built once (defined with the core, so that the
// disassembler does not instantiate the handlers).
const std::vector<FormRow>& form_rows();

}  // namespace m68k
