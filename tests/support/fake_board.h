// A minimal board for the thread-base tests: one "instruction" reads the byte at PC, stores
// it at 0x8000 and advances PC, so watchpoints, trace and breakpoints have something to see.
#pragma once

#include <array>
#include <cstdio>
#include <thread>

#include "machine/tsystem.h"

class FakeBoard final : public TSystem {
 public:
  FakeBoard(BoardHost& host, std::string game_file, std::string game_path)
      : TSystem(host, std::move(game_file), std::move(game_path), {}) {
    system_type = kSystemMPU4;
  }
  ~FakeBoard() override { Shutdown(); }

  std::array<uint8_t, 65536> mem{};
  std::array<uint8_t, 16> nvram{};
  Relaxed<uint32_t> pc{0};
  Relaxed<uint64_t> executed{0};
  Relaxed<uint64_t> steps{0};
  Relaxed<int> resets{0};
  Relaxed<int> passes{0};
  Relaxed<int> max_steps_per_pass{0};
  // Fewest instructions a whole pass ran; passes counted from the second on.
  Relaxed<uint64_t> min_executed_per_pass{~uint64_t{0}};
  uint64_t executed_at_pass = ~uint64_t{0};
  Relaxed<bool> lamp_refresh_each_step{false};
  // The next write waits inside its instruction until a park request arrives, so that a
  // watchpoint hit lands after the park: the race of a tool with a stopping board.
  Relaxed<bool> hold_write_for_park{false};
  Relaxed<bool> write_held{false};  // the write is waiting
  uint64_t steps_at_pass = 0;

  int execute() {
    steps += 1;
    switch (begin_step()) {
      case StepAction::Run:
        instruction();
        check_breakpoint(pc);
        if (lamp_refresh_each_step) {
          update_counts[kLampUpdates] += 1;
          RunOnMain([this] { ShowLamps(); });
        }
        return 2;
      case StepAction::SingleStep:
        instruction();
        end_single_step();
        return 2;
      case StepAction::Idle:
        return 0;
    }
    return 0;
  }

  uint8_t read(uint32_t a) {
    uint8_t v = mem[a & 0xFFFF];
    test_read_watch(a, v);
    return v;
  }
  void write(uint32_t a, uint8_t v) {
    if (hold_write_for_park.load()) {
      write_held = true;
      while (run_state.load() != run_states::kParked && !Terminated()) std::this_thread::yield();
      hold_write_for_park = false;
    }
    mem[a & 0xFFFF] = v;
    test_write_watch(a, v);
  }

  void RunLoop() override { RunSteps(*this, settings.machine_options.Delay); }
  void LoadRoms() override { LoadNvramFile(nvram.data(), nvram.size()); }
  void SaveNvram() override { SaveNvramFile(nvram.data(), nvram.size()); }
  void ResetBoard() override {
    pc = 0;
    resets += 1;
  }
  void ShowTrace() override { ListTrace(true); }
  int32_t GetPC() override { return static_cast<int32_t>(pc.load()); }
  int32_t ReadMemory(uint32_t a) override { return mem[a & 0xFFFF]; }
  void WriteMemory(uint32_t a, uint8_t v) override { mem[a & 0xFFFF] = v; }
  int32_t Disassemble(uint32_t a, std::string& text) override {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X NOP", a);
    text = buf;
    return 1;
  }
  void ClearNvram() override { nvram.fill(0); }

  using TSystem::Execute;

 protected:
  void sleep_between_passes() override {
    passes += 1;
    uint64_t now = steps;
    if (static_cast<int>(now - steps_at_pass) > max_steps_per_pass)
      max_steps_per_pass = static_cast<int>(now - steps_at_pass);
    steps_at_pass = now;
    uint64_t ran = executed;
    if (executed_at_pass != ~uint64_t{0} && ran - executed_at_pass < min_executed_per_pass)
      min_executed_per_pass = ran - executed_at_pass;
    executed_at_pass = ran;
    TSystem::sleep_between_passes();
  }

 private:
  void instruction() {
    uint32_t at = pc;
    TraceEntry& e = next_trace_entry(at);
    write(0x8000, read(at));
    pc = (at + 1) & 0xFFFF;
    executed += 1;
    trace_6809_registers(e, static_cast<uint8_t>(at), 0xBB, 0x1111, 0x2222, 0x3333, 0x4444);
    cycle_total += 2;
  }
};
