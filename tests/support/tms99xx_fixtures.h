// The TMS99xx boards' fixture programs, written out as instruction words (there is no TMS9900
// assembler in the build), shared by the board tests and the game tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/register_descriptor.h"

namespace tms99xx_fixtures {

// The debugger page row of that edit name; a missing one fails the test.
inline const RegisterDescriptor& register_row(const RegisterTable& regs, const std::string& name) {
  for (const auto& r : regs)
    if (r.name == name) return r;
  ADD_FAILURE() << "no register row " << name;
  static const RegisterDescriptor none{
      "", "", 4, RegisterDescriptor::Format::Hex, [] { return 0u; }, [](uint32_t) {}};
  return none;
}

// Big-endian words from `at`.
inline void put_words(std::vector<uint8_t>& image, std::size_t at,
                      const std::vector<uint16_t>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    image.at(at + 2 * i) = static_cast<uint8_t>(words[i] >> 8);
    image.at(at + 2 * i + 1) = static_cast<uint8_t>(words[i]);
  }
}

inline void put_bytes(std::vector<uint8_t>& image, std::size_t at,
                      const std::vector<uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) image.at(at + i) = bytes[i];
}

// MPS2 (TMS9995): every PPI port to output, a lamp row, a BCD digit, the hopper motor, a meter,
// one tone chip write on a port C rising edge, a switch byte copied to RAM; then the reel
// controller link on serial controller A: control, rates, RTS, and three commands sent byte by
// byte (motor period, reel 0 enabled, reel 0 forward 20 steps), then a loop.
namespace mps2 {
constexpr uint16_t kWorkspace = 0xF000, kStart = 0x0100, kCommands = 0x0200;
constexpr uint16_t kSwitchCopy = 0xE900;
constexpr int kReelSteps = 20;

inline const std::vector<uint16_t>& program() {
  static const std::vector<uint16_t> words = {
      0x0201, 0x8000,    0xD801,      0xC00F,  // LI R1,>8000 ; MOVB R1,@>C00F  PPI 3 all output
      0xD801, 0xC003,    0xD801,      0xC00B,  // PPI 0 and PPI 2 all output
      0x0201, 0x0300,    0xD801,      0xC00E,  // PPI 3 port C = 3 (lamp row, digit)
      0x0201, 0x0100,    0xD801,      0xC00C,  // PPI 3 port A = >01
      0x0201, 0x8000,    0xD801,      0xC00D,  // PPI 3 port B = >80
      0x0201, 0x2800,    0xD801,      0xC001,  // PPI 0 port B = >28: digit value 5
      0x0201, 0x0200,    0xD801,      0xC000,  // PPI 0 port A = >02: hopper motor
      0x0201, 0x0100,    0xD801,      0xC002,  // PPI 0 port C = >01: meter 0
      0x0201, 0x9F00,    0xD801,      0xC009,  // PPI 2 port B = >9F
      0x0201, 0x0400,    0xD801,      0xC00A,  // PPI 2 port C bit 2 rises: one tone chip write
      0xD801, 0xC00A,                          // held high: no second write
      0xD820, 0xC006,    kSwitchCopy,          // MOVB @>C006,@>E900
      0x020C, 0x0080,                          // LI R12,>0080    controller A at CRU bit 64
      0x04C1, 0x3201,                          // CLR R1 ; LDCR R1,8  control register
      0x1E0D,                                  // SBZ 13          no interval load
      0x0201, 0x0001,    0x32C1,               // LI R1,1 ; LDCR R1,11  both rates 1
      0x1E0B,                                  // SBZ 11          transmit rate loaded
      0x1D10,                                  // SBO 16          RTS on
      0x04C4, 0x04C1,                          // CLR R4 ; CLR R1 (MOVB leaves the low byte)
      0xD064, kCommands,                       // next: MOVB @>0200(R4),R1
      0x0281, 0xFF00,                          // CI R1,>FF00
      0x1305,                                  // JEQ done
      0x1F16,                                  // wait: TB 22     transmit buffer empty?
      0x16FE,                                  // JNE wait
      0x3201,                                  // LDCR R1,8       send the byte
      0x0584,                                  // INC R4
      0x10F6,                                  // JMP next
      0x10FF,                                  // done: JMP $
  };
  return words;
}

// The address of the closing JMP $.
inline uint16_t end_address() {
  return static_cast<uint16_t>(kStart + 2 * (program().size() - 1));
}

inline std::vector<uint8_t> rom(std::size_t size = 0x8000) {
  std::vector<uint8_t> image(size, 0);
  put_words(image, 0, {kWorkspace, kStart});
  put_words(image, kStart, program());
  put_bytes(image, kCommands,
            {
                0x41, '6', '8', 'j',                                          // motor period
                0x44, '1', '0', '0', '0', '0', '0', '0', '0', 'f',            // reel 0 on
                0x48, '0', '0', '4', '1', '0', '0', '0', '0', '0', '0', '0',  // reel 0: 0x014
                '0',  '0', '0', '0', '0', 'b',                                //   steps forward
                0xFF,
            });
  return image;
}
}  // namespace mps2

