// tms99xx: Texas Instruments TMS9980A / TMS9995 interpreter, one instruction per step; the
// MPS2 (TMS9995) and SYSTEM80 (TMS9980A) board classes derive from it and supply the memory
// and CRU buses.
//
// How a board uses it:
//
//   #include "cpu/tms99xx/tms99xx_impl.h"   // in the board's .cpp
//
//   class MPS2 final : public tms99xx {
//    public:
//     uint8_t read(std::size_t address) override { ... }
//     void write(std::size_t address, uint8_t value) override { ... }
//     uint8_t cru_read(uint32_t address) override { ... }
//     void cru_write(uint32_t address, uint8_t value) override { ... }
//     int32_t execute() override {
//       int32_t c = step_cpu(*this);   // instruction code bound to MPS2's own buses
//       ...board step...
//       return c;
//     }
//   };
//
// Because the board is final, step_cpu(*this) calls its read and write directly and inline;
// tms99xx::execute() and the other plain members run the same code through the virtual slots
// (the sanitizer builds step every board that way: cpu/shared_step.h).
// The debugger reads the register fields in place and the workspace through get_register,
// which takes the board's side-effect-free peek.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/function_ref.h"
#include "platform/snapshot.h"

// The raw byte at an address, without device side effects or cycles.
using Peek99xx = FunctionRef<uint8_t(uint32_t)>;
using Poke99xx = FunctionRef<void(uint32_t, uint8_t)>;

class tms99xx {
 public:
  static constexpr int32_t kTms9980A = 0, kTms9995 = 1;
  // Status register bits.
  static constexpr uint16_t kStLgt = 0x8000, kStAgt = 0x4000, kStEq = 0x2000, kStC = 0x1000,
                            kStOv = 0x0800, kStOp = 0x0400, kStX = 0x0200,
                            kStOverflowEnable = 0x0020, kStMask = 0x000F;
  static constexpr int32_t kNoLevel = 16;
  static constexpr int32_t kStepBudget = 200;
  // TMS9995 set_irq_line line of the NMI (LOAD) input; 0 is INT1, any other INT4.
  static constexpr int kNmiLine = 127;
  // Size of the CPU's snapshot record.
  static constexpr int kStateSize = 71;

  tms99xx() = default;
  virtual ~tms99xx() = default;

  // One instruction (or one idle step) through the virtual buses; returns its cycles.
  virtual int32_t execute();
  // The address is below 0x10000. It comes at the host's register width: the core then never
  // narrows it, and the second byte of a word costs the board no extension of its index.
  virtual uint8_t read(std::size_t address) = 0;
  virtual void write(std::size_t address, uint8_t value) = 0;
  // Bit 0 is the bit. TMS9995 external instructions arrive at addresses above the CRU space.
  virtual uint8_t cru_read(uint32_t address) = 0;
  virtual void cru_write(uint32_t address, uint8_t value) = 0;

  // The step start reads model, idle, inhibit and ws_mixed in one load, the end of a TMS9995
  // instruction ST, int_pending and timer_count in another (step_gate, end_gate): each group
  // fills eight bytes in this order. model is set by reset and load_state, which also work out
  // the workspace's plan for it.
  int32_t model = kTms9980A;
  uint8_t idle = 0;
  uint8_t inhibit = 0;

 private:
  // Not 0 while the sixteen registers of the workspace do not lie in one plain memory area
  // (see refresh_workspace).
  uint16_t ws_mixed = 1;

 public:
  int32_t budget = 0;
  uint16_t pc = 0, ir = 0;
  uint8_t last_byte = 0;  // OP is this byte's odd parity

 private:
  alignas(8) uint16_t st = 0;

 public:
  int16_t int_pending = 0;
  int32_t timer_count = 0;  // cycles to the next decrementer interrupt in timer mode
  int32_t load_request = 0;
  int32_t int_level = kNoLevel;
  int32_t int_lines = 0;    // TMS9980A: 1 while a level is presented; TMS9995: bits 1 and 4
  int32_t int_latches = 0;  // TMS9995: bit 1 INT1, bit 3 decrementer, bit 4 INT4
  int32_t dec_enabled = 0;
  uint16_t dec_interval = 0;
  uint16_t event_count = 0;
  // Bit 0 event mode, 1 decrementer enable, 2 INT1, 3 decrementer, 4 INT4 pending, 5-15 free.
  uint16_t flag = 0;
  int32_t mid = 0;
  int32_t byte_wait = 4, word_wait = 12;

