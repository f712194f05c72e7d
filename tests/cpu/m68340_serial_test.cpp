// The MC68340 serial module: transmitter and receiver registers, channel A's 0x7F-framed
// peripheral link with its timing, the multiplexer replies built in, and the board's replies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/m68340/crc16.h"
#include "cpu/m68340/serial40_module.h"
#include "machine/settings.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::RecordingLog;

// Offsets are relative to the serial module's base, and direction matters: writing kTba hands a
// byte to the transmitter, while reading it takes the oldest received byte.
enum : uint32_t {
  kMr1a = 0x10,
  kSra = 0x11,
  kCra = 0x12,
  kTba = 0x13,
  kIsr = 0x15,
  kOpcr = 0x1D,
  kSetOp = 0x1E,
  kClearOp = 0x1F,
  kMr2a = 0x20,
};

// The console callback captures this, so a Link must stay where it was built. out has to be
// declared before s, because members are constructed in declaration order and s takes out in its
// initialiser.
struct Link {
  ModuleOutput out;
  RecordingLog log;
  std::string console;
  serial40_module s{out};

  Link() {
    s.switch_inputs = InputMatrix;
    out.console = [this](std::string_view t) { console += t; };
    out.log.log = &log;
  }

  // A program sending a frame the way the board's firmware does: RTS asserted for the
  // message, negated by the transmitter when it is done, each byte written once TxRDY is back.
  void send(const Bytes& frame) {
    // 0x20 makes the transmitter negate RTS once the frame is finished, 0x80 asserts RTS and 0x04
    // enables the transmitter. The reply is held back while RTS is asserted, so a frame sent
    // without the first write would never be answered.
    s.write(kMr2a, 0x20);
    s.write(kCra, 0x80);
    s.write(kCra, 0x04);
    for (uint8_t b : frame) {
      // A fatal assertion in a helper leaves only the helper. If TxRDY never returns, send() stops
      // here but the calling test goes on.
      ASSERT_TRUE(clock_until([&] { return (s.read(kSra) & 0x04) != 0; }));
      s.write(kTba, b);
    }
    // Nothing marks the last byte; the message closes only after a character time with no further
    // byte, so this wait covers that silence too.
    ASSERT_TRUE(clock_until([&] { return s.message_length() != 0; }));
  }
  template <class Done>
  bool clock_until(Done done, int limit = 1000) {
    // done() is tested before each clock and again for the result, so it may run twice in the same
    // state and must not consume anything. A condition already true costs no clock.
    for (int i = 0; i < limit && !done(); ++i) s.clock();
    return done();
  }
  // Channel A's received bytes with the clock count at which each arrived.
  std::vector<std::pair<int, uint8_t>> receive(int clocks) {
    // The FIFO is drained after every clock, so the index is the arrival time. A byte already
    // waiting before the call is reported at index 0.
    std::vector<std::pair<int, uint8_t>> got;
    for (int i = 0; i < clocks; ++i) {
      s.clock();
      s.clear_message();
      while (s.read(kSra) & 0x01) got.emplace_back(i, static_cast<uint8_t>(s.read(kTba)));
    }
    return got;
  }
  static Bytes bytes_of(const std::vector<std::pair<int, uint8_t>>& got) {
    Bytes b;
    for (auto& g : got) b.push_back(g.second);
    return b;
  }
  // A frame handed to channel A's message buffer as the transmitter would complete it.
  void deliver(const Bytes& frame) {
    // The frame bypasses the transmitter and is copied without a length check, so it must fit the
    // message array.
    serial40_module::Channel& a = s.channel[0];
    std::copy(frame.begin(), frame.end(), a.message.begin());
    a.message_length = static_cast<int>(frame.size());
    // Clearing the flag marks the message as new, and the clock that follows processes it. Tests
    // can therefore look at the reply as soon as deliver() returns.
    s.message_handled = false;
    s.clock();
  }
  Bytes pending_reply() const {
    // Covers only bytes still queued. The first reply byte moves to the receive FIFO at once, so
    // callers put it back in front before comparing whole frames.
    return Bytes(s.reply.begin() + s.reply_index,
                 s.reply.begin() + s.reply_index + s.reply_remaining);
  }
};

