/*
 * Answers a clocked serial link one bit at a time. enable() opens and closes the link, clock()
 * samples the input on falling edges and counts bits on rising ones, and receive_byte() collects
 * bytes until a message is complete. execute_command() then acts on it and send_reply() fills the
 * reply buffer, which later clock edges shift out, top bit first; bytes arriving meanwhile are
 * dropped. Counter changes are passed to the outlet if there is one, otherwise to the view.
 */
#include "devices/sec_meter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "platform/views.h"

// A low enable() runs this each time, so market_type, counter_count and the counters are left
// alone; clearing them would lose them whenever the link closes.
void sec_meter::reset() {
  clock_level = 1;
  bit_count = 0;
  shift = 0;
  // Also what is still expected: a message cut short by enable-low would end its successor.
  message.clear();
  reply_index = 0;
  reply_bits = 0;
  reply_remaining = 0;
  status = 0x20;
  fingerprint = {0x00, 0x00, 0x01, 0x11};
}

void sec_meter::enable(bool level) {
  if (!level) {
    if (enabled) out_level = 1;
    enabled = 0;
    reset();
  } else if (!enabled) {
    enabled = 1;
    out_level = 0;
  }
}

void sec_meter::clock(bool level) {
  if (level == static_cast<bool>(clock_level)) return;
  clock_level = level;
  const bool sending = reply_remaining > 0;
  if (level) {
    ++bit_count;
    // The falling edge showed the top bit; the rising edge moves the next one up.
    if (sending) {
      reply[reply_index] = static_cast<uint8_t>(reply[reply_index] << 1);
      ++reply_bits;
    }
    if (bit_count == 8) {
      bit_count = 0;
      if (!sending) receive_byte(shift);
    }
    return;
  }
  // Sampled even while sending: the edge that retires the last reply byte also carries the first
  // bit of the next message.
  shift = static_cast<uint8_t>(shift << 1 | in_level);
  if (reply_bits >= 8) {
    reply_bits = 0;
    ++reply_index;
    --reply_remaining;
  }
  if (reply_remaining > 0)
    out_level = reply[reply_index] >> 7;
  else
    out_level = enabled ? 0 : 1;
}

void sec_meter::receive_byte(uint8_t b) {
  if (!message.push(b)) return;
  checksum = message.last();
  execute_command();
}

uint8_t sec_meter::data(int i) const {
  return message.data(3, i);
}

int32_t sec_meter::counter_value(int index) const {
  // A missing store or an index past the table reads as 0.
  return counters && index < kCounters ? counters->values[index].load() : 0;
}

void sec_meter::describe(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(diagnostic_text.data(), diagnostic_text.size(), format, args);
  va_end(args);
}

namespace {

// Commands that only need an acknowledgement; a description may show the first data byte.
struct AckOnly {
  char command;
  const char* description;
};
constexpr AckOnly kAckOnly[] = {
    {'@', "SEC Show Text"},
    {'A', "SEC Show Counter Value %d"},
    {'B', "SEC Show Counter Text %d"},
    {'C', "SEC Show Bit Pattern"},
    {'T', "SEC Counter Display"},
    {'U', "SEC Stop Cycle"},
    {'\\', "SEC Self Test"},
};

}  // namespace

