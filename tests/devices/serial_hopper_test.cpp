// ctest-labels: devices framework
#include "devices/serial_hopper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The frame with the checksum that makes its byte sum 0 modulo 256 appended.
Bytes framed(Bytes b) {
  unsigned sum = 0;
  for (uint8_t v : b) sum += v;
  // Example: 3 + 0 + 1 + 0xA3 is 0xA7, and 0x100 - 0xA7 gives the checksum 0x59.
  b.push_back(static_cast<uint8_t>(0u - sum));
  return b;
}

class SerialHopper : public ::testing::Test {
 protected:
  void SetUp() override { hopper.log.log = &log; }

  void send(const Bytes& frame) {
    for (uint8_t b : frame) hopper.receive_byte(b);
  }
  // Ticks until no more reply bytes come, noting the tick of each.
  Bytes collect(std::vector<int>* at = nullptr) {
    Bytes got;
    // All 20000 ticks are spent even when the reply ends early or there is none, so a test that
    // counts ticks has to include them. Clearing reply_ready stands for the reader taking the
    // byte; without it the same byte would be collected again at the next tick.
    for (int t = 1; t <= 20000; ++t) {
      hopper.tick(1);
      if (hopper.reply_ready) {
        got.push_back(hopper.reply_byte);
        hopper.reply_ready = 0;
        if (at) at->push_back(t);
      }
    }
    return got;
  }
  bool logged(const std::string& text) const {
    for (const auto& l : log.lines)
      if (l.second == text && l.first == 0xB0) return true;
    return false;
  }

  testing_support::RecordingLog log;
  serial_hopper hopper;
};

TEST_F(SerialHopper, TestRequestIsAnsweredOneBytePer800Ticks) {
  send({0x03, 0x00, 0x01, 0xA3, 0x59});
  std::vector<int> at;
  // The reply goes from address 3 back to address 1 and uses the same checksum rule: 1 + 1 + 3 + 0
  // + 0x80 is 0x85, and 0x7B brings it to 0x100.
  EXPECT_EQ(collect(&at), (Bytes{0x01, 0x01, 0x03, 0x00, 0x80, 0x7B}));
  EXPECT_EQ(at, (std::vector<int>{800, 1600, 2400, 3200, 4000, 4800}));
  EXPECT_TRUE(logged("SERHOP Test Hopper"));
  EXPECT_TRUE(logged("SERHOP Response 01 01 03 00 80 7b"));
  EXPECT_TRUE(logged("SERHOP char 7b"));
}

TEST_F(SerialHopper, FramesByHeader) {
  struct Case {
    const char* name;
    Bytes request;  // without its checksum
    Bytes reply_data;
    const char* line;
  } cases[] = {
      {"enable", {3, 1, 1, 0xA4, 0xA5}, {}, "SERHOP Enable Hopper"},
      {"test after enable", {3, 0, 1, 0xA3}, {0x00}, "SERHOP Test Hopper"},
      {"disable", {3, 1, 1, 0xA4, 0x00}, {}, "SERHOP Enable Hopper"},
      {"test after disable", {3, 0, 1, 0xA3}, {0x80}, "SERHOP Test Hopper"},
      {"status", {3, 0, 1, 0xA6}, {0, 0, 0, 0}, "SERHOP Hopper Status"},
      {"address clash", {3, 0, 1, 0xF2}, {3}, "SERHOP Address Clash"},
      {"emergency stop", {3, 0, 1, 0xAC}, {0}, "SERHOP Emergency Stop"},
      {"reset", {3, 0, 1, 0x01}, {}, "SERHOP Reset"},
      {"unknown", {3, 0, 1, 0xB0}, {}, "SERHOP Unknown command b0"},
  };
  // The cases share one hopper and their order matters: enabling changes the test answer from 0x80
  // to 0x00, and disabling changes it back.
  for (const Case& c : cases) {
    log.lines.clear();
    send(framed(c.request));
    Bytes expected;
    // Without reply data, expected stays empty, and collect() must then see no bytes at all, not
    // even a header.
    if (!c.reply_data.empty()) {
      Bytes head = {1, static_cast<uint8_t>(c.reply_data.size()), 3, 0};
      head.insert(head.end(), c.reply_data.begin(), c.reply_data.end());
      expected = framed(head);
    }
    EXPECT_EQ(collect(), expected) << c.name;
    EXPECT_TRUE(logged(c.line)) << c.name;
  }
}

