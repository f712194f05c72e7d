// The mc68000 opcode rows, the dispatch table built from them, and step_cpu. A board's .cpp
// includes this header to instantiate the handlers for its own final class.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "cpu/m68000/mc68000_bits.h"

namespace m68k {

template <class Cpu>
struct OpcodeRow {
  void (*handler)(Cpu&);
  uint16_t mask;
  uint16_t match;
  int bits() const { return std::popcount(mask); }
};

template <uint32_t Set, int M, class F>
inline void call_if(F& f) {
  if constexpr ((Set >> M) & 1) f.template operator()<M>();
}
// Calls f.operator()<M>() for every mode M in Set.
template <uint32_t Set, class F>
inline void for_modes(F&& f) {
  [&]<int... Ms>(std::integer_sequence<int, Ms...>) {
    (call_if<Set, Ms>(f), ...);
  }
  (std::make_integer_sequence<int, kModeCount>{});
}
template <int N, class F>
inline void for_n(F&& f) {
  [&]<int... Is>(std::integer_sequence<int, Is...>) {
    (f.template operator()<Is>(), ...);
  }
  (std::make_integer_sequence<int, N>{});
}

template <class Cpu>
class RowBuilder {
 public:
  std::vector<OpcodeRow<Cpu>> rows;
  using H = void (*)(Cpu&);

  void add(uint16_t mask, uint16_t match, H h) { rows.push_back({h, mask, match}); }
  // A row whose effective address is in bits 0-5 with mode M; `upper` holds the other bits.
  template <int M>
  void ea(uint16_t upper_mask, uint16_t upper, H h) {
    add(upper_mask | ea_mask(M), upper | ea_bits(M), h);
  }

  void build() {
    arithmetic();
    logic();
    compare();
    decimal();
    multiply();
    flow();
    movement();
    control();
    shifts();
    bit_ops();
  }

 private:
  template <int Sz>
  static constexpr uint16_t size_bits() {
    return Sz == 1 ? 0x00 : Sz == 2 ? 0x40 : 0x80;
  }
  template <int Sz>
  static constexpr uint32_t src_set(bool an_allowed) {
    return Sz == 1 ? kDataB : (an_allowed ? kAll : kData);
  }

