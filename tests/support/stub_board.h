// The debugger-facing part of a board, left empty: the base of test boards that only run, park
// or keep a state.
#pragma once

#include <cstdint>
#include <string>

#include "machine/tsystem.h"

namespace testing_support {

class StubBoard : public TSystem {
 public:
  using TSystem::TSystem;
  int32_t GetPC() override { return 0; }
  int32_t ReadMemory(uint32_t) override { return -1; }
  void WriteMemory(uint32_t, uint8_t) override {}
  int32_t Disassemble(uint32_t, std::string& text) override {
    text.clear();
    return 1;
  }
  void ClearNvram() override {}
};

}  // namespace testing_support
