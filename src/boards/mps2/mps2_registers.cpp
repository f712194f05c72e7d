/*
 * Builds the register page for the TMS9995 board as a table of closures that read the board
 * whenever a row is shown. PC, WP and R0-R15 can also be edited; status, decrementer and serial
 * rows have no setter.
 */
#include <string>

#include "boards/mps2/tmps2.h"

RegisterTable TMPS2::DebugRegisters() {
  using F = RegisterDescriptor::Format;
  MPS2* b = &board;
  // Unmapped addresses give -1, shown as 0.
  auto peek = [b](uint32_t a) {
    const int32_t v = b->peek(a & 0xFFFF);
    return static_cast<uint8_t>(v < 0 ? 0 : v);
  };
  auto poke = [this](uint32_t a, uint8_t v) { WriteMemory(a & 0xFFFF, v); };
  // Indexes of the CPU's register read and write: 1 PC, 2 WP, 5-20 R0-R15.
  auto reg = [b, peek, poke](std::string name, std::string label, int index) {
    // The closures outlive this call, so they hold index, peek and poke by value. The register
    // access needs peek and poke because R0-R15 live in memory at the workspace pointer.
    return RegisterDescriptor{
        std::move(name),
        std::move(label),
        4,
        F::Hex,
        [b, peek, index] { return uint32_t{b->get_register(index, peek)}; },
        [b, poke, index](uint32_t v) { b->set_register(index, static_cast<uint16_t>(v), poke); }};
  };
  RegisterTable t = {reg("TMS9995_PC", "PC", 1), reg("TMS9995_WP", "WP", 2)};
  // R13, for example, has index 18.
  for (int r = 0; r < 16; ++r)
    t.push_back(reg("TMS9995_R" + std::to_string(r), "R" + std::to_string(r), 5 + r));
  t.push_back(
      {"ST", "LAQCVPX---N-4321", 8, F::Binary8, [b] { return b->status() & 0xFFu; }, nullptr});
  // The timer counts in sixteenths of a decrementer step: 800 is shown as 50, or 0032 in hex.
  t.push_back({"Dec", "DECR", 4, F::Hex,
               [b] { return static_cast<uint32_t>(b->timer_count / 16) & 0xFFFF; }, nullptr});
  tms9902* serial[2] = {&b->serial_a, &b->serial_b};
  static const char* const kTimer[] = {"DuartTimer1", "DuartTimer2"};
  static const char* const kCount[] = {"Count1", "Count2"};
  static const char* const kPending[] = {"Pending1", "Pending2"};
  for (int i = 0; i < 2; ++i) {
    // A fresh pointer per pass, captured by value, ties each row to its own controller.
    tms9902* s = serial[i];
    t.push_back({kTimer[i], "Timer", 6, F::Hex,
                 [s] { return static_cast<uint32_t>(s->timer_accumulator) & 0xFFFFFF; }, nullptr});
    t.push_back(
        {kCount[i], "Count", 2, F::Hex, [s] { return uint32_t{s->queue_length}; }, nullptr});
    t.push_back(
        {kPending[i], "Pending", 2, F::Hex, [s] { return uint32_t{s->interrupt_bits}; }, nullptr});
  }
  return t;
}