  // ADD/SUB/AND/OR: <ea>,Dn and Dn,<ea>
  template <int Op, bool AnSource>
  void two_operand(uint16_t base) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      for_modes<src_set<Sz>(AnSource)>(
          [&]<int M>() { ea<M>(0xF1C0, base | size_bits<Sz>(), &op_ea_dn<Cpu, Op, M, Sz>); });
      for_modes<Sz == 1 ? kMemAltB : kMemAlt>([&]<int M>() {
        ea<M>(0xF1C0, base | 0x100 | size_bits<Sz>(), &op_dn_ea<Cpu, Op, M, Sz>);
      });
    });
  }
  template <int Op>
  void immediate(uint16_t base) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      for_modes<Sz == 1 ? kDataAltB : kDataAlt>(
          [&]<int M>() { ea<M>(0xFFC0, base | size_bits<Sz>(), &op_imm<Cpu, Op, M, Sz>); });
    });
  }
  template <int Op>
  void unary(uint16_t base) {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      for_modes<Sz == 1 ? kDataAltB : kDataAlt>(
          [&]<int M>() { ea<M>(0xFFC0, base | size_bits<Sz>(), &op_unary<Cpu, Op, M, Sz>); });
    });
  }

  template <int Op>
  void add_sub(uint16_t base, uint16_t imm_base, uint16_t quick_bit) {
    two_operand<Op, true>(base);
    for_modes<kAll>([&]<int M>() {
      ea<M>(0xF1C0, base | 0x0C0, &op_addr<Cpu, Op, M, 2>);
      ea<M>(0xF1C0, base | 0x1C0, &op_addr<Cpu, Op, M, 4>);
    });
    immediate<Op>(imm_base);
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      constexpr uint32_t set = Sz == 1 ? kDataAltB : kDataAlt | bit(An);
      for_modes<set>([&]<int M>() {
        ea<M>(0xF1C0, 0x5000 | quick_bit | size_bits<Sz>(), &op_quick<Cpu, Op, M, Sz>);
      });
      add(0xF1F8, base | 0x100 | size_bits<Sz>(), &op_x<Cpu, Op, Sz, false, false, false>);
      add(0xF1F8, base | 0x108 | size_bits<Sz>(), &op_x<Cpu, Op, Sz, true, false, false>);
    });
    add(0xF1FF, base | 0x10F, &op_x<Cpu, Op, 1, true, true, false>);
    add(0xFFF8, base | 0xF08, &op_x<Cpu, Op, 1, true, false, true>);
    add(0xFFFF, base | 0xF0F, &op_x<Cpu, Op, 1, true, true, true>);
  }

  void arithmetic() {
    add_sub<kAdd>(0xD000, 0x0600, 0x000);
    add_sub<kSub>(0x9000, 0x0400, 0x100);
    unary<kNeg>(0x4400);
    unary<kNegx>(0x4000);
    add(0xFFF8, 0x4880, &op_ext<Cpu, 2>);
    add(0xFFF8, 0x48C0, &op_ext<Cpu, 4>);
    add(0xFFF8, 0x49C0, &op_ext<Cpu, 1>);
  }

  void logic() {
    two_operand<kAnd, false>(0xC000);
    two_operand<kOr, false>(0x8000);
    immediate<kAnd>(0x0200);
    immediate<kOr>(0x0000);
    immediate<kEor>(0x0A00);
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      for_modes<Sz == 1 ? kDataAltB : kDataAlt>(
          [&]<int M>() { ea<M>(0xF1C0, 0xB100 | size_bits<Sz>(), &op_dn_ea<Cpu, kEor, M, Sz>); });
    });
    unary<kNot>(0x4600);
    add(0xFFFF, 0x023C, &op_logic_sr<Cpu, kAnd, false>);
    add(0xFFFF, 0x003C, &op_logic_sr<Cpu, kOr, false>);
    add(0xFFFF, 0x0A3C, &op_logic_sr<Cpu, kEor, false>);
    add(0xFFFF, 0x027C, &op_logic_sr<Cpu, kAnd, true>);
    add(0xFFFF, 0x007C, &op_logic_sr<Cpu, kOr, true>);
    add(0xFFFF, 0x0A7C, &op_logic_sr<Cpu, kEor, true>);
  }

  void compare() {
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      for_modes<src_set<Sz>(true)>(
          [&]<int M>() { ea<M>(0xF1C0, 0xB000 | size_bits<Sz>(), &op_ea_dn<Cpu, kCmp, M, Sz>); });
      for_modes<(Sz == 1 ? kDataAltB : kDataAlt) | bit(PCDI) | bit(PCIX)>(
          [&]<int M>() { ea<M>(0xFFC0, 0x0C00 | size_bits<Sz>(), &op_imm<Cpu, kCmp, M, Sz>); });
      add(0xF1F8, 0xB108 | size_bits<Sz>(), &op_cmpm<Cpu, Sz, false, false>);
      for_modes<(Sz == 1 ? kDataAltB : kDataAlt | bit(An)) | bit(PCDI) | bit(PCIX) | bit(IMM)>(
          [&]<int M>() { ea<M>(0xFFC0, 0x4A00 | size_bits<Sz>(), &op_tst<Cpu, M, Sz>); });
      for_modes<Sz == 1 ? kDataAltB : kDataAlt>(
          [&]<int M>() { ea<M>(0xFFC0, 0x4200 | size_bits<Sz>(), &op_unary<Cpu, kClr, M, Sz>); });
      for_modes<kControl>([&]<int M>() {
        ea<M>(0xFFC0, static_cast<uint16_t>(0x00C0 | (I << 9)), &op_chk2<Cpu, M, Sz>);
      });
      for_modes<Sz == 1 ? kMemAltB : kMemAlt>([&]<int M>() {
        ea<M>(0xFFC0, static_cast<uint16_t>(0x0AC0 + (I << 9)), &op_cas<Cpu, M, Sz>);
      });
    });
    for_modes<kAll>([&]<int M>() {
      ea<M>(0xF1C0, 0xB0C0, &op_addr<Cpu, kCmp, M, 2>);
      ea<M>(0xF1C0, 0xB1C0, &op_addr<Cpu, kCmp, M, 4>);
    });
    add(0xFFF8, 0xBF08, &op_cmpm<Cpu, 1, false, true>);
    add(0xF1FF, 0xB10F, &op_cmpm<Cpu, 1, true, false>);
    add(0xFFFF, 0xBF0F, &op_cmpm<Cpu, 1, true, true>);
    for_modes<kData>([&]<int M>() {
      ea<M>(0xF1C0, 0x4180, &op_chk<Cpu, M, 2>);
      ea<M>(0xF1C0, 0x4100, &op_chk<Cpu, M, 4>);
    });
    add(0xFFFF, 0x0CFC, &op_cas2<Cpu, 2>);
    add(0xFFFF, 0x0EFC, &op_cas2<Cpu, 4>);
  }

  void a7_pair(uint16_t base, H reg, H mem, H src7, H dst7, H both7) {
    add(0xF1F8, base, reg);
    add(0xF1F8, base | 8, mem);
    add(0xF1FF, base | 0x00F, src7);
    add(0xFFF8, base | 0xE08, dst7);
    add(0xFFFF, base | 0xE0F, both7);
  }

  void decimal() {
    a7_pair(0xC100, &op_bcd<Cpu, true, false, false, false>, &op_bcd<Cpu, true, true, false, false>,
            &op_bcd<Cpu, true, true, true, false>, &op_bcd<Cpu, true, true, false, true>,
            &op_bcd<Cpu, true, true, true, true>);
    a7_pair(0x8100, &op_bcd<Cpu, false, false, false, false>,
            &op_bcd<Cpu, false, true, false, false>, &op_bcd<Cpu, false, true, true, false>,
            &op_bcd<Cpu, false, true, false, true>, &op_bcd<Cpu, false, true, true, true>);
    a7_pair(0x8140, &op_pack<Cpu, true, false, false, false>,
            &op_pack<Cpu, true, true, false, false>, &op_pack<Cpu, true, true, true, false>,
            &op_pack<Cpu, true, true, false, true>, &op_pack<Cpu, true, true, true, true>);
    a7_pair(0x8180, &op_pack<Cpu, false, false, false, false>,
            &op_pack<Cpu, false, true, false, false>, &op_pack<Cpu, false, true, true, false>,
            &op_pack<Cpu, false, true, false, true>, &op_pack<Cpu, false, true, true, true>);
    for_modes<kDataAltB>([&]<int M>() { ea<M>(0xFFC0, 0x4800, &op_nbcd<Cpu, M>); });
  }

  void multiply() {
    for_modes<kData>([&]<int M>() {
      ea<M>(0xF1C0, 0xC1C0, &op_mul<Cpu, true, M>);
      ea<M>(0xF1C0, 0xC0C0, &op_mul<Cpu, false, M>);
      ea<M>(0xF1C0, 0x81C0, &op_div<Cpu, true, M>);
      ea<M>(0xF1C0, 0x80C0, &op_div<Cpu, false, M>);
      ea<M>(0xFFC0, 0x4C00, &op_mull<Cpu, M>);
      ea<M>(0xFFC0, 0x4C40, &op_divl<Cpu, M>);
    });
  }

  void flow() {
    for_n<16>([&]<int Cc>() {
      constexpr uint16_t cc = Cc << 8;
      add(0xFF00, 0x6000 | cc, &op_bcc<Cpu, Cc, 8>);
      add(0xFFFF, 0x6000 | cc, &op_bcc<Cpu, Cc, 16>);
      add(0xFFFF, 0x60FF | cc, &op_bcc<Cpu, Cc, 32>);
      add(0xFFF8, 0x50C8 | cc, &op_dbcc<Cpu, Cc>);
      for_modes<kDataAltB>([&]<int M>() { ea<M>(0xFFC0, 0x50C0 | cc, &op_scc<Cpu, Cc, M>); });
      add(0xFFFF, 0x50FA | cc, &op_trapcc<Cpu, Cc, 2>);
      add(0xFFFF, 0x50FB | cc, &op_trapcc<Cpu, Cc, 4>);
      add(0xFFFF, 0x50FC | cc, &op_trapcc<Cpu, Cc, 0>);
    });
    for_modes<kControl>([&]<int M>() {
      ea<M>(0xFFC0, 0x4EC0, &op_jmp<Cpu, M>);
      ea<M>(0xFFC0, 0x4E80, &op_jsr<Cpu, M>);
      ea<M>(0xFFC0, 0x06C0, &op_callm<Cpu, M>);
    });
    add(0xFFFF, 0x4E75, &op_rts<Cpu>);
    add(0xFFFF, 0x4E77, &op_rtr<Cpu>);
    add(0xFFFF, 0x4E73, &op_rte<Cpu>);
    add(0xFFFF, 0x4E74, &op_rtd<Cpu>);
    add(0xFFF0, 0x06C0, &op_rtm<Cpu>);
    add(0xFFF0, 0x4E40, &op_trap<Cpu>);
    add(0xFFFF, 0x4E76, &op_trapv<Cpu>);
    add(0xFFFF, 0x4E72, &op_stop<Cpu>);
    add(0xFFFF, 0x4E70, &op_reset<Cpu>);
    add(0xFFFF, 0x4E71, &op_nop<Cpu>);
    add(0xFFF8, 0x4848, &op_bkpt<Cpu>);
    add(0xFFFF, 0x4AFC, &op_illegal<Cpu>);
    add(0xF1C0, 0xF000, &op_coprocessor<Cpu>);
    add(0xF1C0, 0xF040, &op_coprocessor<Cpu>);
    add(0xF180, 0xF080, &op_coprocessor<Cpu>);
    add(0xF1F8, 0xF048, &op_coprocessor<Cpu>);
    add(0xF1F8, 0xF078, &op_coprocessor<Cpu>);
    add(0xF000, 0xA000, &op_line_a<Cpu>);
    add(0xF000, 0xF000, &op_line_f<Cpu>);
  }

  template <int Sz, uint32_t SrcSet, uint32_t DstSet>
  void moves_of_size(uint16_t size_code) {
    for_modes<SrcSet>([&]<int S>() {
      for_modes<DstSet>([&]<int Dm>() {
        const uint16_t dst_bits = static_cast<uint16_t>(mode_field(Dm) << 6 | reg_field(Dm) << 9);
        const uint16_t dst_mask = fixed_reg(Dm) ? 0x0FC0 : 0x01C0;
        add(static_cast<uint16_t>(0xF000 | dst_mask | ea_mask(S)),
            static_cast<uint16_t>(size_code | dst_bits | ea_bits(S)), &op_move<Cpu, Sz, S, Dm>);
      });
    });
  }

  void movement() {
    moves_of_size<1, kDataB, kDataAltB>(0x1000);
    moves_of_size<2, kAll, kDataAlt>(0x3000);
    moves_of_size<4, kAll, kDataAlt>(0x2000);
    for_modes<kAll>([&]<int M>() {
      ea<M>(0xF1C0, 0x3040, &op_movea<Cpu, 2, M>);
      ea<M>(0xF1C0, 0x2040, &op_movea<Cpu, 4, M>);
    });
    add(0xF100, 0x7000, &op_moveq<Cpu>);
    add(0xF1F8, 0xC140, &op_exg<Cpu, 0>);
    add(0xF1F8, 0xC148, &op_exg<Cpu, 1>);
    add(0xF1F8, 0xC188, &op_exg<Cpu, 2>);
    add(0xFFF8, 0x4840, &op_swap<Cpu>);
    for_modes<kControl>([&]<int M>() {
      ea<M>(0xF1C0, 0x41C0, &op_lea<Cpu, M>);
      ea<M>(0xFFC0, 0x4840, &op_pea<Cpu, M>);
    });
    add(0xFFF8, 0x4E50, &op_link<Cpu, false, false>);
    add(0xFFFF, 0x4E57, &op_link<Cpu, false, true>);
    add(0xFFF8, 0x4808, &op_link<Cpu, true, false>);
    add(0xFFFF, 0x480F, &op_link<Cpu, true, true>);
    add(0xFFF8, 0x4E58, &op_unlk<Cpu, false>);
    add(0xFFFF, 0x4E5F, &op_unlk<Cpu, true>);
    add(0xF1F8, 0x0108, &op_movep<Cpu, 2, false>);
    add(0xF1F8, 0x0148, &op_movep<Cpu, 4, false>);
    add(0xF1F8, 0x0188, &op_movep<Cpu, 2, true>);
    add(0xF1F8, 0x01C8, &op_movep<Cpu, 4, true>);
    for_modes<kCtlAlt | bit(PD)>([&]<int M>() {
      ea<M>(0xFFC0, 0x4880, &op_movem<Cpu, 2, M, true>);
      ea<M>(0xFFC0, 0x48C0, &op_movem<Cpu, 4, M, true>);
    });
    for_modes<kControl | bit(PI)>([&]<int M>() {
      ea<M>(0xFFC0, 0x4C80, &op_movem<Cpu, 2, M, false>);
      ea<M>(0xFFC0, 0x4CC0, &op_movem<Cpu, 4, M, false>);
    });
  }

  void control() {
    for_modes<kDataAlt>([&]<int M>() {
      ea<M>(0xFFC0, 0x40C0, &op_move_from_sr<Cpu, false, M>);
      ea<M>(0xFFC0, 0x42C0, &op_move_from_sr<Cpu, true, M>);
    });
    for_modes<kData>([&]<int M>() {
      ea<M>(0xFFC0, 0x44C0, &op_move_to_sr<Cpu, true, M>);
      ea<M>(0xFFC0, 0x46C0, &op_move_to_sr<Cpu, false, M>);
    });
    add(0xFFF8, 0x4E60, &op_move_usp<Cpu, true>);
    add(0xFFF8, 0x4E68, &op_move_usp<Cpu, false>);
    add(0xFFFF, 0x4E7A, &op_movec<Cpu, false>);
    add(0xFFFF, 0x4E7B, &op_movec<Cpu, true>);
    for_modes<kMemAltB>([&]<int M>() { ea<M>(0xFFC0, 0x0E00, &op_moves<Cpu, M, 1>); });
    for_modes<kMemAlt>([&]<int M>() {
      ea<M>(0xFFC0, 0x0E40, &op_moves<Cpu, M, 2>);
      ea<M>(0xFFC0, 0x0E80, &op_moves<Cpu, M, 4>);
    });
  }

  template <int Op, bool Left>
  void shift_rows() {
    constexpr uint16_t base = 0xE000 | (Left ? 0x100 : 0) | Op << 3;
    for_n<3>([&]<int I>() {
      constexpr int Sz = 1 << I;
      add(0xF1F8, base | size_bits<Sz>(), &op_shift_reg<Cpu, Op, Left, Sz, false>);
      add(0xF1F8, base | size_bits<Sz>() | 0x20, &op_shift_reg<Cpu, Op, Left, Sz, true>);
    });
    for_modes<kMemAlt>([&]<int M>() {
      ea<M>(0xFFC0, static_cast<uint16_t>(0xE0C0 | Op << 9 | (Left ? 0x100 : 0)),
            &op_shift_mem<Cpu, Op, Left, M>);
    });
  }

  void shifts() {
    for_n<4>([&]<int Op>() {
      shift_rows<Op, false>();
      shift_rows<Op, true>();
    });
  }

  void bit_ops() {
    for_n<4>([&]<int Op>() {
      constexpr uint16_t tt = Op << 6;
      constexpr uint32_t dyn = Op == kBtst ? kDataB : kDataAltB;
      constexpr uint32_t stat = Op == kBtst ? kDataB & ~bit(IMM) : kDataAltB;
      for_modes<dyn>([&]<int M>() { ea<M>(0xF1C0, 0x0100 | tt, &op_bit<Cpu, Op, M, false>); });
      for_modes<stat>([&]<int M>() { ea<M>(0xFFC0, 0x0800 | tt, &op_bit<Cpu, Op, M, true>); });
    });
    for_modes<kDataAltB>([&]<int M>() { ea<M>(0xFFC0, 0x4AC0, &op_tas<Cpu, M>); });
    for_n<8>([&]<int Op>() {
      constexpr bool reads_only = Op == kBftst || Op == kBfextu || Op == kBfexts || Op == kBfffo;
      constexpr uint32_t set = bit(Dn) | (reads_only ? kControl : kCtlAlt);
      for_modes<set>([&]<int M>() {
        ea<M>(0xFFC0, static_cast<uint16_t>(0xE8C0 | Op << 8), &op_bitfield<Cpu, Op, M>);
      });
    });
  }
};

