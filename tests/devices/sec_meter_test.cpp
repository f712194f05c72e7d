// ctest-labels: devices framework thread
#include "devices/sec_meter.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "machine/board_host.h"
#include "machine/output_mailbox.h"
#include "platform/ui_executor.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the unit as the game does: each bit is presented before the falling clock edge and
// the unit's bit is read after it; the clock idles high.
struct SecLine {
  sec_meter& m;
  // The top bit goes first, so '#', 0x23, is presented as 0, 0, 1, 0, 0, 0, 1, 1. The clock ends
  // high again, ready for the next bit or for receive().
  void send(uint8_t b) {
    for (int bit = 7; bit >= 0; --bit) {
      m.data_in((b >> bit) & 1);
      m.clock(false);
      m.clock(true);
    }
  }
  uint8_t receive() {
    uint8_t v = 0;
    for (int bit = 0; bit < 8; ++bit) {
      m.clock(false);
      v = static_cast<uint8_t>(v << 1 | m.data_out());
      m.clock(true);
    }
    return v;
  }
  // Sends a frame (the checksum byte is whatever the caller put last) and reads n bytes.
  Bytes exchange(const Bytes& frame, int n) {
    // The whole request goes out before the first reply bit is clocked. The caller has to know the
    // reply's length n, because this loop does not look at the length byte in it.
    for (uint8_t b : frame) send(b);
    Bytes reply;
    for (int i = 0; i < n; ++i) reply.push_back(receive());
    return reply;
  }
};

uint8_t sum_of(const Bytes& b) {
  unsigned s = 0;
  // Only the low byte of the sum is kept: 0x60 + 0x07 + 0x03 + 0x30 + 0x32 + 0x45 is 0x111, which
  // gives 0x11.
  for (uint8_t v : b) s += v;
  return static_cast<uint8_t>(s);
}

class SecMeter : public ::testing::Test {
 protected:
  void SetUp() override {
    meter.counters = &counters;
    meter.enable(true);
  }
  SecCounters counters{};
  sec_meter meter;
  // Holds a reference to meter, so meter has to be declared above it.
  SecLine line{meter};
};

TEST_F(SecMeter, RepliesByteForByte) {
  // The reply carries seven decimal digits, two to a byte, with a zero in the last half byte: 1234
  // becomes 0001234 and goes out as 00 01 23 40.
  counters.values[2] = 1234;
  struct Case {
    const char* name;
    Bytes request;
    Bytes reply;  // without its checksum
  } cases[] = {
      {"version", {'#', 7, 0, 0}, {0x60, 0x07, 0x03, '0', '2', 'E'}},
      {"counter value", {'$', 9, 1, 2, 0}, {0x60, 0x09, 0x04, 0x00, 0x01, 0x23, 0x40}},
      {"status", {' ', 1, 0, 0}, {0x60, 0x01, 0x01, 0x20}},
      {"fingerprint", {'&', 2, 0, 0}, {0x60, 0x02, 0x04, 0x00, 0x00, 0x01, 0x11}},
      {"set market type", {'1', 3, 1, 5, 0}, {0x61, 0x03, 0x00}},
      {"last id", {'%', 4, 0, 0}, {0x60, 0x04, 0x04, 0x04, 0x20, 0x05, 0x00}},
      {"self test", {'\\', 5, 0, 0}, {0x61, 0x05, 0x00}},
  };
  // The cases share one meter, so each exchange also shows that the one before it left the unit
  // ready for a new frame.
  for (const Case& c : cases) {
    Bytes expected = c.reply;
    expected.push_back(sum_of(c.reply));
    EXPECT_EQ(line.exchange(c.request, static_cast<int>(expected.size())), expected) << c.name;
  }
}

TEST_F(SecMeter, DamagedFrameIsStillAnswered) {
  EXPECT_EQ(line.exchange({'#', 7, 0, 0xEE}, 7), (Bytes{0x60, 0x07, 0x03, 0x30, 0x32, 0x45, 0x11}));
}

TEST_F(SecMeter, IncrementsCountAndFlag) {
  struct Case {
    uint8_t command, d1, d2;
    int32_t added;
  } cases[] = {{'P', 0x35, 0, 5}, {'Q', 0x35, 0, 0x35}, {'R', 0x10, 0x01, 272}};
  // Each request names counter 1 and carries two more data bytes. 'P' adds only the low digit of
  // the first, 5 out of 0x35; 'Q' adds that whole byte; 'R' takes both, low byte first, so 0x10,
  // 0x01 is 0x0110 or 272.
  for (const Case& c : cases) {
    counters.values[1] = 100;
    // Cleared by hand so that the flag checked below comes from this command and not from the
    // previous one.
    meter.counter_changed = 0;
    EXPECT_EQ(line.exchange({c.command, 6, 3, 1, c.d1, c.d2, 0}, 4),
              (Bytes{0x61, 0x06, 0x00, 0x67}))
        << c.command;
    EXPECT_EQ(counters.values[1], 100 + c.added) << c.command;
    EXPECT_EQ(meter.counter_changed, 1) << c.command;
    EXPECT_EQ(meter.counter_index, 1);
    EXPECT_EQ(meter.increment, c.added);
  }
}

TEST_F(SecMeter, CounterTextGoesToTheSettingsAndTheWindow) {
  testing_support::RecordingSec view;
  meter.view = &view;
  counters.values[3] = 42;
  line.exchange({'2', 1, 8, 3, 'C', 'A', 'S', 'H', ' ', 'I', 'N', 0}, 4);
  EXPECT_STREQ(counters.texts[3].data(), "CASH IN");
  // Setting a text reports the counter's value after it, while the 'P' further down reports the
  // value alone.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"Text 3 CASH IN", "Value 3 42"}));
  view.calls.clear();
  line.exchange({'P', 2, 2, 3, 1, 0}, 4);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"Value 3 43"}));
}

