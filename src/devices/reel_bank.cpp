/*
 * Turns three kinds of drive into reel positions: coil patterns through set_phase() and
 * step_reel(), step/direction bits through step_ace1(), and serial commands whose moves
 * run_motors() later makes one step at a time. Each route keeps position inside the reel with
 * wrap(), derives shown_position from it and raises the reel's changed flag. The first two also
 * refresh optic_bits. The serial route needs a period, an enabled reel and pending steps, all set
 * by command(). Call setup_reel() after reset(), which drops the optic inversion.
 */
#include "devices/reel_bank.h"

#include <algorithm>
#include <limits>

namespace {

// Half-steps by position modulo 8 (rows) and coil pattern (columns). The patterns
// 1, 5, 4, 6, 2, 10, 8, 9 are the phases 0-7; every other pattern holds the reel.
constexpr int8_t kStepTable[8][16] = {
    {0, 0, 4, 0, 2, 1, 3, 0, -2, -1, -3, 0, 0, 0, 0, 0},
    {0, -1, 3, 0, 1, 0, 2, 0, -3, -2, 4, 0, 0, 0, 0, 0},
    {0, -2, 2, 0, 0, -1, 1, 0, 4, -3, 3, 0, 0, 0, 0, 0},
    {0, -3, 1, 0, -1, -2, 0, 0, 3, 4, 2, 0, 0, 0, 0, 0},
    {0, 4, 0, 0, -2, -3, -1, 0, 2, 3, 1, 0, 0, 0, 0, 0},
    {0, 3, -1, 0, -3, -4, -2, 0, 1, 2, 0, 0, 0, 0, 0, 0},
    {0, 2, -2, 0, 4, 3, -3, 0, 0, 1, -1, 0, 0, 0, 0, 0},
    {0, 1, -3, 0, 3, 2, -4, 0, -1, 0, -2, 0, 0, 0, 0, 0},
};

// Bits 0 and 3 exchanged; an all-on nibble is no phase at all.
constexpr uint8_t kReversed[16] = {0, 8, 2, 10, 4, 12, 6, 14, 1, 9, 3, 11, 5, 13, 7, 0};

// Optic window (start, end) by opto type.
constexpr int32_t kWindows[4][2] = {{6, 8}, {4, 6}, {1, 4}, {0, 4}};

// v modulo total in 0 to total - 1; total is always positive here.
int32_t wrap(int64_t v, int32_t total) {
  // C++ gives % the sign of the dividend, so -1 % 96 is -1 and needs the total added to become 95.
  int64_t r = v % total;
  return static_cast<int32_t>(r < 0 ? r + total : r);
}

uint8_t nibble(std::string_view text, std::size_t i) {
  // Characters past the end count as 0, so a short command still parses.
  return i < text.size() ? static_cast<uint8_t>(text[i]) & 0x0F : 0;
}

}  // namespace

reel_bank::reel_bank() {
  for (Reel& r : reels) {
    r.total_steps = kDefaultSteps;
    r.layout_offset = r.layout_flag = r.layout_stops = 0;
    r.optic_inverted = 0;
  }
  reset();
}

void reel_bank::reset() {
  for (int i = 0; i < kReels; ++i) {
    Reel& r = reels[i];
    r.position = 0;
    r.optic_inverted = 0;
    r.pending = 0;
    r.motor_enabled = 0;
    r.last_phase = 0;
    changed[i] = 0;
  }
  motor_accumulator = 0;
  motor_period = 0;
  optic_bits = 0;
}

void reel_bank::setup_reel(int reel, const Setup& s) {
  if (reel < 0 || reel >= kReels) {
    log.printf(log_category::kReel, "Reel %d out of range: set-up ignored", reel);
    return;
  }
  Reel& r = reels[reel];
  r.layout_offset = s.layout_offset;
  r.layout_flag = s.layout_flag;
  r.layout_stops = s.layout_stops;
  if (s.total_steps > 0) {
    r.total_steps = s.total_steps;
    // The positions must fit the new size before anything else uses them: 90 on a reel cut to 48
    // steps becomes 42.
    r.position = wrap(r.position, r.total_steps);
    r.shown_position = wrap(r.shown_position, r.total_steps);
  } else {
    log.printf(log_category::kReel, "Reel %d: total steps %d ignored", reel, s.total_steps);
  }
  r.optic_inverted = s.optic_inverted ? 1 : 0;
  r.offset = s.display_offset;
  if (s.opto_type >= 0 && s.opto_type < 4) {
    r.window_start = kWindows[s.opto_type][0];
    r.window_end = kWindows[s.opto_type][1];
  } else {
    log.printf(log_category::kReel, "Reel %d: opto type %d ignored", reel, s.opto_type);
  }
}