// A reply frame as the multiplexers send it: 0x7F, address, payload, CRC low and high over
// 0x9B 0xD9, the address and the payload.
Bytes mux_reply(uint8_t address, const Bytes& payload) {
  // 0x7F bytes inside the frame are not doubled here, so the result matches the line only when
  // address, payload and CRC contain none. The CRC is complete before its own two bytes are
  // appended.
  Bytes f = {0x7F, address};
  f.insert(f.end(), payload.begin(), payload.end());
  uint16_t crc = crc16_a001(0, {0x9B, 0xD9});
  crc = crc16_a001(crc, f.data() + 1, f.size() - 1);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

TEST(M68340Crc, ReflectedA001CheckValue) {
  const Bytes digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // 0xBB3D is the well-known check value of this CRC for the digits 1 to 9 with a start value of
  // 0.
  EXPECT_EQ(crc16_a001(0, digits.data(), digits.size()), 0xBB3D);
}

TEST(M68340Serial, TransmitterCommands) {
  struct Case {
    const char* name;
    Bytes commands;
    uint8_t sra;
    uint8_t isr;
  };
  // In SRA, 0x04 is TxRDY and 0x08 is TxEMP; ISR bit 0 follows TxRDY. Command 0x0C carries enable
  // and disable together: disable wins, but TxEMP stays set, which a transmitter that was never
  // enabled does not show.
  for (const Case& k : std::vector<Case>{
           {"on", {0x04}, 0x0C, 0x01},
           {"on and at once off", {0x0C}, 0x08, 0x00},
           {"on, then off by command 3", {0x04, 0x30}, 0x08, 0x00},
           {"off while off does nothing", {0x08}, 0x00, 0x00},
           {"on twice", {0x04, 0x04}, 0x0C, 0x01},
       }) {
    Link l;
    for (uint8_t c : k.commands) l.s.write(kCra, c);
    EXPECT_EQ(l.s.read(kSra), k.sra) << k.name;
    EXPECT_EQ(l.s.read(kIsr), k.isr) << k.name;
  }
  Link l;
  l.s.write(kCra, 0x80);
  EXPECT_TRUE(l.s.channel[0].rts_asserted);
  l.s.write(kCra, 0x90);
  EXPECT_FALSE(l.s.channel[0].rts_asserted);
}

TEST(M68340Serial, BytesCollectIntoAMessageThatEndsAfterACharacterTime) {
  Link l;
  l.s.write(kCra, 0x04);
  l.s.write(kTba, 0x7F);
  EXPECT_EQ(l.s.read(kSra) & 0x0C, 0) << "TxRDY and TxEMP wait for the byte to go";
  EXPECT_EQ(l.console, "Char transmitted 127\n");
  l.s.clock();
  EXPECT_EQ(l.s.channel[0].message[0], 0x7F);
  EXPECT_EQ(l.s.read(kSra) & 0x0C, 0x04);
  l.s.write(kTba, 0x12);
  // The first byte occupies the transmitter for 100 clocks, so 0x12 is collected only on the
  // 101st.
  for (int i = 0; i < 100; ++i) l.s.clock();
  EXPECT_EQ(l.s.message_length(), 0) << "a byte waiting keeps the message open";
  l.s.clock();
  EXPECT_EQ(l.s.channel[0].collected, 2);
  // With nothing waiting, 99 clocks leave the message open and the hundredth closes it.
  for (int i = 0; i < 99; ++i) l.s.clock();
  EXPECT_EQ(l.s.message_length(), 0);
  l.console.clear();
  l.s.clock();
  EXPECT_EQ(l.s.message_length(), 2);
  EXPECT_EQ(l.s.read(kSra) & 0x0C, 0x0C);
  EXPECT_TRUE(l.s.message_ready) << "RTS was never asserted";
  EXPECT_EQ(l.console, "Timed out\n");
  EXPECT_TRUE(l.s.channel[0].tx_enabled) << "without TxRTS the transmitter stays on";
}

TEST(M68340Serial, LoopbackAndTheFourSlotFifo) {
  Link l;
  l.s.write(kOpcr, 0x50);
  l.s.write(kMr2a, 0x80);
  // Loopback passes each written byte straight to the receiver, with no clock and no transmitter
  // enable. 0x10 to 0x12 fill the three counted places; 0x13 and then 0x14 land in the fourth slot
  // without raising the count.
  for (uint8_t b : {0x10, 0x11, 0x12, 0x13, 0x14}) l.s.write(kTba, b);
  EXPECT_EQ(l.s.channel[0].fifo_count, 3);
  EXPECT_EQ(l.s.read(kSra) & 0x03, 0x03) << "RxRDY and FFULL";
  EXPECT_EQ(l.s.read(kIsr) & 0x02, 0x02);
  EXPECT_EQ(l.s.op & 0x50, 0x40) << "receiver bit low, transmitter bit high";
  EXPECT_EQ(l.s.read(kTba), 0x10u);
  EXPECT_EQ(l.s.read(kSra) & 0x03, 0x01) << "FFULL goes on the first read";
  EXPECT_EQ(l.s.read(kTba), 0x11u);
  EXPECT_EQ(l.s.read(kTba), 0x12u) << "later bytes overwrote the fourth slot";
  EXPECT_EQ(l.s.read(kSra) & 0x01, 0);
  EXPECT_EQ(l.s.read(kIsr) & 0x02, 0);
  EXPECT_EQ(l.s.op & 0x50, 0x10) << "receiver bit high again, the loop asks for data";
}

TEST(M68340Serial, OutputPortAndIllegalReads) {
  Link l;
  l.s.write(kSetOp, 0x81);
  l.s.write(kSetOp, 0x02);
  // Set and clear writes touch only the bits given as one: 0x81 and 0x02 add up to 0x83, and
  // clearing 0x01 leaves 0x82.
  l.s.write(kClearOp, 0x01);
  EXPECT_EQ(l.s.op, 0x82);
  l.s.write(kCra, 0x04);
  l.s.write(kOpcr, 0xC0);  // OP 6 and 7 follow the transmitters' TxRDY, inverted
  // Only channel A's transmitter is enabled, so bit 6 goes low while bit 7 stays high.
  EXPECT_EQ(l.s.op & 0xC0, 0x80);
  for (uint32_t offset : {0x02u, 0x12u, 0x1Au, 0x1Eu, 0x1Fu, 0x22u}) {
    l.console.clear();
    EXPECT_EQ(l.s.read(offset), 0u) << offset;
    EXPECT_EQ(l.console, "Illegal access\n") << offset;
  }
  l.s.write(kMr1a, 0x13);
  EXPECT_EQ(l.s.read(kMr1a), 0x13u);
}

TEST(M68340Link, MultiplexerResetReplyArrivesByteByByteOnceRtsIsNegated) {
  Link l;
  const Bytes request = mux_reply(0x03, {0x00});  // 7F 03 00 and its CRC
  l.send(request);
  EXPECT_FALSE(l.s.channel[0].rts_asserted) << "TxRTS negated RTS at the end";
  EXPECT_FALSE(l.s.channel[0].tx_enabled);
  const auto got = l.receive(1000);
  EXPECT_EQ(Link::bytes_of(got), mux_reply(0x03, {0xF1, 0xF0}));
  // The first byte came in the clock that completed the request.
  ASSERT_GT(got.size(), 2u);
  // The first byte was delivered one clock before index 0, so index 100 is the same 101-clock
  // spacing that the loop checks for the later bytes.
  EXPECT_EQ(got[1].first, 100);
  for (std::size_t i = 2; i < got.size(); ++i)
    EXPECT_EQ(got[i].first - got[i - 1].first, 101) << "byte " << i;
  ASSERT_GE(l.log.lines.size(), 2u);
  EXPECT_EQ(l.log.lines[0].first, 0x03);
  // Only the prefix is compared, which leaves the CRC out: four characters of arrow and spaces
  // plus three per byte make 13 here and 16 for the reply.
  EXPECT_EQ(l.log.lines[0].second.substr(0, 13), "->  7F 03 00 ");
  EXPECT_EQ(l.log.lines[1].second.substr(0, 16), "<-  7F 03 F1 F0 ");
}

TEST(M68340Link, ReplyWaitsWhileRtsIsAsserted) {
  Link l;
  l.s.write(kCra, 0x80);
  l.deliver(mux_reply(0x01, {0x00}));
  EXPECT_FALSE(l.s.message_ready);
  EXPECT_EQ(l.s.reply_remaining, 0) << "the message waits for RTS";
  l.s.write(kCra, 0x90);
  l.s.clock();
  EXPECT_TRUE(l.s.message_ready);
  EXPECT_EQ(l.s.channel[0].fifo_count, 1) << "first byte at once";
}

TEST(M68340Link, BuiltInMultiplexerReplies) {
  // InputMatrix is global, so the entries are zeroed again at the end. The cases fit an index of 4
  // plus the address with its low bit cleared: address 1 reads entries 4 and 5, address 6 reads 10
  // and 11.
  InputMatrix[4] = 0x21;
  InputMatrix[5] = 0x43;
  InputMatrix[10] = 0x65;
  InputMatrix[11] = 0x87;
  struct Case {
    Bytes message;
    bool answered;
    Bytes payload;
    const char* console;
  };
  for (const Case& k : std::vector<Case>{
           {{0x7F, 0x00, 0x00}, true, {0xF1, 0xF0}, ""},
           {{0x7F, 0x02, 0x70, 0x0C}, true, {0x02, 0x1E, 0x01}, ""},
           {{0x7F, 0x02, 0x70, 0x0D}, true, {0x02, 0x1E, 0x1E}, ""},
           {{0x7F, 0x02, 0x70, 0x0E}, false, {}, ""},
           {{0x7F, 0x02, 0x70}, false, {}, ""},
           {{0x7F, 0x01, 0xB3}, true, {0x02, 0x21, 0x43}, ""},
           {{0x7F, 0x06, 0xB0}, true, {0x02, 0x65, 0x87}, ""},
           {{0x7F, 0x0C, 0xB0}, true, {0x02, 0x00, 0x00}, ""},  // past the switch table
           {{0x7F, 0x0F, 0xBF}, true, {0x02, 0x00, 0x00}, ""},
           {{0x7F, 0x04, 0xD0}, true, {0x01, 0x80}, ""},
           {{0x7F, 0x04, 0xF1, 0x12}, true, {0x03, 0x01, 0x00, 0x03}, ""},
           {{0x7F, 0x04, 0xF1, 0xFA}, false, {}, ""},
           {{0x7F, 0x04, 0xF1, 0xFD}, true, {0x00}, ""},
           {{0x7F, 0x04, 0xF1, 0x33}, true, {0x00}, "Unrecognised\n"},
           {{0x7F, 0x04, 0xA5, 1, 2, 3, 4, 5}, true, {0x00}, ""},
           {{0x7F, 0x12, 0x00}, false, {}, ""},  // reel units: the board answers
           {{0x7F}, false, {}, ""},
       }) {
    Link l;
    // These messages carry no CRC and are answered all the same.
    l.deliver(k.message);
    const Bytes expected = k.answered ? mux_reply(k.message[1], k.payload) : Bytes{};
    Bytes got = l.pending_reply();
    if (l.s.channel[0].fifo_count) got.insert(got.begin(), l.s.channel[0].fifo[0]);
    EXPECT_EQ(got, expected) << std::hex << int(k.message.size() > 1 ? k.message[1] : 0) << " "
                             << int(k.message.size() > 2 ? k.message[2] : 0);
    EXPECT_EQ(l.console, k.console);
  }
  for (int i : {4, 5, 10, 11}) InputMatrix[i] = 0;
}

TEST(M68340Link, FramesAreUnstuffedForTheBoardAndItsRepliesStuffed) {
  Link l;
  // Each doubled 0x7F after the leading one collapses to a single byte, so seven bytes become
  // five.
  l.deliver({0x7F, 0x12, 0x7F, 0x7F, 0x05, 0x7F, 0x7F});
  EXPECT_TRUE(l.s.message_ready);
  EXPECT_EQ(Bytes(l.s.message(), l.s.message() + l.s.message_length()),
            (Bytes{0x7F, 0x12, 0x7F, 0x05, 0x7F}));
  EXPECT_EQ(l.s.reply_remaining, 0) << "reel units are answered by the board";
  l.s.clock();
  EXPECT_EQ(l.s.message_length(), 4 + 1) << "taken once, not unstuffed again";
  l.s.clear_message();
  l.log.lines.clear();

  const Bytes reply = {0x7F, 0x12, 0x01, 0x7F, 0x33};
  l.s.send_message(reply.data(), static_cast<int>(reply.size()));
  ASSERT_EQ(l.log.lines.size(), 1u);
  // The log shows the reply as the board passed it; the doubling appears only in the bytes
  // received further down.
  EXPECT_EQ(l.log.lines[0], (std::pair<uint8_t, std::string>{0x12, "<-  7F 12 01 7F 33"}));
  EXPECT_EQ(l.s.channel[0].fifo_count, 1) << "the first byte is there at once";
  const auto got = l.receive(1000);
  EXPECT_EQ(got.front().first, 0);
  EXPECT_EQ(got.front().second, 0x7F);
  EXPECT_EQ(Link::bytes_of(got), (Bytes{0x7F, 0x12, 0x01, 0x7F, 0x7F, 0x33}));
  EXPECT_EQ(got[1].first, 100);
}

TEST(M68340Link, MuxRepliesDoubleTheirFrameBytes) {
  // Switch bytes of 0x7F in a status reply are doubled like any other frame byte.
  InputMatrix[4] = 0x7F;
  Link l;
  l.deliver({0x7F, 0x00, 0xB0});
  Bytes got = l.pending_reply();
  got.insert(got.begin(), l.s.channel[0].fifo[0]);
  const Bytes frame = mux_reply(0x00, {0x02, 0x7F, 0x00});
  Bytes stuffed = {frame[0]};
  // The leading 0x7F marks the frame and stays single, so doubling starts at index 1 and covers
  // the CRC as well. The payload part becomes 02 7F 7F 00.
  for (std::size_t i = 1; i < frame.size(); ++i) {
    stuffed.push_back(frame[i]);
    if (frame[i] == 0x7F) stuffed.push_back(0x7F);
  }
  EXPECT_EQ(got, stuffed);
  InputMatrix[4] = 0;
}

TEST(M68340Link, OverlongMessageIsDroppedAsAFramingError) {
  Link l;
  Bytes frame = {0x7F, 0x02, 0xAF, 70};
  // The filler runs from 0x20 to 0x65 and so never holds a 0x7F, which would bring unstuffing into
  // the test. The frame is 74 bytes long.
  for (int i = 0; i < 70; ++i) frame.push_back(static_cast<uint8_t>(0x20 + i));
  l.s.write(kCra, 0x04);
  for (uint8_t b : frame) {
    ASSERT_TRUE(l.clock_until([&] { return (l.s.read(kSra) & 0x04) != 0; }));
    l.s.write(kTba, b);
  }
  for (int i = 0; i < 300; ++i) l.s.clock();
  EXPECT_EQ(l.s.message_length(), 0);
  EXPECT_FALSE(l.s.message_ready);
  ASSERT_FALSE(l.log.lines.empty());
  EXPECT_EQ(l.log.lines.back().first, 0x02);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test.
  EXPECT_EQ(l.log.lines.back().second.rfind("Framing error", 0), 0u);
  // The next message is taken normally.
  l.s.write(kTba, 0x7F);
  l.s.clock();
  l.s.write(kTba, 0x12);
  for (int i = 0; i < 300; ++i) l.s.clock();
  EXPECT_EQ(l.s.message_length(), 2);
}

TEST(M68340Link, SecondMessageDuringAReplyIsStillHandled) {
  Link l;
  l.deliver({0x7F, 0x00, 0x00});
  l.s.clear_message();
  l.s.clock();
  ASSERT_GT(l.s.reply_remaining, 0);
  l.console.clear();
  l.deliver({0x7F, 0x01, 0xD0});
  EXPECT_EQ(l.console, "Oops message is still being sent!\n");
  Bytes got = l.pending_reply();
  // The first reply's opening byte is still unread in the FIFO, so the second reply's opening byte
  // is the newest entry, not entry 0. The queue itself then holds only the second reply.
  got.insert(got.begin(), l.s.channel[0].fifo[l.s.channel[0].fifo_count - 1]);
  EXPECT_EQ(got, mux_reply(0x01, {0x01, 0x80}));
}

}  // namespace
