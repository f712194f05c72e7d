// The records the snapshot target loads, by the selector byte that opens each input; the seed
// writer uses the same list, so a seed always names its own record. New records go at the end,
// so that the selectors of the stored seeds keep their meaning.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "cpu/m6800/mc6800.h"
#include "cpu/m68000/mc68000.h"
#include "cpu/m6809/mc6809.h"
#include "cpu/m68340/mc68340.h"
#include "cpu/tms99xx/tms99xx.h"
#include "cpu/z80/z80cpu.h"
#include "devices/alpha.h"
#include "devices/ay8910.h"
#include "devices/bfm_alpha.h"
#include "devices/hopper.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/ls138.h"
#include "devices/mc6821.h"
#include "devices/mc6840.h"
#include "devices/mc68681.h"
#include "devices/meters.h"
#include "devices/pulse_hopper.h"
#include "devices/reel_bank.h"
#include "devices/reels.h"
#include "devices/scn68681.h"
#include "devices/triacs.h"

namespace fuzz {

// The CPUs on flat RAM, for their register records (the 68340's holds its modules' records).
class FlatCpu final : public mc6809 {
 public:
  // A 16-bit address can't pass the end of 65536 bytes, so the accessors index without a mask. The
  // braces zero the memory, so each new object starts from the same contents.
  std::array<uint8_t, 65536> mem{};
  uint8_t read(uint16_t a) override { return mem[a]; }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
};

class Flat6800 final : public mc6800 {
 public:
  std::array<uint8_t, 65536> mem{};
  uint8_t read(uint16_t a) override { return mem[a]; }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
};

// 64 KB mirrored over the whole address space.
template <class Cpu>
class Flat68k final : public Cpu {
 public:
  std::array<uint8_t, 65536> mem{};
  // Only the low 16 address bits count: 0x12345 reads mem[0x2345].
  uint32_t peek8(uint32_t a) const { return mem[a & 0xFFFF]; }
  // Big-endian, as the 68000 family expects: bytes 0x12, 0x34 read as 0x1234. Each byte is masked
  // on its own, so a word at 0xFFFF takes its low byte from address 0, and odd addresses need no
  // special case.
  uint32_t peek16(uint32_t a) const { return peek8(a) << 8 | peek8(a + 1); }
  uint32_t peek32(uint32_t a) const { return peek16(a) << 16 | peek16(a + 2); }
  // Stores the low byte and drops the rest, which lets poke16 pass its value on without masking
  // it.
  void poke8(uint32_t a, uint32_t v) { mem[a & 0xFFFF] = static_cast<uint8_t>(v); }
  void poke16(uint32_t a, uint32_t v) {
    poke8(a, v >> 8);
    poke8(a + 1, v);
  }
  // The unnamed int argument is ignored in all of these overrides, so opcode fetches, operand
  // fetches and data reads see the same bytes.
  uint32_t fetch8(uint32_t a, int) override { return peek8(a); }
  uint32_t fetch16(uint32_t a, int) override { return peek16(a); }
  uint32_t fetch32(uint32_t a, int) override { return peek32(a); }
  uint32_t fetch_opcode(uint32_t a, int) override { return peek16(a); }
  uint32_t read8(uint32_t a, int) override { return peek8(a); }
  uint32_t read16(uint32_t a, int) override { return peek16(a); }
  uint32_t read32(uint32_t a, int) override { return peek32(a); }
  void write8(uint32_t a, uint32_t v, int) override { poke8(a, v); }
  void write16(uint32_t a, uint32_t v, int) override { poke16(a, v); }
  // The high word goes to the lower address, matching peek32: 0x11223344 is stored as 11 22 33 44.
  // The upper half of v in the second call is cut off byte by byte in poke8.
  void write32(uint32_t a, uint32_t v, int) override {
    poke16(a, v >> 16);
    poke16(a + 2, v);
  }
};

class FlatTms99xx final : public tms99xx {
 public:
  std::array<uint8_t, 65536> mem{};
  uint8_t read(std::size_t a) override { return mem[a]; }
  void write(std::size_t a, uint8_t v) override { mem[a] = v; }
  // Input bits follow the lowest address bit, so code under test meets both values without a
  // device: address 0x10 reads 0 and 0x11 reads 1.
  uint8_t cru_read(uint32_t a) override { return static_cast<uint8_t>(a & 1); }
  void cru_write(uint32_t, uint8_t) override {}
};

class FlatZ80 final : public z80cpu {
 public:
  std::array<uint8_t, 65536> mem{};
  // Answers with the low byte of the port number, 0x12AF giving 0xAF, so a run depends on nothing
  // outside the record and the memory.
  uint8_t in_port(uint16_t port) override { return static_cast<uint8_t>(port); }
  void out_port(uint16_t, uint8_t) override {}
  uint8_t read(uint16_t a) override { return mem[a]; }
  void write(uint16_t a, uint8_t v) override { mem[a] = v; }
  // Opcode fetches and stack writes use the same array as read and write, so pushed bytes can be
  // read back or executed.
  uint8_t read_op(uint16_t a) override { return mem[a]; }
  void write_stack(uint16_t a, uint8_t v) override { mem[a] = v; }
  // The empty hooks leave the registers and memory as the core has them.
  void patch(z80_register_block&) override {}
  void reti_hook() override {}
  void retn_hook() override {}
  void spare_hook() override {}
  // Answers kNoRequest every time, so this class never supplies an interrupt vector.
  int irq_vector() override { return kNoRequest; }
};

using Records =
    std::tuple<alpha, ay8910, BFMalpha, hopper, lamps, led, ls138, mc6821, mc6840, mc68681, meters,
               pulse_hopper, reel_bank, reels, scn68681, triacs, FlatCpu, Flat6800,
               Flat68k<mc68000>, Flat68k<mc68340>, FlatTms99xx, FlatZ80>;

}  // namespace fuzz