void reel_bank::clear_phases() {
  for (Reel& r : reels) r.last_phase = 0;
}

void reel_bank::set_phase(uint8_t pattern, int reel) {
  if (reel < 0 || reel >= kReels) return;
  pattern &= 0x0F;
  if (pattern == reels[reel].last_phase) return;
  step_reel(pattern, reel);
  reels[reel].last_phase = pattern;
}

void reel_bank::write_reels0123(uint16_t w) {
  for (int i = 0; i < 4; ++i) set_phase((w >> (4 * i)) & 0x0F, i);
}

void reel_bank::write_reels0123_reversed(uint16_t w) {
  // The table swaps each nibble's outer bits, so 12 (1100) becomes 5 (0101) and the swapped wiring
  // can share kStepTable.
  for (int i = 0; i < 4; ++i) set_phase(kReversed[(w >> (4 * i)) & 0x0F], i);
}

void reel_bank::update_optic(int reel) {
  const Reel& r = reels[reel];
  bool active = r.window_start < r.position && r.position < r.window_end;
  if (r.optic_inverted) active = !active;
  uint8_t bit = static_cast<uint8_t>(1u << reel);
  optic_bits = active ? (optic_bits | bit) : (optic_bits & ~bit);
}

void reel_bank::step_reel(uint8_t pattern, int reel) {
  if (reel < 0 || reel >= kReels) return;
  Reel& r = reels[reel];
  int step = kStepTable[r.position & 7][pattern & 0x0F];
  // At position 0, pattern 8 gives -2: position wraps to 94 on a 96-step reel and, with offset 0,
  // shown_position becomes 2, since it runs the other way.
  int32_t next = wrap(int64_t{r.position} + step, r.total_steps);
  if (next != r.position) changed[reel] = 1;
  r.position = next;
  r.shown_position = wrap(int64_t{r.offset} - r.position, r.total_steps);
  update_optic(reel);
}

void reel_bank::step_ace1(uint8_t b) {
  for (int n = 0; n < 4; ++n) {
    Reel& r = reels[n];
    // Bits 0-3 select the reels and bits 4-7 give their direction: 0x11 steps reel 0 forward, 0x01
    // steps it back, from 0 to 119.
    if (b & (1u << n)) {
      int step = (b & (0x10u << n)) ? 1 : -1;
      r.position = wrap(int64_t{r.position} + step, kAce1Steps);
      r.shown_position = wrap(int64_t{r.position} - r.offset, kAce1Steps);
      changed[n] = 1;
    }
    uint8_t bit = static_cast<uint8_t>(1u << n);
    // This optic is active at 119, 0 and 1 and ignores the reel's own window and inversion; it is
    // refreshed for unselected reels too.
    bool optic = r.position > 118 || r.position < 2;
    optic_bits = optic ? (optic_bits | bit) : (optic_bits & ~bit);
  }
}

void reel_bank::set_reply(std::string_view text) {
  std::size_t n = std::min(text.size(), reply.size() - 1);
  std::copy_n(text.begin(), n, reply.begin());
  reply[n] = 0;
  reply_length = static_cast<uint8_t>(n);
}

