/*
 * Models a two-channel serial controller with a counter, an output port and an interrupt status,
 * driven by register accesses and clock(). A transmit write outside loopback drops the channel's
 * ready bits; clock() later takes the byte, raises ready again and eventually reports the
 * transmitter idle. Reads are not passive: several clear interrupt bits, step the mode pointer or
 * reload the counter. Both channels share one set of helpers through Channel, a bundle of
 * references, so changes made through the by-value copy reach the device's own fields.
 */
#include "devices/mc68681.h"

void mc68681::reset() {
  IVR = 0x0F;
  counter = 0;
  mr_pointer_a = mr_pointer_b = 0;
  counter_running = 0;
  IMR = ISR = OPR = 0;
  MR1A = MR1B = MR2A = MR2B = 0;
  CSRA = CSRB = SRA = SRB = 0;
  IP = 0x20;
  prescale_count = 0;
  last_cycle_count = 0;
  output_pins = 0;
  tx_timer_a = tx_timer_b = 0;
  tx_idle_a = tx_idle_b = 0;
}

// Enable bits are applied in order, so a command with both enable and disable set ends disabled;
// bits 4 to 6 then select one further action.
void mc68681::write_command(Channel c, uint8_t value) {
  c.CR = value;
  if (value & 0x01) c.rx_enabled = 1;
  if (value & 0x02) c.rx_enabled = 0;
  auto disable_tx = [&] {
    c.tx_enabled = 0;
    ISR &= static_cast<uint8_t>(~c.tx_rdy);
    c.SR &= static_cast<uint8_t>(~0x0C);
  };
  if (value & 0x04) {
    c.tx_enabled = 1;
    ISR |= c.tx_rdy;
    c.SR |= 0x0C;
  }
  if (value & 0x08) disable_tx();
  switch ((value >> 4) & 7) {
    case 1:
      c.mr_pointer = 0;
      break;
    case 2:
      c.rx_enabled = 0;
      break;
    case 3:
      disable_tx();
      break;
    case 4:
      c.SR &= 0x0F;
      break;
    case 5:
      ISR &= static_cast<uint8_t>(~c.brk);
      break;
    default:
      break;
  }
}

void mc68681::write_transmit(Channel c, uint8_t value) {
  c.TB = value;
  if (c.MR2 & 0x80) {
    // Loopback modes: the byte comes straight back to the receiver.
    c.RB = value;
    // The transmitter's ready bits stay as they were, so loopback needs no clock() call to finish.
    c.SR |= 0x03;
    ISR |= c.rx_rdy;
  } else {
    c.SR &= static_cast<uint8_t>(~0x0C);
    ISR &= static_cast<uint8_t>(~c.tx_rdy);
  }
}

void mc68681::set_output(uint8_t opr) {
  output_changed = OPR ^ opr;
  OPR = opr;
  output_pins = static_cast<uint8_t>(~OPR);
}

void mc68681::write_register(int reg, uint8_t value) {
  output_changed = 0;
  switch (reg) {
    case 0:
    case 8: {
      Channel c = reg == 0 ? channel_a() : channel_b();
      (c.mr_pointer == 0 ? c.MR1 : c.MR2) = value;
      // The pointer stays at 1 until command 1 resets it: from 0, writes of 0x13, 0x07 and 0x0F
      // leave MR1 at 0x13 and MR2 at 0x0F.
      c.mr_pointer = 1;
      break;
    }
    case 1:
      CSRA = value;
      break;
    case 2:
      write_command(channel_a(), value);
      break;
    case 3:
      write_transmit(channel_a(), value);
      break;
    case 4:
      ACR = value;
      break;
    case 5:
      IMR = value;
      break;
    case 6:
      CTUR = value;
      break;
    case 7:
      CTLR = value;
      break;
    case 9:
      CSRB = value;
      break;
    case 10:
      write_command(channel_b(), value);
      break;
    case 11:
      write_transmit(channel_b(), value);
      break;
    case 12:
      IVR = value;
      break;
    case 13:
      OPCR = value;
      break;
    case 14:
      set_output(OPR | value);
      break;
    case 15:
      set_output(OPR & static_cast<uint8_t>(~value));
      break;
    default:
      break;
  }
}

uint8_t mc68681::read_mode(Channel c) {
  uint8_t v = c.mr_pointer == 0 ? c.MR1 : c.MR2;
  c.mr_pointer = 1;
  return v;
}

uint8_t mc68681::read_receive(Channel c) {
  ISR &= static_cast<uint8_t>(~c.rx_rdy);
  c.SR &= static_cast<uint8_t>(~0x03);
  return c.RB;
}