TEST_F(SerialHopper, DispensePaysOneCoin) {
  send(framed({3, 1, 1, 0xA7, 5}));
  EXPECT_EQ(collect(), framed({1, 1, 3, 0, 1}));
  // The 5 in the request does not become the number of coins: one is due whatever was asked for.
  EXPECT_EQ(hopper.coins_to_pay, 1);
  // The coin takes 400000 ticks from the request, and collect() has already used 20000 of them.
  // This stops one tick short, so the single tick below completes the payout.
  hopper.tick(400000 - 20000 - 1);
  EXPECT_EQ(hopper.payouts_finished, 0);
  hopper.tick(1);
  EXPECT_TRUE(logged("SERHOP coin payed"));
  send(framed({3, 0, 1, 0xA6}));
  EXPECT_EQ(collect(), framed({1, 4, 3, 0, 1, 0, 1, 0}));
}

TEST_F(SerialHopper, EventCounterWrapsToOne) {
  // Two requests from 254 reach both sides of the wrap: 254 goes to 255, then 255 to 1, leaving
  // out 0.
  hopper.event_counter = 254;
  send(framed({3, 1, 1, 0xA7, 1}));
  EXPECT_EQ(hopper.event_counter, 255);
  send(framed({3, 1, 1, 0xA7, 1}));
  EXPECT_EQ(hopper.event_counter, 1);
}

TEST_F(SerialHopper, OtherAddressesAreIgnored) {
  send(framed({2, 0, 1, 0xA3}));
  EXPECT_TRUE(collect().empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SerialHopper, BadChecksumIsLoggedAndStillAnswered) {
  send({3, 0, 1, 0xA3, 0x00});
  // The log shows the sum without the last byte, 3 + 0 + 1 + 0xA3 = 0xA7, and then the checksum
  // received.
  EXPECT_TRUE(logged("SERHOP Bad Checksum a7 v 00"));
  EXPECT_EQ(collect(), framed({1, 1, 3, 0, 0x80}));
}

TEST_F(SerialHopper, OnlyASumOfExactly256Passes) {
  // Zero modulo 256, but the bytes add up to 768.
  Bytes frame = framed({3, 2, 1, 0xA3, 0xFF, 0xFF});
  // The six bytes before the checksum add up to 0x2A7, or 679, and the checksum 0x59 makes it 768.
  send(frame);
  EXPECT_TRUE(logged("SERHOP Bad Checksum 2a7 v 59"));
}

TEST_F(SerialHopper, LongestFrameStillCompletes) {
  Bytes frame = {3, 255, 1, 0xA3};
  frame.insert(frame.end(), 255, 0x00);
  frame.push_back(0x59);
  send(frame);
  EXPECT_TRUE(logged("SERHOP Test Hopper"));
  // Empties the first reply, so that the next collect() returns only the answer to the short
  // frame.
  collect();
  log.lines.clear();
  send(framed({3, 0, 1, 0xF2}));
  EXPECT_EQ(collect(), framed({1, 1, 3, 0, 3}));
}

TEST_F(SerialHopper, ResetStopsAReply) {
  send(framed({3, 0, 1, 0xA3}));
  // No tick has passed since the request, so the whole reply is still waiting when the reset drops
  // it.
  hopper.reset();
  EXPECT_TRUE(collect().empty());
  EXPECT_EQ(hopper.status, 0x80);
}

}  // namespace
