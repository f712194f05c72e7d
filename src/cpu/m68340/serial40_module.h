// The MC68340's two serial channels. Channel A carries the board's peripheral link:
// 0x7F-framed messages to lamp/LED multiplexers and reel units, collected whole for the board,
// with the multiplexers' own replies built here. Owned and clocked by mc68340.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "cpu/m68340/module_output.h"
#include "platform/relaxed.h"
#include "platform/snapshot.h"

class serial40_module {
 public:
  static constexpr int kMessageSize = 60;
  static constexpr int kReplySize = 128;
  static constexpr int kFifoSize = 4;
  static constexpr int kByteTime = 100;  // clocks per character on the link
  enum : uint8_t { kRxRdy = 0x01, kFFull = 0x02, kTxRdy = 0x04, kTxEmp = 0x08 };

  struct Channel {
    uint8_t mr1 = 0, mr2 = 0, csr = 0, sr = 0, cr = 0, tb = 0;
    bool rts_asserted = false;
    bool rx_enabled = false, tx_enabled = false;
    int tx_timer = 0;
    int collected = 0;
    bool overrun = false;  // the message outgrew the buffer
    std::array<uint8_t, kMessageSize> message{};
    int message_length = 0;
    std::array<uint8_t, kFifoSize> fifo{};
    int fifo_count = 0;
  };

  explicit serial40_module(const ModuleOutput& out);

  // Byte access at a module offset; wider accesses are not decoded by the owner.
  uint32_t read(uint32_t offset);
  void write(uint32_t offset, uint32_t value);
  // The register as a read would return it, without popping a FIFO or printing.
  uint8_t peek(uint32_t offset) const;
  void reset();
  // One clock per instruction: the link's timing counts steps, not cycles.
  void clock();

  bool irq() const { return (isr & ier) != 0; }
  int level() const { return ilr & 7; }
  int vector() const { return ivr; }

  // Channel A's completed message for the board, unstuffed; the board clears the length once it
  // has handled it.
  const uint8_t* message() const { return channel[0].message.data(); }
  int message_length() const { return channel[0].message_length; }
  void clear_message() { channel[0].message_length = 0; }
  // The board's (peripheral's) reply: framed bytes, stuffed here and delivered into channel A's
  // receiver, the first byte at once.
  void send_message(const uint8_t* bytes, int count);

  void save_state(SnapshotWriter& out) const;
  void load_state(SnapshotReader& in);

  uint16_t mcr = 0;
  uint8_t ilr = 0, ivr = 0, acr = 0, ipcr = 0, ier = 0, isr = 0, opcr = 0, op = 0, ip = 0;
  std::array<Channel, 2> channel{};
  bool message_ready = false;
  bool message_handled = false;
  std::array<uint8_t, kReplySize> reply{};
  int reply_length = 0;
  int reply_remaining = 0;
  int reply_index = 0;
  int reply_delay = 0;
  uint16_t crc = 0;

  // The switch bytes the multiplexer status replies report, wired by the board; bytes past
  // its end read 0.
  std::span<const Relaxed<uint8_t>> switch_inputs;

 private:
  void command(int ch, uint8_t v);
  void transmit(int ch, uint8_t v);
  void push_rx(int ch, uint8_t v);
  uint8_t pop_rx(int ch);
  void tx_on(int ch);
  void tx_off(int ch);
  void set_op(uint8_t bit, bool on);
  void clock_channel(int ch);
  // No character on the line and none waiting to go.
  static bool idle(const Channel& c) {
    return c.tx_timer == 0 && ((c.sr & kTxRdy) || !c.tx_enabled);
  }
  void handle_message();
  void build_reply(uint8_t address, const uint8_t* payload, int count);
  void start_reply(const uint8_t* bytes, int count);
  void log_bytes(const char* prefix, const uint8_t* bytes, int count, uint8_t category) const;

  const ModuleOutput& out_;
};