template <class Cpu>
std::vector<OpcodeRow<Cpu>> opcode_rows() {
  RowBuilder<Cpu> b;
  b.build();
  return std::move(b.rows);
}

template <class Cpu>
using DispatchTable = std::array<void (*)(Cpu&), 65536>;

template <class Cpu>
void fill_dispatch_table(DispatchTable<Cpu>& table) {
  auto rows = opcode_rows<Cpu>();
  std::sort(rows.begin(), rows.end(), [](const OpcodeRow<Cpu>& a, const OpcodeRow<Cpu>& b) {
    if (a.bits() != b.bits()) return a.bits() < b.bits();
    if (a.mask != b.mask) return a.mask < b.mask;
    return a.match < b.match;
  });
  table.fill(&op_illegal<Cpu>);
  for (const auto& r : rows) {
    const uint16_t free_bits = static_cast<uint16_t>(~r.mask);
    // Walk every subset of the free bits.
    uint32_t sub = 0;
    do {
      table[r.match | sub] = r.handler;
      sub = (sub - free_bits) & free_bits;
    } while (sub != 0);
  }
}

// Built once per core type, whichever thread gets there first.
template <class Cpu>
const DispatchTable<Cpu>& dispatch_table() {
  static std::once_flag once;
  static std::unique_ptr<DispatchTable<Cpu>> table;
  std::call_once(once, [] {
    table = std::make_unique<DispatchTable<Cpu>>();
    fill_dispatch_table(*table);
  });
  return *table;
}

}  // namespace m68k

template <class Bus>
int32_t mc68000::step_cpu(Bus& c) {
  static_assert(std::is_base_of_v<mc68000, Bus>);
  static const auto& table = m68k::dispatch_table<Bus>();
  c.instruction_cycles = c.carried_cycles;
  c.carried_cycles = 0;
  if (c.stopped) {
    c.instruction_cycles += 12;
    return c.instruction_cycles;
  }
  c.executing = true;
  c.PPC = c.PC;
  c.IR = m68k::opcode(c);
  table[c.IR](c);
  c.executing = false;
  return c.instruction_cycles;
}
