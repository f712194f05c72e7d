// 68681-type dual UART with counter/timer, mapped by the MPU5, IMPACT, SCORPION4 and M1A
// boards. The board clocks it after each instruction, raises an interrupt while ISR & IMR is
// non-zero and feeds received bytes into channel B.
#pragma once

#include <cstdint>

#include "platform/diag_sink.h"
#include "platform/snapshot.h"

class mc68681 {
 public:
  static constexpr int kRecordBytes = 55;
  static constexpr uint8_t kTxTime = 100;  // clock calls from taking a byte to idle

  // ISR bits
  static constexpr uint8_t kTxRdyA = 0x01, kRxRdyA = 0x02, kBreakA = 0x04, kCounterReady = 0x08,
                           kTxRdyB = 0x10, kRxRdyB = 0x20, kBreakB = 0x40, kInputChange = 0x80;

  mc68681() { reset(); }

  void reset();
  void write_register(int reg, uint8_t value);
  uint8_t read_register(int reg);
  void clock(int32_t cycles);
  // A byte arrives on channel B.
  void set_input_port(uint8_t byte) {
    RBB = byte;
    ISR |= kRxRdyB;
  }
  bool interrupt_request() const { return (ISR & IMR) != 0; }

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  uint8_t MR1A = 0, MR1B = 0, SRA = 0, SRB = 0, MR2A = 0, MR2B = 0, IPCR = 0, OPCR = 0;
  uint8_t CSRA = 0, CSRB = 0, CRA = 0, CRB = 0, ACR = 0, OPR = 0, CTUR = 0, CTLR = 0;
  int32_t prescale_count = 0;    // cycles towards the next tick of the divide-by-16 clock
  int32_t last_cycle_count = 0;  // kept for the record
  uint8_t rx_enabled_a = 0, rx_enabled_b = 0, tx_enabled_a = 0, tx_enabled_b = 0;
  uint8_t ISR = 0, IMR = 0, IVR = 0, IP = 0;
  uint8_t output_pins = 0;  // NOT OPR
  uint8_t TBA = 0, TBB = 0, RBA = 0, RBB = 0;
  uint8_t output_changed = 0;  // OPR bits changed by the last register write
  uint16_t counter = 0;
  uint8_t tx_idle_a = 0, tx_idle_b = 0;  // a transmitter went idle; the board clears them
  uint8_t mr_pointer_a = 0, mr_pointer_b = 0;
  uint8_t counter_running = 0;
  uint8_t tx_timer_a = 0, tx_timer_b = 0;

  DiagSink log;

 private:
  struct Channel {
    uint8_t& MR1;
    uint8_t& MR2;
    uint8_t& SR;
    uint8_t& CR;
    uint8_t& TB;
    uint8_t& RB;
    uint8_t& mr_pointer;
    uint8_t& rx_enabled;
    uint8_t& tx_enabled;
    uint8_t& tx_timer;
    uint8_t& tx_idle;
    uint8_t tx_rdy, rx_rdy, brk;  // this channel's ISR bits
  };
  Channel channel_a() {
    return {MR1A,         MR2A,         SRA,        CRA,       TBA,     RBA,     mr_pointer_a,
            rx_enabled_a, tx_enabled_a, tx_timer_a, tx_idle_a, kTxRdyA, kRxRdyA, kBreakA};
  }
  Channel channel_b() {
    return {MR1B,         MR2B,         SRB,        CRB,       TBB,     RBB,     mr_pointer_b,
            rx_enabled_b, tx_enabled_b, tx_timer_b, tx_idle_b, kTxRdyB, kRxRdyB, kBreakB};
  }
  void write_command(Channel c, uint8_t value);
  void write_transmit(Channel c, uint8_t value);
  uint8_t read_mode(Channel c);
  uint8_t read_receive(Channel c);
  void clock_transmitter(Channel c);
  void set_output(uint8_t opr);
  uint16_t preset() const { return static_cast<uint16_t>(CTUR << 8 | CTLR); }
};