void sec_meter::execute_command() {
  const uint8_t cmd = message.bytes[0];
  // Must be set before any reply, because send_reply() echoes it.
  last_id = message.bytes[1];
  const uint8_t d0 = data(0);
  for (const AckOnly& a : kAckOnly) {
    if (cmd != static_cast<uint8_t>(a.command)) continue;
    // Formats without %d ignore the extra argument.
    describe(a.description, d0);
    send_reply(0x61, nullptr, 0);
    return;
  }
  switch (cmd) {
    case ' ':
      send_reply(0x60, &status, 1);
      break;
    case '!':
      send_reply(0x60, &market_type, 1);
      break;
    case '"':
      send_reply(0x60, &status2, 1);
      break;
    case '#': {
      describe("SEC Request Version");
      const uint8_t version[3] = {'0', '2', 'E'};
      send_reply(0x60, version, 3);
      break;
    }
    case '$': {
      int32_t value = counter_value(d0);
      // The field holds 7 digits: a larger count shows its low 7 digits, a negative one 0.
      if (value < 0 || value > 9999999) {
        log.printf(log_category::kMisc, "SEC counter %d value %d does not fit 7 digits", d0, value);
        value = value < 0 ? 0 : value % 10000000;
      }
      char digits[16];
      // Seven digits plus a literal 0 fill four bytes, two digits each: 1234567 becomes 12 34 56
      // 70 in hex. This relies on the range check above, which cuts 12345678 to 2345678.
      std::snprintf(digits, sizeof digits, "%07d0", static_cast<int>(value));
      describe("SEC Request Counter Value %s", digits);
      uint8_t packed[4];
      for (int i = 0; i < 4; ++i)
        packed[i] = static_cast<uint8_t>((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
      send_reply(0x60, packed, 4);
      break;
    }
    case '%': {
      describe("SEC Request last id");
      const uint8_t state[4] = {last_id, status, market_type, status2};
      send_reply(0x60, state, 4);
      break;
    }
    case '&':
      describe("SEC Request Fingerprint");
      send_reply(0x60, fingerprint.data(), 4);
      break;
    case '0':
      describe("SEC Set Number of Counters %d", d0);
      counter_count = d0;
      send_reply(0x61, nullptr, 0);
      break;
    case '1':
      describe("SEC Set market Type %d", d0);
      market_type = d0;
      send_reply(0x61, nullptr, 0);
      break;
    case '2': {
      describe("SEC Set Counter %d Text %c%c%c%c%c%c%c", d0, data(1), data(2), data(3), data(4),
               data(5), data(6), data(7));
      counter_index = d0;
      send_reply(0x61, nullptr, 0);
      // The acknowledgement has already gone into the reply, so a bad index or a missing store
      // drops the text silently.
      if (d0 >= kCounters || !counters) break;
      std::array<char, 8> text{};
      for (int i = 0; i < 7; ++i) text[i] = static_cast<char>(data(1 + i));
      if (outlet) {
        outlet->counter_text(*counters, d0, text);
      } else {
        counters->texts[d0] = text;
        if (view) {
          view->SetCounterText(d0, std::string(text.data()));
          view->SetCounterValue(d0, counters->values[d0]);
        }
      }
      break;
    }
    case 'P':
    case 'Q':
    case 'R': {
      if (cmd == 'P') {
        increment = data(1) & 0x0F;
        describe("SEC Counter Increment Small %d", data(1));
      } else if (cmd == 'Q') {
        increment = data(1);
        describe("SEC Counter Increment Medium %d", data(1));
      } else {
        // Low byte first: 0x10, 0x02 gives 16 + 2 * 256 = 528.
        increment = data(1) + data(2) * 256;
        describe("SEC Counter Increment Large %d", increment);
      }
      counter_index = d0;
      send_reply(0x61, nullptr, 0);
      if (d0 >= kCounters) break;
      const int32_t inc = increment;
      if (counters) {
        // Added in 64 bits and held at the int32 maximum, so a full counter stays there instead of
        // overflowing.
        const int64_t v = int64_t{counters->values[d0]} + inc;
        counters->values[d0] =
            static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
        if (outlet)
          outlet->counter_value(*counters, d0);
        else if (view)
          view->SetCounterValue(d0, counters->values[d0]);
      }
      counter_changed = 1;
      break;
    }
    default:
      break;
  }
}

void sec_meter::send_reply(uint8_t code, const uint8_t* data, int n) {
  // The layout is code, id, data length, data, then the low byte of the sum of all before it. An
  // acknowledgement for id 5 is 61 05 00 66 in hex.
  int len = 0;
  reply[len++] = code;
  reply[len++] = last_id;
  reply[len++] = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) reply[len++] = data[i];
  unsigned sum = 0;
  for (int i = 0; i < len; ++i) sum += reply[i];
  reply[len++] = static_cast<uint8_t>(sum);
  reply_index = 0;
  reply_bits = 0;
  // A non-zero count makes clock() start sending at its next falling edge.
  reply_remaining = static_cast<uint8_t>(len);

  int at = std::snprintf(diagnostic_text.data(), diagnostic_text.size(), "SEC Response");
  // snprintf returns the length it needed even when it cuts the text, so this offset can pass the
  // end; the loop tests it before using it again.
  for (int i = 0; i < len && at < kTextSize; ++i)
    at +=
        std::snprintf(diagnostic_text.data() + at, diagnostic_text.size() - at, " %02x", reply[i]);
}
