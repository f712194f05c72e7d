#include "boards/dotmatrix/dotmatrix.h"

#include <cstdio>

#include "boards/dotmatrix/tdotmatrix_thread.h"
#include "cpu/m6809/mc6809_impl.h"
#include "machine/board_step.h"

namespace {

std::string format(const char* pattern, unsigned a, unsigned b = 0) {
  char text[48];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

bool DOTMATRIX::try_push(uint8_t byte) {
  const int32_t w = write_index.load(std::memory_order_relaxed);
  const int32_t next = w + 1 == kRingSize ? 0 : w + 1;
  if (next == read_index.load(std::memory_order_acquire)) return false;
  ring[static_cast<std::size_t>(w)] = byte;
  // Sequentially consistent, with settle_pending's clear and look: otherwise the reader's clear
  // could land after this set while its look still missed the byte.
  write_index.store(next);
  data_pending.store(1);
  return true;
}

void DOTMATRIX::settle_pending(int32_t read_at) {
  data_pending.store(0);
  // A byte pushed meanwhile keeps its interrupt.
  if (read_at != write_index.load()) data_pending.store(1);
}

uint8_t DOTMATRIX::pop() {
  const int32_t r = read_index.load(std::memory_order_relaxed);
  if (r == write_index.load(std::memory_order_acquire)) {
    settle_pending(r);
    return ring[static_cast<std::size_t>(r == 0 ? kRingSize - 1 : r - 1)];
  }
  const uint8_t v = ring[static_cast<std::size_t>(r)];
  const int32_t next = r + 1 == kRingSize ? 0 : r + 1;
  read_index.store(next, std::memory_order_release);
  if (next == write_index.load(std::memory_order_acquire)) settle_pending(next);
  return v;
}

uint8_t DOTMATRIX::read(uint16_t address) {
  uint8_t v;
  if (address >= 0x4000) {
    v = rom[address];
  } else if (address < kRamSize) {
    v = ram[address];
  } else if (address == 0x3000) {
    v = pop();
    if (!data_pending.load(std::memory_order_relaxed)) irq_line = 0;
  } else {
    owner->Log(format("read @ %04x", address));
    v = 0;
  }
  owner->test_read_watch(address, v);
  return v;
}

void DOTMATRIX::write_frame(uint8_t value) {
  uint8_t& cell = frame[static_cast<std::size_t>(frame_position)];
  if (cell != value) frame_changed = 1;
  cell = value;
  ++frame_position;
  if (++column < kRowBytes) return;
  column = 0;
  if (++row < kRows) return;
  row = 0;
  frame_position = 0;
  if (frame_changed) owner->display_mailbox.publish_dotmatrix(frame.data());
  frame_changed = 0;
}

void DOTMATRIX::write(uint16_t address, uint8_t value) {
  if (address < kRamSize) {
    ram[address] = value;
  } else if (address < 0x4000) {
    switch (address) {
      case 0x2000:
        if (value != busy_value.load(std::memory_order_relaxed))
          owner->Log(format("busy %02x", value));
        busy_value.store(value, std::memory_order_relaxed);
        break;
      case 0x2800:
        write_frame(value);
        break;
      case 0x3800:
        nmi_line = 0;
        nmi_request = 0;
        break;
      default:
        owner->Log(format("write @ %04x Data %02x", address, value));
        break;
    }
  }
  owner->test_write_watch(address, value);
}

template <>
struct StepHooks<DOTMATRIX> {
  [[gnu::always_inline]] static void count_step(DOTMATRIX& self) {
    if (++self.step_counter >= 100000) self.step_counter = 0;
  }

  [[gnu::always_inline]] static void after_instruction(DOTMATRIX& self, TraceEntry& entry,
                                                       int32_t c, bool run) {
    TSystem::trace_6809_registers(entry, self);
    const int32_t period = run ? DOTMATRIX::kNmiPeriod : DOTMATRIX::kNmiStepPeriod;
    self.nmi_timer += c;
    if (self.nmi_timer >= period) {
      self.nmi_timer -= period;
      self.nmi_request = 1;
    }
    if (!run) serve_interrupts(self);
  }

  [[gnu::always_inline]] static void serve_interrupts(DOTMATRIX& self) {
    // Both lines stay raised until the program answers them (0x3800, the ring read empty).
    if (self.nmi_request) {
      self.nmi_line = 1;
      self.service_interrupts(self);
    }
    if (self.data_pending.load(std::memory_order_acquire)) {
      self.irq_line = 1;
      self.service_interrupts(self);
    }
  }

  // A single step always parks, whatever step_repeat says.
  [[gnu::always_inline]] static void finish_single_step(DOTMATRIX&, TSystem& sys) { sys.park(); }
};

int32_t DOTMATRIX::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

void DOTMATRIX::reset_board() {
  reset(*this);
  alpha_display.reset();
  // The ring keeps what the main board sent before the reset (a board started late finds the
  // first bytes waiting): the reset must not hide them.
  settle_pending(read_index.load(std::memory_order_relaxed));
  nmi_request = 0;
  nmi_line = 0;
  irq_line = 0;
  row = column = frame_position = 0;
  frame_changed = 0;
  cycles = 0;
  frame.fill(0);
}