// Builds the reply in a local buffer, then copies it to the member, because the returned view must
// outlive the call. Empty text or an unknown last character gives an empty reply.
std::string_view reel_bank::command(std::string_view text) {
  char out[kReplySize] = {};
  std::size_t len = 0;
  char last = text.empty() ? 0 : text.back();
  switch (last) {
    case 'b':
      for (std::size_t n = 0; n < 4; ++n) {
        // Each reel has four characters: top digit, direction, low digit, middle digit. Nibbles 0,
        // 8, 5, 2 give 2 * 16 + 5 = 37, and bit 3 of the 8 makes it -37.
        std::size_t at = 1 + 4 * n;
        int32_t steps = nibble(text, at) * 256 + nibble(text, at + 3) * 16 + nibble(text, at + 2);
        bool back = at + 1 < text.size() && (text[at + 1] & 0x08);
        reels[n].pending = back ? -steps : steps;
      }
      // The first step of a new move then waits a full period.
      motor_accumulator = 0;
      out[len++] = 'v';
      break;
    case 'f':
      // A reel runs only on the digit pair 1, 0; any other pair disables it but keeps its pending
      // steps.
      for (std::size_t n = 0; n < 4; ++n)
        reels[n].motor_enabled = nibble(text, 1 + 2 * n) == 1 && nibble(text, 2 + 2 * n) == 0;
      out[len++] = 'v';
      break;
    case 'g': {
      uint8_t busy = 0x50;
      for (int n = 0; n < 4; ++n)
        if (reels[n].pending != 0) busy |= static_cast<uint8_t>(1u << n);
      out[len++] = 'A';
      out[len++] = static_cast<char>(busy);
      out[len++] = 'P';
      break;
    }
    case 'h':
      out[len++] = 'D';
      for (int n = 0; n < 4; ++n) {
        int32_t p = reels[n].position;
        // Low nibble first: position 95 (0x5F) goes out as 0x5F, 0x55.
        out[len++] = static_cast<char>(0x50 | (p & 0x0F));
        out[len++] = static_cast<char>(0x50 | ((p >> 4) & 0xFF));
      }
      break;
    case 'i':
      out[len++] = 'A';
      out[len++] = 'W';
      out[len++] = 'P';
      break;
    case 'j': {
      // The low digit comes first: nibbles 6, 8 read as 0x86. A code not listed, or none, selects
      // 60000.
      int code = nibble(text, 2) * 16 + nibble(text, 1);
      switch (code) {
        case 0x86:
          motor_period = 36000;
          break;
        case 0x87:
          motor_period = 52000;
          break;
        case 0x89:
          motor_period = 72000;
          break;
        case 0x8A:
          motor_period = 84000;
          break;
        case 0x8B:
          motor_period = 150000;
          break;
        default:
          motor_period = 60000;
          break;
      }
      out[len++] = 'v';
      break;
    }
    default:
      break;
  }
  set_reply(std::string_view(out, len));
  return std::string_view(reply.data(), reply_length);
}

bool reel_bank::run_motors(int32_t cycles) {
  if (motor_period <= 0) return false;
  // Summed in 64 bits so that a long run of cycles cannot overflow. One call makes at most one
  // step and carries the rest over: with period 36000, 30000 + 10000 steps once and leaves 4000.
  int64_t acc = int64_t{motor_accumulator} + std::max<int32_t>(cycles, 0);
  bool stepped = acc >= motor_period;
  if (stepped) acc -= motor_period;
  motor_accumulator =
      static_cast<int32_t>(std::min<int64_t>(acc, std::numeric_limits<int32_t>::max()));
  if (!stepped) return false;
  advance_motors();
  // The flags stay up until the display clears them, so true may also come from an earlier move.
  return changed[0] || changed[1] || changed[2] || changed[3];
}

void reel_bank::advance_motors() {
  for (int i = 0; i < kReels; ++i) {
    Reel& r = reels[i];
    if (r.pending == 0 || !r.motor_enabled) continue;
    int dir = r.pending > 0 ? 1 : -1;
    r.pending -= dir;
    r.position = wrap(int64_t{r.position} + dir, r.total_steps);
    r.shown_position = wrap(int64_t{r.position} + r.offset, r.total_steps);
    changed[i] = 1;
  }
}

void reel_bank::save_state(SnapshotWriter& out) const {
  // Ten 32-bit fields and four bytes make the 44 of kRecordBytes. load_state() reads them in this
  // order; motor_period, motor_accumulator and optic_bits are not in the record.
  for (const Reel& r : reels) {
    out.i32(r.layout_offset);
    out.i32(r.layout_flag);
    out.i32(r.layout_stops);
    out.i32(r.total_steps);
    out.i32(r.position);
    out.i32(r.shown_position);
    out.i32(r.window_start);
    out.i32(r.window_end);
    out.i32(r.pending);
    out.i32(r.offset);
    out.u8(r.optic_inverted);
    out.u8(r.motor_enabled);
    out.u8(r.last_phase);
    out.u8(0);
  }
}

void reel_bank::load_state(SnapshotReader& in) {
  for (int i = 0; i < kReels; ++i) {
    Reel& r = reels[i];
    r.layout_offset = in.i32();
    r.layout_flag = in.i32();
    r.layout_stops = in.i32();
    // The size comes first because both positions are wrapped to it; a bad one keeps the current
    // size.
    int32_t total = in.i32();
    if (total > 0)
      r.total_steps = total;
    else
      log.printf(log_category::kReel, "Reel %d: loaded total steps %d ignored", i, total);
    r.position = wrap(in.i32(), r.total_steps);
    r.shown_position = wrap(in.i32(), r.total_steps);
    r.window_start = in.i32();
    r.window_end = in.i32();
    r.pending = in.i32();
    r.offset = in.i32();
    r.optic_inverted = in.u8();
    r.motor_enabled = in.u8();
    r.last_phase = in.u8() & 0x0F;
    in.skip(1);
    changed[i] = 1;
  }
}