  // options: null, or one value that selects the TMS9995's wait states (0: none).
  void reset(const int32_t* options, int32_t model_number) { reset(*this, options, model_number); }
  // TMS9980A: whether the inputs present `level` alone (kNoLevel: none), as clearing them and
  // presenting it would leave them.
  bool presents_only(int32_t level) const {
    return model == kTms9980A && load_request == 0 && int_lines == (level != kNoLevel) &&
           int_level == level && int_pending == ((st & kStMask) >= level);
  }
  // Boards present their lines at every step; one that already holds its state costs no call.
  void set_irq_line(int line, int state) {
    if (!irq_line_settled(line, state)) change_irq_line(line, state);
  }

  // The bus and CRU rules of the current model, with their cycle charges.
  uint16_t read_word(uint16_t address);
  void write_word(uint16_t address, uint16_t value);
  uint8_t read_byte(uint16_t address);
  void write_byte(uint16_t address, uint8_t value);
  void cru_write_field(uint32_t address, int count, uint16_t value);
  uint16_t cru_read_field(uint32_t address, int count);
  void context_switch(uint16_t vector);
  void external_instruction(int code);

  // Through a board's own buses (definitions in tms99xx_impl.h).
  template <class Bus>
  int32_t step_cpu(Bus& bus);
  template <class Bus>
  void reset(Bus& bus, const int32_t* options, int32_t model_number);

  // Debugger: 1 PC, 2 WP, 3 ST, 4 IR, 5-20 R0-R15 in the workspace; no bus cycles, no device.
  uint16_t get_register(int index, Peek99xx peek) const;
  void set_register(int index, uint16_t value, Poke99xx poke);

  uint16_t wp() const { return wp_; }
  void set_wp(uint16_t value) {
    wp_ = value;
    refresh_workspace();
  }

  // ST with its status bits brought up to date.
  uint16_t status() const {
    return static_cast<uint16_t>((st & ~(kLazyBits | kStOp)) | lae_bits() | cov_bits() |
                                 (parity(last_byte) ? kStOp : 0));
  }
  // ST as it stands, the OP bit included (last_byte keeps the OP byte apart).
  void set_status(uint16_t value) {
    st = value;
    lae_from = lae_code(value);
    cov_from = cov_code(value);
  }
  // What a read of 0xFFFA gives (TMS9995).
  uint16_t decrementer_value() const {
    if (flag & 1) return event_count;
    return dec_enabled ? static_cast<uint16_t>(timer_count / 4) : 0;
  }

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

 private:
  template <class Bus, bool k9995, bool kPlainWs = false>
  struct Exec;
  template <class Bus, class F>
  decltype(auto) with_exec(Bus& bus, F&& f);
  // An idle step's cycles, or -1 once inhibit is cleared for an instruction step.
  template <class Bus>
  int32_t idle_or_uninhibit(Bus& bus);

  // Most instructions set L>, A> and EQ, many C and OV as well, and few read them: an
  // instruction leaves what it found, and status() works the bits out. lae_from is the result
  // (a byte sign-extended to 16 bits) or, above it, L>, A> and EQ as given; cov_from the carries
  // into each bit of a sum, the carry out at bit 16 (a byte's shifted up to it). The bits of ST
  // itself in their places are not read.
  static constexpr uint16_t kLazyBits = kStLgt | kStAgt | kStEq | kStC | kStOv;
  static constexpr uint32_t kLaeGiven = 0x10000;
  static constexpr std::size_t kLaeCodes = kLaeGiven + 8;
  // L>, A> and EQ of each code, shifted down a byte.
  static const std::array<uint8_t, kLaeCodes> kLaeOfCode;
  static constexpr std::array<uint8_t, kLaeCodes> lae_of_codes();
  static uint32_t lae_code(uint16_t bits) { return kLaeGiven | (bits >> 13 & 7); }
  // C at bit 16, and the carry into the top bit at bit 15: OV where the two differ.
  static int32_t cov_code(uint16_t bits) {
    const uint32_t c = bits >> 12 & 1, ov = bits >> 11 & 1;
    return static_cast<int32_t>(c << 16 | (c ^ ov) << 15);
  }
  uint32_t lae_from = lae_code(0);
  int32_t cov_from = 0;
  uint16_t lae_bits() const { return static_cast<uint16_t>(kLaeOfCode[lae_from] << 8); }
  uint16_t cov_bits() const {
    const auto in = static_cast<uint32_t>(cov_from);
    return static_cast<uint16_t>(((in ^ (in >> 1)) >> 4) & (kStC | kStOv));
  }

