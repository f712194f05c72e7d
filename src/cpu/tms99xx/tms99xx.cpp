/*
 * Holds the parts of the core that need no board type: interrupt selection, the workspace plan,
 * the decrementer, debugger access and snapshots. The plain bus members hand this object to
 * with_exec and so run the instruction code over the virtual buses. Whatever changes the interrupt
 * mask, a request or a latch has to be followed by recompute_interrupts, which settles int_pending
 * for the end of a step. Likewise a new WP, model or wait setting needs refresh_workspace before
 * the next register access.
 */
#include "cpu/tms99xx/tms99xx.h"

#include "cpu/tms99xx/tms99xx_impl.h"

// Instantiates the step with the class itself as the bus, the form that execute() below calls.
template int32_t tms99xx::step_cpu<tms99xx>(tms99xx&);

constexpr std::array<uint8_t, tms99xx::kLaeCodes> tms99xx::lae_of_codes() {
  std::array<uint8_t, kLaeCodes> t{};
  for (uint32_t v = 0; v < kLaeGiven; ++v) {
    const auto r = static_cast<int16_t>(v);
    // A result is compared with zero: 0x0000 gives EQ, 0x0001 gives L> and A>, and 0xFFFF, being
    // -1, gives L> alone.
    t[v] = static_cast<uint8_t>((r == 0 ? kStEq : r > 0 ? kStLgt | kStAgt : kStLgt) >> 8);
  }
  // The eight codes above the results carry the three bits as given, in lae_code's order: code 1
  // becomes 0x20, which is EQ a byte down.
  for (uint32_t bits = 0; bits < 8; ++bits) t[kLaeGiven + bits] = static_cast<uint8_t>(bits << 5);
  return t;
}

const std::array<uint8_t, tms99xx::kLaeCodes> tms99xx::kLaeOfCode = lae_of_codes();

int32_t tms99xx::execute() {
  return step_cpu(*this);
}

uint16_t tms99xx::read_word(uint16_t address) {
  return with_exec(*this, [&](auto& e) { return e.read_word(address); });
}

void tms99xx::write_word(uint16_t address, uint16_t value) {
  with_exec(*this, [&](auto& e) { e.write_word(address, value); });
}

uint8_t tms99xx::read_byte(uint16_t address) {
  return with_exec(*this, [&](auto& e) { return e.read_byte(address); });
}

void tms99xx::write_byte(uint16_t address, uint8_t value) {
  with_exec(*this, [&](auto& e) { e.write_byte(address, value); });
}

void tms99xx::cru_write_field(uint32_t address, int count, uint16_t value) {
  with_exec(*this, [&](auto& e) { e.cru_write_field(address, count, value); });
}

uint16_t tms99xx::cru_read_field(uint32_t address, int count) {
  return with_exec(*this, [&](auto& e) { return e.cru_read_field(address, count); });
}

void tms99xx::context_switch(uint16_t vector) {
  with_exec(*this, [&](auto& e) { e.context_switch(vector); });
}

void tms99xx::external_instruction(int code) {
  with_exec(*this, [&](auto& e) { e.external_instruction(code); });
}

void tms99xx::recompute_interrupts() {
  const int mask = st & kStMask;
  if (model == kTms9980A) {
    int_pending = load_request || mask >= int_level;
    return;
  }
  if (load_request) {
    int_pending = 1;
    return;
  }
  int requests = int_latches | int_lines;
  // In event mode the INT4 line is a count input, so its level must not request an interrupt; a
  // latch set earlier still does.
  if (flag & 1) requests = int_latches | (int_lines & ~0x10);
  int_level = requests ? __builtin_ctz(static_cast<unsigned>(requests)) : kNoLevel;
  int_pending = mask >= int_level;
}

