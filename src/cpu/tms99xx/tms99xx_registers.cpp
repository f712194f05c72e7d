/*
 * Builds the rows a debugger shows for one TMS99xx CPU. The rows hold closures over the CPU's
 * address, so the CPU must outlive the table. PC, WP and the workspace registers are read and
 * written through the CPU's indexed accessors with the shared peek and poke, while the status and
 * timer rows have no setter.
 */
#include "cpu/tms99xx/tms99xx_registers.h"

#include <memory>
#include <string>
#include <utility>

RegisterTable tms99xx_registers(tms99xx& cpu, std::function<uint8_t(uint32_t)> peek,
                                std::function<void(uint32_t, uint8_t)> poke) {
  using F = RegisterDescriptor::Format;
  tms99xx* c = &cpu;
  // Shared by every row; the table outlives this call.
  auto bus = std::make_shared<
      std::pair<std::function<uint8_t(uint32_t)>, std::function<void(uint32_t, uint8_t)>>>(
      std::move(peek), std::move(poke));
  auto row = [c, bus](std::string name, std::string label, int index) {
    return RegisterDescriptor{
        std::move(name),
        std::move(label),
        4,
        F::Hex,
        [c, bus, index] { return uint32_t{c->get_register(index, bus->first)}; },
        [c, bus, index](uint32_t v) {
          // The cast keeps the low 16 bits: 0x12345 is stored as 0x2345.
          c->set_register(index, static_cast<uint16_t>(v), bus->second);
        }};
  };
  RegisterTable t;
  t.push_back(row("TMS9995_PC", "PC", 1));
  t.push_back(row("TMS9995_WP", "WP", 2));
  for (int r = 0; r < 16; ++r) {
    const std::string n = std::to_string(r);
    // Accessor index 5 is R0, so R15 is index 20.
    t.push_back(row("TMS9995_R" + n, "R" + n, 5 + r));
  }
  t.push_back(
      {"ST", "LAQCVPX---N-4321", 8, F::Binary8, [c] { return c->status() & 0xFFu; }, nullptr});
  t.push_back({"Dec", "DECR", 4, F::Hex,
               [c] { return static_cast<uint32_t>(c->timer_count / 16) & 0xFFFF; }, nullptr});
  return t;
}