  static bool parity(uint8_t v) { return __builtin_parity(v) != 0; }
  // Spelt as shifts and ors of the fields side by side, so that GCC reads each in one load.
  // 1: a TMS9995 instruction step, 0: a TMS9980A one, each with a plain workspace; anything
  // else has idle or inhibit set or a mixed workspace.
  uint64_t step_gate() const {
    return uint64_t{ws_mixed} << 48 | uint64_t{inhibit} << 40 | uint64_t{idle} << 32 |
           static_cast<uint32_t>(model);
  }
  // A workspace is plain when its registers are sixteen words in one area of the model's bus:
  // ws_base is then the first one's address and ws_wait and ws_byte_wait the TMS9995's wait
  // cycles there, so that a register access needs no area test.
  void refresh_workspace();
  uint16_t wp_ = 0;
  uint16_t ws_base = 0;
  int32_t ws_wait = 0, ws_byte_wait = 0;
  // Not 0 while a TMS9995 step end has work: overflow interrupts enabled, an interrupt
  // pending or the timer running.
  bool end_gate() const {
    const uint64_t all = uint64_t{static_cast<uint32_t>(timer_count)} << 32 |
                         uint32_t{static_cast<uint16_t>(int_pending)} << 16 | st;
    return (all & ~uint64_t{0xFFFF ^ kStOverflowEnable}) != 0;
  }
  void sync_op() { set_status(status()); }
  void set_mask(int mask) { st = static_cast<uint16_t>((st & ~kStMask) | (mask & kStMask)); }
  void recompute_interrupts();
  // The TMS9980A's interrupt fields once line `line` is at `state` (its code's reset aside).
  struct Lines9980 {
    bool reset;
    int32_t request, lines, level;
  };
  Lines9980 lines_9980(int line, int state) const {
    const int code = line & 7;
    Lines9980 next{false, load_request, int_lines, int_level};
    if (state == 0 || code <= 1) {
      next = {state != 0, 0, 0, kNoLevel};
    } else if (code == 2) {
      next.request = 1;
    } else if (code == 7) {
      next.lines = 0;
      next.level = kNoLevel;
    } else {
      next.lines = 1;
      next.level = code - 2;
    }
    return next;
  }
  // Whether change_irq_line(line, state) would leave every interrupt field as it is.
  bool irq_line_settled(int line, int state) const {
    if (model != kTms9980A) {
      if (line == kNmiLine) return false;
      const int bit = line == 0 ? 1 : 4;
      return ((int_lines >> bit & 1) != 0) == (state != 0);
    }
    const Lines9980 next = lines_9980(line, state);
    if (next.reset) return false;
    const int32_t pending = next.request || (st & kStMask) >= next.level;
    return next.request == load_request && next.lines == int_lines && next.level == int_level &&
           pending == int_pending;
  }
  void change_irq_line(int line, int state);
  void raise_decrementer();
  void decrementer_reload() {
    timer_count = 0;
    dec_enabled = (flag & 2) && dec_interval != 0;
    if (!dec_enabled) return;
    if (flag & 1)
      event_count = dec_interval;
    else
      timer_count = dec_interval * 34;
  }
  void decrementer_write(uint16_t interval) {
    dec_interval = interval;
    decrementer_reload();
  }
  void advance_timer(int32_t cycles);
  void internal_cru_write(uint32_t address, int bit);
  int internal_cru_read(uint32_t address) const;
};
