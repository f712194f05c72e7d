/*
 * Bytes from the board gather in the frame until it is complete, and a frame sent to the hopper's
 * own address runs as a command. A command's answer is built whole in the reply buffer and then
 * released byte by byte from tick. Two countdowns run there: the reply timer falls by one per
 * call, the coin timer by the cycles passed in.
 */
#include "devices/serial_hopper.h"

#include <cstdio>
#include <string>

namespace {
constexpr uint8_t kCat = log_category::kMisc;
}

void serial_hopper::reset() {
  frame.clear();
  reply_remaining = 0;
  reply_index = 0;
  coins_to_pay = 0;
  enabled = 0;
  own_address = 3;
  status = 0x80;
  reply_timer = 0;
  coin_timer = 0;
}

void serial_hopper::receive_byte(uint8_t b) {
  if (!frame.push(b)) return;
  checksum = frame.last();
  execute_command();
}

uint8_t serial_hopper::data(int i) const {
  return frame.data(4, i);
}

void serial_hopper::execute_command() {
  if (frame.bytes[0] != own_address) return;
  // The last byte is the checksum and joins in the test below: 03 00 01 A6 sums to 170, so a
  // checksum of 86 completes 256.
  unsigned sum = 0;
  for (int i = 0; i + 1 < frame.count; ++i) sum += frame.bytes[i];
  // Only an exact 256 passes: a frame summing to 0 or 512 is reported too.
  if (sum + checksum != 256) log.printf(kCat, "SERHOP Bad Checksum %02x v %02x", sum, checksum);
  const uint8_t header = frame.bytes[3];
  switch (header) {
    case 0x01:
      log.line("SERHOP Reset", kCat);
      break;
    case 0xA3:
      log.line("SERHOP Test Hopper", kCat);
      send_reply(&status, 1);
      break;
    case 0xA4:
      log.line("SERHOP Enable Hopper", kCat);
      enabled = data(0) == 0xA5;
      status = enabled ? (status & 0x7F) : (status | 0x80);
      break;
    case 0xA6: {
      log.line("SERHOP Hopper Status", kCat);
      const uint8_t state[4] = {event_counter, coins_to_pay, payouts_finished, 0};
      send_reply(state, 4);
      break;
    }
    case 0xA7:
      log.line("SERHOP Dispense Coins", kCat);
      // The count wraps from 255 to 1, so 0 keeps meaning that no dispense has been seen.
      event_counter = event_counter >= 255 ? 1 : event_counter + 1;
      // The coin count of the request is not read: every dispense pays one coin.
      coins_to_pay = 1;
      payouts_finished = 0;
      coin_timer = kCoinCycles;
      send_reply(&event_counter, 1);
      break;
    case 0xAC:
      log.line("SERHOP Emergency Stop", kCat);
      send_reply(&coins_to_pay, 1);
      break;
    case 0xF2:
      log.line("SERHOP Address Clash", kCat);
      send_reply(&own_address, 1);
      break;
    default:
      log.printf(kCat, "SERHOP Unknown command %02x", header);
      break;
  }
}

void serial_hopper::send_reply(const uint8_t* data, int n) {
  int len = 0;
  reply[len++] = 1;
  reply[len++] = static_cast<uint8_t>(n);
  reply[len++] = own_address;
  reply[len++] = 0;  // replies carry header 0
  for (int i = 0; i < n; ++i) reply[len++] = data[i];
  unsigned sum = 0;
  for (int i = 0; i < len; ++i) sum += reply[i];
  // The checksum brings the whole frame to 0 modulo 256: a status of 0x80 gives 01 01 03 00 80,
  // which sums to 0x85, and so 0x7B.
  reply[len++] = static_cast<uint8_t>(0u - sum);
  reply_index = 0;
  reply_remaining = static_cast<uint8_t>(len);
  reply_timer = kReplyTicks;
  if (!log.wired()) return;
  std::string text = "SERHOP Response";
  char hex[8];
  for (int i = 0; i < len; ++i) {
    std::snprintf(hex, sizeof hex, " %02x", reply[i]);
    text += hex;
  }
  log.line(std::move(text), kCat);
}

void serial_hopper::tick(int32_t cycles) {
  // After the last byte the timer runs out once more, finds nothing remaining and rests at 0.
  if (reply_timer > 0 && --reply_timer == 0 && reply_remaining > 0) {
    reply_byte = reply[reply_index++];
    --reply_remaining;
    reply_ready = 1;
    log.printf(kCat, "SERHOP char %02x", reply_byte);
    reply_timer = kReplyTicks;
  }
  if (coin_timer > 0) {
    coin_timer -= cycles;
    if (coin_timer <= 0) {
      log.line("SERHOP coin payed", kCat);
      // When no coin is left the timer stays at or below 0, which ends the payout.
      if (--coins_to_pay == 0)
        ++payouts_finished;
      else
        coin_timer += kCoinCycles;
    }
  }
}
