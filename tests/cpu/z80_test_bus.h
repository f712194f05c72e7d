// A final board for the Z80 tests: 64 KB of flat RAM, recorded port traffic and memory
// writes, a scripted interrupt request and counted hooks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cpu/z80/z80cpu.h"

struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};

class Z80TestBus final : public z80cpu {
 public:
  std::array<uint8_t, 65536> mem{};
  std::deque<uint8_t> port_inputs;  // values handed to successive IN accesses
  std::vector<PortAccess> ports;
  std::vector<uint16_t> writes;  // addresses of data and stack writes, in order
  int request = kNoRequest;      // what irq_vector returns ...
  bool request_once = false;     // ... and whether it then drops to kNoRequest
  int polls = 0, patches = 0, retis = 0, retns = 0;
  std::function<void(z80_register_block&)> on_patch;
  // With log_kinds set, one letter per bus access: o read_op, r read, w write, s write_stack.
  bool log_kinds = false;
  std::string kinds;

  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }
  int step() { return z80cpu::execute(); }

  uint8_t in_port(uint16_t port) override {
    uint8_t v = 0xFF;
    if (!port_inputs.empty()) {
      v = port_inputs.front();
      port_inputs.pop_front();
    }
    ports.push_back({port, v, false});
    return v;
  }
  void out_port(uint16_t port, uint8_t value) override { ports.push_back({port, value, true}); }
  uint8_t read(uint16_t a) override {
    kind('r');
    return mem[a];
  }
  void write(uint16_t a, uint8_t v) override {
    kind('w');
    store(a, v);
  }
  uint8_t read_op(uint16_t a) override {
    kind('o');
    return mem[a];
  }
  void write_stack(uint16_t a, uint8_t v) override {
    kind('s');
    store(a, v);
  }
  void patch(z80_register_block& r) override {
    ++patches;
    if (on_patch) on_patch(r);
  }
  void reti_hook() override { ++retis; }
  void retn_hook() override { ++retns; }
  void spare_hook() override {}
  int irq_vector() override {
    ++polls;
    const int v = request;
    if (request_once) request = kNoRequest;
    return v;
  }

 private:
  void kind(char k) {
    if (log_kinds) kinds += k;
  }
  void store(uint16_t a, uint8_t v) {
    mem[a] = v;
    writes.push_back(a);
  }
};