void tms99xx::refresh_workspace() {
  // Set first so that each early return below leaves the general access rules in force.
  ws_mixed = 1;
  // An odd WP puts a byte register's address on the low byte: the general rules take it.
  if (wp_ & 1) return;
  if (model == kTms9980A) {
    const uint32_t first = wp_ & 0x3FFFu;
    if (first + 30 > 0x3FFE) return;  // wraps on the 14-bit bus
    ws_base = static_cast<uint16_t>(first);
    ws_wait = ws_byte_wait = 0;
    ws_mixed = 0;
    return;
  }
  const uint32_t first = wp_, last = first + 31;
  // The registers must fit wholly in the on-chip RAM: WP 0xF0DC ends at 0xF0FB and is plain, while
  // 0xF0DE ends at 0xF0FD and stays mixed.
  if (first >= 0xF000 && last < 0xF0FC) {
    ws_wait = ws_byte_wait = 0;
  } else if (last < 0xF000 || (first >= 0xF0FC && last < 0xFFFA)) {
    ws_wait = word_wait;
    ws_byte_wait = byte_wait;
  } else {
    return;  // across an area boundary, over the decrementer or wrapping
  }
  ws_base = wp_;
  ws_mixed = 0;
}

void tms99xx::raise_decrementer() {
  int_latches |= 0x08;
  flag |= 0x08;
  recompute_interrupts();
}

void tms99xx::advance_timer(int32_t cycles) {
  timer_count -= cycles;
  if (timer_count > 0) return;
  // A step longer than the period passes more than one expiry; the count stays in range.
  const int32_t period = dec_interval * 34;
  if (period == 0) {
    timer_count = 0;
    return;
  }
  // Brings the count back to between 1 and the period. With a period of 340, a count of 20 and a
  // step of 400 cycles, -380 gains 2 * 340 and becomes 300; the expiries passed raise one
  // interrupt.
  timer_count += period * (-timer_count / period + 1);
  raise_decrementer();
}

void tms99xx::internal_cru_write(uint32_t address, int bit) {
  if (address == 0xFED) {
    mid = bit;
    return;
  }
  const int n = static_cast<int>(address - 0xF70);
  // The pending bits for INT1, the decrementer and INT4 can be read here but not written.
  if (n >= 2 && n <= 4) return;
  flag = static_cast<uint16_t>((flag & ~(1u << n)) | (static_cast<unsigned>(bit) << n));
  if (n < 2) {
    // Bits 0 and 1 choose the mode and the enable, so the count restarts, and the INT4 line may
    // gain or lose its say as a request.
    decrementer_reload();
    recompute_interrupts();
  }
}

int tms99xx::internal_cru_read(uint32_t address) const {
  if (address == 0xFED) return mid ? 1 : 0;
  return (flag >> (address - 0xF70)) & 1;
}

void tms99xx::change_irq_line(int line, int state) {
  if (model == kTms9980A) {
    const Lines9980 next = lines_9980(line, state);
    load_request = next.request;
    int_lines = next.lines;
    int_level = next.level;
    if (next.reset) reset(nullptr, model);
    recompute_interrupts();
    return;
  }
  if (line == kNmiLine) {
    load_request = state != 0;
    recompute_interrupts();
    return;
  }
  const int bit = line == 0 ? 1 : 4;
  if (state == 0) {
    // The latch stays set, so a pulse that has already ended still requests its interrupt.
    int_lines &= ~(1 << bit);
  } else if (bit == 1 || !(flag & 1)) {
    int_lines |= 1 << bit;
    int_latches |= 1 << bit;
    flag |= 1 << (bit == 1 ? 2 : 4);
  } else {
    // INT4 counts events.
    int_lines |= 1 << bit;
    // set_irq_line drops a line that already holds its state, so a held INT4 counts once, not at
    // every step.
    if (dec_enabled && --event_count == 0) {
      raise_decrementer();
      event_count = static_cast<uint16_t>(dec_interval * 32);
    }
  }
  recompute_interrupts();
}