uint8_t mc68681::read_register(int reg) {
  switch (reg) {
    case 0:
      return read_mode(channel_a());
    case 1:
      return SRA;
    case 3:
      return read_receive(channel_a());
    case 4:
      ISR &= static_cast<uint8_t>(~kInputChange);
      return IPCR;
    case 5:
      return ISR;
    case 6:
      return static_cast<uint8_t>(counter >> 8);
    case 7:
      return static_cast<uint8_t>(counter);
    case 8:
      return read_mode(channel_b());
    case 9:
      return SRB;
    case 11:
      return read_receive(channel_b());
    case 12:
      return IVR;
    case 13:
      return IP;
    case 14:
      // The read itself is the start command: it loads the preset, and the returned 0 carries no
      // count.
      counter_running = 1;
      counter = preset();
      return 0;
    case 15:
      ISR &= static_cast<uint8_t>(~kCounterReady);
      return 0;
    default:
      return 0;
  }
}

// A written byte clears bit 2 of SR. The next call with the timer at 0 takes it, sets the bit
// again and loads 100; the hundredth call after that reports idle. A byte written in between
// suppresses the idle report and is taken on the call after the timer ends.
void mc68681::clock_transmitter(Channel c) {
  if (c.tx_timer != 0) {
    if (--c.tx_timer == 0 && (c.SR & 0x04)) {
      c.SR |= 0x08;
      c.tx_idle = 1;
      if (c.MR2 & 0x20) {
        c.tx_enabled = 0;
        ISR &= static_cast<uint8_t>(~c.tx_rdy);
        c.SR &= static_cast<uint8_t>(~0x04);
      }
    }
  } else if (!(c.SR & 0x04) && c.tx_enabled) {
    c.tx_timer = kTxTime;
    c.SR |= 0x04;
    ISR |= c.tx_rdy;
  }
}

void mc68681::clock(int32_t cycles) {
  // Bits 6 to 4 of ACR must be 011, 110 or 111 for the counter to run; bit 4 adds the divide by
  // 16.
  if ((ACR & 0x30) == 0x30 || (ACR & 0x60) == 0x60) {
    bool divided = ACR & 0x10;
    for (int32_t i = 0; i < cycles; ++i) {
      if (divided && ++prescale_count <= 15) continue;
      if (divided) prescale_count = 0;
      // Reloading at 0 makes the period equal the preset: 3 gives 2, 1, 0. A preset of 0 wraps and
      // takes 65536 ticks.
      if (--counter == 0) {
        ISR |= kCounterReady;
        counter = preset();
      }
    }
  }
  // An idle transmitter has nothing to do; building its channel view costs more than the test.
  if (tx_timer_a != 0 || (tx_enabled_a && !(SRA & 0x04))) clock_transmitter(channel_a());
  if (tx_timer_b != 0 || (tx_enabled_b && !(SRB & 0x04))) clock_transmitter(channel_b());
}

// The field order is the record format, 55 bytes in all, and load_state must read it in the same
// order.
void mc68681::save_state(SnapshotWriter& out) const {
  for (uint8_t r :
       {MR1A, MR1B, SRA, SRB, MR2A, MR2B, IPCR, OPCR, CSRA, CSRB, CRA, CRB, ACR, OPR, CTUR, CTLR})
    out.u8(r);
  out.i32(prescale_count);
  out.i32(last_cycle_count);
  for (uint8_t v :
       {rx_enabled_a, rx_enabled_b, tx_enabled_a, tx_enabled_b, ISR, IMR, IVR, IP, output_pins, TBA,
        TBB, RBA, RBB, tx_idle_a, tx_idle_b, mr_pointer_a, mr_pointer_b, counter_running})
    out.u8(v);
  out.zeros(6);
  out.u8(tx_timer_a);
  out.u8(tx_timer_b);
  for (int i = 0; i < 5; ++i) out.u8(tx_timer_a);
}

void mc68681::load_state(SnapshotReader& in) {
  for (uint8_t* r : {&MR1A, &MR1B, &SRA, &SRB, &MR2A, &MR2B, &IPCR, &OPCR, &CSRA, &CSRB, &CRA, &CRB,
                     &ACR, &OPR, &CTUR, &CTLR})
    *r = in.u8();
  int32_t prescale = in.i32();
  // A large negative count would hold back the divided clock for about that many cycles, so values
  // outside 0 to 15 become 0.
  if (prescale < 0 || prescale > 15) {
    log.printf(log_category::kMisc, "DUART: loaded prescale count %d ignored", prescale);
    prescale = 0;
  }
  prescale_count = prescale;
  last_cycle_count = in.i32();
  for (uint8_t* v : {&rx_enabled_a, &rx_enabled_b, &tx_enabled_a, &tx_enabled_b, &ISR, &IMR, &IVR,
                     &IP, &output_pins, &TBA, &TBB, &RBA, &RBB, &tx_idle_a, &tx_idle_b,
                     &mr_pointer_a, &mr_pointer_b, &counter_running})
    *v = in.u8();
  in.skip(6);
  tx_timer_a = in.u8();
  tx_timer_b = in.u8();
  for (int i = 0; i < 5; ++i) tx_timer_a = in.u8();
}