TEST_F(SecMeter, CountersAboveThirtyAreLeftAlone) {
  testing_support::RecordingSec view;
  meter.view = &view;
  // Makes a request for 31 that fell back on counter 30 visible: the digits would be 00 00 00 70
  // instead of zeros.
  counters.values[30] = 7;
  EXPECT_EQ(line.exchange({'$', 1, 1, 31, 0}, 8), (Bytes{0x60, 0x01, 0x04, 0, 0, 0, 0, 0x65}));
  EXPECT_EQ(line.exchange({'R', 2, 3, 200, 0xFF, 0xFF, 0}, 4), (Bytes{0x61, 0x02, 0x00, 0x63}));
  EXPECT_EQ(line.exchange({'2', 3, 8, 31, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}, 4),
            (Bytes{0x61, 0x03, 0x00, 0x64}));
  EXPECT_EQ(meter.counter_changed, 0);
  EXPECT_TRUE(view.calls.empty());
}

TEST_F(SecMeter, UnknownCommandGetsNoReply) {
  line.exchange({'D', 1, 0, 0}, 0);
  EXPECT_EQ(meter.reply_remaining, 0);
  EXPECT_EQ(line.receive(), 0) << "data out stays 0 while enabled";
}

TEST_F(SecMeter, EnableLowDiscardsAMessage) {
  // Only the command and the id are sent. If they were kept, the '#' of the next message would be
  // taken as a length and the reply would not carry the id 9.
  line.send('#');
  line.send(7);
  meter.enable(false);
  EXPECT_EQ(meter.data_out(), 1) << "data out reads 1 while disabled";
  meter.enable(false);
  EXPECT_EQ(meter.data_out(), 1);
  meter.enable(true);
  EXPECT_EQ(meter.data_out(), 0);
  EXPECT_EQ(line.exchange({'#', 9, 0, 0}, 3), (Bytes{0x60, 0x09, 0x03}))
      << "the next message starts afresh";
}

TEST_F(SecMeter, LongestLengthStillCompletes) {
  Bytes frame = {'Q', 1, 255};
  // The first data byte names counter 1 and the second adds 1; the other 253 are taken in without
  // effect. With three leading bytes and the checksum, the frame is 259 bytes long.
  frame.insert(frame.end(), 255, 0x01);
  frame.push_back(0);  // checksum
  EXPECT_EQ(line.exchange(frame, 4), (Bytes{0x61, 0x01, 0x00, 0x62}));
  EXPECT_EQ(counters.values[1], 1);
  EXPECT_EQ(line.exchange({'#', 2, 0, 0}, 3), (Bytes{0x60, 0x02, 0x03}));
}

TEST_F(SecMeter, CounterValuesThatDoNotFitSevenDigits) {
  testing_support::RecordingLog log;
  meter.log.log = &log;
  struct Case {
    int32_t value;
    Bytes digits;
  } cases[] = {
      {9999999, {0x99, 0x99, 0x99, 0x90}},
      {12345678, {0x23, 0x45, 0x67, 0x80}},
      {-5, {0x00, 0x00, 0x00, 0x00}},
      {std::numeric_limits<int32_t>::min(), {0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    counters.values[0] = c.value;
    Bytes reply = line.exchange({'$', 1, 1, 0, 0}, 8);
    // Bytes 3 to 6 are the digits, between the length and the checksum. 12345678 loses its leading
    // 1 and goes out as 23 45 67 80; negative values go out as zeros.
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.begin() + 7), c.digits) << c.value;
  }
  // One line for each value that does not fit. 9999999 is the largest that does, so four cases
  // give three lines.
  EXPECT_EQ(log.lines.size(), 3u);
}

// A running board's board thread neither waits for the main thread nor touches the texts it
// reads: the value changes at once, the text and the window follow at the next frame.
TEST_F(SecMeter, TextsAndTheWindowFollowOnTheMainThreadWithoutWaiting) {
  QueueExecutor ui;
  struct ThreadSec : SecView {
    std::vector<std::thread::id> threads;
    std::vector<int> values;
    void SetCounterText(int, const std::string&) override {
      threads.push_back(std::this_thread::get_id());
    }
    void SetCounterValue(int, int value) override {
      threads.push_back(std::this_thread::get_id());
      values.push_back(value);
    }
  } view;
  BoardHost host{&ui};
  host.sec = &view;
  OutputMailbox mailbox(host);
  // With the outlet set, text and value reports take the way through the mailbox, not straight to
  // meter.view as in the tests above.
  meter.outlet = &mailbox;
  int32_t value_at_board = 0;
  testing_support::run_on_thread("board, which never waits for the main thread", [&] {
    line.exchange({'2', 1, 8, 0, 'T', 'O', 'K', 'E', 'N', 'S', ' ', 0}, 4);
    line.exchange({'P', 2, 2, 0, 3, 0}, 4);
    line.exchange({'P', 3, 2, 0, 2, 0}, 4);
    value_at_board = counters.values[0];
  });
  EXPECT_EQ(ui.pending(), 0u) << "nothing handed over";
  EXPECT_EQ(value_at_board, 5) << "the game reads its counter back at once";
  EXPECT_STREQ(counters.texts[0].data(), "") << "the text waits for the main thread";
  // The text set before this call must still arrive below, so discarding may not drop it.
  mailbox.discard();  // a state load leaves the machine's counter settings alone
  ui.process_events();
  EXPECT_STREQ(counters.texts[0].data(), "TOKENS ");
  EXPECT_EQ(view.values, std::vector<int>({5})) << "the window shows the newest value once";
  ASSERT_EQ(view.threads.size(), 2u);
  for (auto id : view.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