uint16_t tms99xx::get_register(int index, Peek99xx peek) const {
  switch (index) {
    case 1:
      return pc;
    case 2:
      return wp_;
    case 3:
      return status();
    case 4:
      return ir;
    default:
      break;
  }
  if (index < 5 || index > 20) return 0;
  // Index 7 is R2: with WP at 0x8300 it lies at 0x8304.
  uint16_t a = static_cast<uint16_t>(wp_ + 2 * (index - 5)) & 0xFFFE;
  if (model == kTms9980A)
    a &= 0x3FFF;
  else if (a == 0xFFFA)
    return decrementer_value();
  return static_cast<uint16_t>(peek(a) << 8 | peek(a + 1u));
}

void tms99xx::set_register(int index, uint16_t value, Poke99xx poke) {
  switch (index) {
    case 1:
      pc = value;
      return;
    case 2:
      set_wp(value);
      return;
    case 3:
      // OP lives in last_byte between steps; keep the edit.
      set_status(value);
      last_byte = value & kStOp ? 1 : 0;
      // The edit may have changed the interrupt mask.
      recompute_interrupts();
      return;
    case 4:
      ir = value;
      return;
    default:
      break;
  }
  if (index < 5 || index > 20) return;
  uint16_t a = static_cast<uint16_t>(wp_ + 2 * (index - 5)) & 0xFFFE;
  if (model == kTms9980A) {
    a &= 0x3FFF;
  } else if (a == 0xFFFA) {
    decrementer_write(value);
    return;
  }
  poke(a, static_cast<uint8_t>(value >> 8));
  poke(a + 1u, static_cast<uint8_t>(value));
}

// The field order and widths are the record format: load_state reads them back in the same order,
// and they add up to kStateSize. The workspace plan is left out because it can be derived.
void tms99xx::save_state(SnapshotWriter& out) const {
  out.i32(model);
  out.i32(budget);
  out.u8(last_byte);
  out.i32(inhibit);
  out.u16(wp_);
  out.u16(pc);
  out.u16(status());
  out.u16(ir);
  out.i32(int_pending);
  out.i32(load_request);
  out.i32(int_level);
  out.i32(int_lines);
  out.i32(int_latches);
  out.i32(idle);
  out.i32(dec_enabled);
  out.u16(dec_interval);
  out.i32(timer_count);
  out.u16(event_count);
  out.u16(flag);
  out.i32(mid);
  out.i32(byte_wait);
  out.i32(word_wait);
}

void tms99xx::load_state(SnapshotReader& in) {
  // Everything is read into locals before the checks, so a refused record leaves the core as it
  // was.
  const int32_t m = in.i32();
  const int32_t b = in.i32();
  const uint8_t lb = in.u8();
  const int32_t inh = in.i32();
  const uint16_t w = in.u16(), p = in.u16(), s = in.u16(), i = in.u16();
  const int32_t pending = in.i32(), load = in.i32(), level = in.i32(), lines = in.i32(),
                latches = in.i32(), idl = in.i32(), enabled = in.i32();
  const uint16_t interval = in.u16();
  const int32_t timer = in.i32();
  const uint16_t events = in.u16(), f = in.u16();
  const int32_t md = in.i32(), bw = in.i32(), ww = in.i32();
  // Values no running core can hold would make later steps misbehave; refuse them whole.
  const bool waits_ok = (bw == 4 && ww == 12) || (bw == 0 && ww == 4);
  if ((m != kTms9980A && m != kTms9995) || level < 0 || level > kNoLevel || !waits_ok ||
      timer < 0 || timer > interval * 34)
    throw SnapshotError("tms99xx snapshot record holds values out of range");
  model = m;
  budget = b;
  last_byte = lb;
  // Held in fewer bits than the record gives them; only whether each is set matters.
  inhibit = inh != 0;
  wp_ = w;
  pc = p;
  set_status(s);
  ir = i;
  int_pending = pending != 0;
  load_request = load;
  int_level = level;
  int_lines = lines;
  int_latches = latches;
  idle = idl != 0;
  dec_enabled = enabled;
  dec_interval = interval;
  timer_count = timer;
  event_count = events;
  flag = f;
  mid = md;
  byte_wait = bw;
  word_wait = ww;
  // Comes last because the plan depends on the model, WP and both wait values restored above.
  refresh_workspace();
}