// SYSTEM80 (TMS9980A): interrupt levels 1 and 2 allowed; through the default IO map and the
// entries of io_map_entries(): lamp 16, meter 1, a BCD digit 5 on digit kDigit; register 8 of the
// AY written through its latch; then a loop that refreshes the digit, steps all four reels through
// the reel word and copies CRU input bits 0-7 to RAM. The timer handlers count in RAM and
// acknowledge.
namespace sys80 {
constexpr uint16_t kStart = 0x0100, kTimerAHandler = 0x0200, kTimerBHandler = 0x0220;
constexpr uint16_t kPhases = 0x0400;
constexpr uint16_t kInputCopy = 0x3900, kTimerACount = 0x3902, kTimerBCount = 0x3904;
constexpr int kLamp = 0x010;
constexpr uint8_t kDigit = 4;
constexpr uint8_t kAyVolume = 0x0F;

struct IoEntry {
  int port;
  uint8_t type, value;
};
// Types as the configuration numbers them: 2 meter, 5 BCD bit, 7 BCD digit.
inline std::vector<IoEntry> io_map_entries() {
  return {{0x011, 2, 1}, {0x012, 5, 0}, {0x013, 5, 1},
          {0x014, 5, 2}, {0x015, 5, 3}, {0x016, 7, kDigit}};
}

inline const std::vector<uint16_t>& program() {
  static const std::vector<uint16_t> words = {
      0x0300, 0x0002,      // LIMI 2
      0x020C, 0x0020,      // LI R12,>0020    CRU bit >010
      0x1D00,              // SBO 0           lamp 16
      0x1D01,              // SBO 1           meter 1
      0x1D02, 0x1E03,      // BCD bits 0-3 = 5
      0x1D04, 0x1E05,      //
      0x1D06,              // SBO 6           the digit takes it
      0x020C, 0x0280,      // LI R12,>0280    the AY latch at >140
      0x0202, 0x0800,      // LI R2,>0800
      0x3202,              // LDCR R2,8
      0x1D0A,              // SBO 10          register number 8
      0x0202, 0x0F00,      // LI R2,>0F00
      0x3202,              // LDCR R2,8
      0x1D09,              // SBO 9           register 8 = >0F
      0x04C4,              // CLR R4
      0xC064, kPhases,     // loop: MOV @>0400(R4),R1
      0x020C, 0x0020,      // LI R12,>0020
      0x1D06,              // SBO 6           the digit again: it fades unless refreshed
      0x04CC,              // CLR R12
      0x3001,              // LDCR R1,0       the reel word, bit 15 last
      0x05C4,              // INCT R4
      0x0244, 0x0006,      // ANDI R4,6
      0x0205, 0x0040,      // LI R5,>40
      0x0605,              // delay: DEC R5
      0x16FE,              // JNE delay
      0x3603,              // STCR R3,8       switches and optics
      0xD803, kInputCopy,  // MOVB R3,@>3900
      0x10EE,              // JMP loop
  };
  return words;
}

inline std::vector<uint8_t> rom(std::size_t size = 0x3000) {
  std::vector<uint8_t> image(size, 0);
  // Reset, level 1 and level 2 vectors: workspace and entry.
  put_words(image, 0, {0x3800, kStart, 0x3820, kTimerAHandler, 0x3840, kTimerBHandler});
  put_words(image, kStart, program());
  put_words(image, kTimerAHandler,
            {
                0x05A0, kTimerACount,  // INC @>3902
                0x020C, 0x00A0,        // LI R12,>00A0    CRU bit >050
                0x1E00, 0x1D00,        // SBZ 0 ; SBO 0   a rising edge acknowledges
                0x0380,                // RTWP
            });
  put_words(image, kTimerBHandler,
            {
                0x05A0, kTimerBCount,  // INC @>3904
                0x020C, 0x00A0,        // LI R12,>00A0
                0x1E01, 0x1D01,        // SBZ 1 ; SBO 1   CRU bit >051
                0x0380,                // RTWP
            });
  // Full steps forward for all four reels (each nibble is one reel's coils, bit order reversed).
  put_words(image, kPhases, {0x4444, 0x2222, 0x1111, 0x8888});
  return image;
}
}  // namespace sys80

}  // namespace tms99xx_fixtures
