/*
 * Builds the list of register rows for one cpu. Each row holds functions that fetch the value when
 * called, so the table is built once and later reads see the current state. Those functions keep a
 * pointer or references into the cpu, which must therefore outlive the table and stay at the same
 * address. PC and the D and A registers also get a write function; the other rows carry a null
 * one. Rows stand in the order they are pushed.
 */
#include "cpu/m68340/mc68340_registers.h"

#include <string>

namespace {
using F = RegisterDescriptor::Format;

// Captures the field by reference, so the row reads and writes the cpu's own storage and not a
// copy.
RegisterDescriptor long_reg(std::string name, std::string label, uint32_t& field) {
  return {std::move(name), std::move(label),           8,
          F::Hex,          [&field] { return field; }, [&field](uint32_t v) { field = v; }};
}

RegisterDescriptor shown(std::string name, std::string label, int digits,
                         std::function<uint32_t()> read) {
  return {std::move(name), std::move(label), digits, F::Hex, std::move(read), nullptr};
}

// The module flag is what separates these rows from the core ones built by shown() with the same
// shape.
RegisterDescriptor module_reg(std::string name, std::string label, std::function<uint32_t()> read) {
  RegisterDescriptor r = shown(std::move(name), std::move(label), 4, std::move(read));
  r.module = true;
  return r;
}
}  // namespace

RegisterTable mc68340_registers(mc68340& cpu) {
  mc68340* c = &cpu;
  RegisterTable t;
  t.push_back(long_reg("M68340PC", "PC", cpu.PC));
  for (char bank : {'D', 'A'})
    for (int i = 0; i < 8; ++i) {
      // Both characters go through the initializer list, so bank D and i = 3 give "D3" and the
      // name "M68340D3".
      const std::string label{bank, static_cast<char>('0' + i)};
      t.push_back(long_reg("M68340" + label, label, bank == 'D' ? cpu.D[i] : cpu.A[i]));
    }
  t.push_back(shown("M68340SCR", "SR", 4, [c] { return c->get_sr(); }));
  // The low byte of SR, shown as eight binary digits so that single flags can be read off.
  t.push_back({"M68340CCR", "ENZOC", 8, F::Binary8, [c] { return c->get_sr() & 0xFF; }, nullptr});
  t.push_back(shown("M68340VBR", "VBR", 8, [c] { return c->VBR; }));
  t.push_back(
      shown("M68340CNTR0", "CN0", 4, [c] { return c->timer.reg(0, timer40_module::kCntr); }));
  t.push_back(
      shown("M68340CNTR1", "CN1", 4, [c] { return c->timer.reg(1, timer40_module::kCntr); }));
  t.push_back(shown("M68340PIT", "PIT", 2, [c] { return c->sim.down_counter & 0xFF; }));
  t.push_back(shown("M68340SFC", "SFC", 2, [c] { return c->SFC & 0xFF; }));
  t.push_back(shown("M68340DFC", "DFC", 2, [c] { return c->DFC & 0xFF; }));

  struct TimerRow {
    const char* name;
    uint32_t reg;
  };
  static constexpr TimerRow kTimerRows[] = {
      {"Cntr", timer40_module::kCntr},   {"Prel1", timer40_module::kPrel1},
      {"Prel2", timer40_module::kPrel2}, {"Sr", timer40_module::kSr},
      {"Cr", timer40_module::kCr},       {"Ir", timer40_module::kIr},
      {"Com", timer40_module::kCom},     {"Mcr", timer40_module::kMcr},
  };
  for (int n = 0; n < 2; ++n)
    for (const TimerRow& row : kTimerRows) {
      // Copied out so that the lambda holds a plain value that lasts after the loop ends.
      const uint32_t r = row.reg;
      // The unit's number in the label too: both units share the page.
      const char unit = static_cast<char>('1' + n);
      // The unit digit follows any digit already in the name: "Prel2" on the first unit becomes
      // "Prel21".
      t.push_back(module_reg(std::string(row.name) + unit, std::string(row.name) + unit,
                             [c, n, r] { return uint32_t{c->timer.reg(n, r)}; }));
    }
  struct DmaRow {
    const char* name;
    const char* label;
    uint32_t reg;
  };
  static constexpr DmaRow kDmaRows[] = {
      {"DmaCcr", "CCR", dma_module::kCcr},
      {"DmaIr", "INTR", dma_module::kIntr},
      {"DmaMcr", "MCR", dma_module::kMcr},
  };
  for (int n = 0; n < 2; ++n)
    for (const DmaRow& row : kDmaRows) {
      const uint32_t r = row.reg;
      const char unit = static_cast<char>('1' + n);
      t.push_back(module_reg(std::string(row.name) + unit, std::string(row.label) + unit,
                             [c, n, r] { return c->dma.reg16(n, r); }));
    }
  // The braces widen the 16-bit register to the 32 bits the read function returns.
  t.push_back(module_reg("SimMcr", "SIM40",
                         [c] { return uint32_t{c->sim.regs.get16(sim40_module::kMcr)}; }));
  t.push_back(module_reg("SimPicr", "PICR",
                         [c] { return uint32_t{c->sim.regs.get16(sim40_module::kPicr)}; }));
  t.push_back(module_reg("SimPitr", "PITR",
                         [c] { return uint32_t{c->sim.regs.get16(sim40_module::kPitr)}; }));
  return t;
}
