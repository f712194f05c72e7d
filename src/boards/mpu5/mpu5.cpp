/*
 * Emulates the MPU5 board around its 68340 processor. Memory accesses arrive with a chip select
 * and go to ROM, RAM or an I/O window, where the high digit of the offset picks the key reader,
 * the DUART or the ASIC. Register writes update lamp, LED, meter, display and sound state, and
 * changes are published through the owner. The step hooks at the end drive what runs on time: reel
 * and lamp upkeep, the DUART, the hoppers and serial messages. The debugger reads and writes
 * through peek and poke, which avoid the side effects of a real access.
 */
#include "boards/mpu5/mpu5.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>

#include "boards/mpu5/tmpu5.h"
#include "cpu/m68000/mc68000_impl.h"
#include "cpu/m68340/crc16.h"
#include "machine/board_step.h"
#include "machine/settings.h"
#include "machine/sound_bridge.h"
#include "sound/sample.h"

namespace {

constexpr uint32_t kCs1BaseRegister = sim40_module::kCsBase + 8 + 4;

// Mirrors the low four bits and drops the rest: 0x3 (0011) becomes 0xC (1100), and 0xA becomes
// 0x5.
uint8_t reverse_nibble(uint32_t v) {
  return static_cast<uint8_t>((v & 1) << 3 | (v & 2) << 1 | (v & 4) >> 1 | (v & 8) >> 3);
}

const settings_record::BoardOptions& board_options() {
  return settings.board_options;
}

}  // namespace

MPU5::MPU5() {
  serial.switch_inputs = InputMatrix;
}

void MPU5::InputByte::SetTestSwitch(bool held) {
  // The board thread changes other bits of the byte (the coin debounce).
  if (held)
    InputMatrix[kAuxByte].fetch_or(kTestSwitch);
  else
    InputMatrix[kAuxByte].fetch_and(static_cast<uint8_t>(~kTestSwitch));
}

// Returns before formatting when no diagnostic sink is wired, which keeps calls on hot paths
// cheap. Longer text is cut to 159 characters by vsnprintf.
void MPU5::log(const char* format, ...) const {
  if (!diag.wired()) return;
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  diag.line(text, kLogCategory);
}

// Read from the chip-select register on each access, so the I/O window follows when the program
// moves it. The low byte is masked off, which makes a minus io_base() the offset within the
// window.
uint32_t MPU5::io_base() const {
  return sim.regs.get32(kCs1BaseRegister) & 0xFFFFFF00u;
}

// Program fetches, joined most significant byte first: 0x12 then 0x34 gives 0x1234. Only selects 1
// (ROM) and 4 (RAM) supply data; others are logged and read as 0. Unlike read_bytes, no watchpoint
// is tested.
uint32_t MPU5::fetch_bytes(uint32_t a, int cs, int size, const char* what) {
  if (cs == 1 || cs == 4) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
      v = v << 8 | (cs == 1 ? rom_byte(a + static_cast<uint32_t>(i))
                            : ram_byte(a + static_cast<uint32_t>(i)));
    return v;
  }
  log("Read (%s) from %d %d\n", what, static_cast<int>(a), cs);
  return 0;
}

uint32_t MPU5::fetch8(uint32_t a, int cs) {
  return fetch_bytes(a, cs, 1, "BYTE");
}

uint32_t MPU5::fetch16(uint32_t a, int cs) {
  return fetch_bytes(a, cs, 2, "WORD");
}

uint32_t MPU5::fetch32(uint32_t a, int cs) {
  return fetch_bytes(a, cs, 4, "DWORD");
}

// Runs for instruction words, so it skips the loop of fetch_bytes; an unsupported select gives 0
// without a log line.
uint32_t MPU5::fetch_opcode(uint32_t a, int cs) {
  if (cs == 1) return static_cast<uint32_t>(rom_byte(a) << 8 | rom_byte(a + 1));
  if (cs == 4) return static_cast<uint32_t>(ram_byte(a) << 8 | ram_byte(a + 1));
  return 0;
}

uint32_t MPU5::read_bytes(uint32_t a, int cs, int size) {
  // The message does not stop the access; the read below still takes place.
  if ((size == 2 && (a & 1)) || (size == 4 && (a & 3))) print("Address exception\n");
  uint32_t v = 0;
  switch (cs) {
    case 1:
      for (int i = 0; i < size; ++i) v = v << 8 | rom_byte(a + static_cast<uint32_t>(i));
      break;
    case 2: {
      const uint32_t off = a - io_base();
      const uint32_t block = off & 0xF0;
      // A word read of the key reader block is served as a single byte read at the same address.
      // Other word and long reads of the window are only logged and give 0.
      if (size == 1 || (size == 2 && block == 0xD0)) {
        v = read_io8(a);
      } else if (block == 0xF0 && size == 2) {
        log("Read (WORD) from %d\n", static_cast<int>(off & 0x0F));
      } else if (size == 2) {
        log("Read (WORD) from IO %d %d\n", static_cast<int>(off), 2);
      } else {
        log("Read (DWORD) from IO %d %d\n", static_cast<int>(off), 2);
      }
      break;
    }
    case 3:
    case 4:
      // A word or long in the last bytes wraps to the start of the RAM.
      for (int i = 0; i < size; ++i) v = v << 8 | ram_byte(a + static_cast<uint32_t>(i));
      break;
    default:
      break;
  }
  // Tested after the read because the watch is given the value that was read.
  owner->test_read_watch(a, v, true);
  return v;
}

uint32_t MPU5::read8(uint32_t a, int cs) {
  return read_bytes(a, cs, 1);
}

uint32_t MPU5::read16(uint32_t a, int cs) {
  return read_bytes(a, cs, 2);
}

uint32_t MPU5::read32(uint32_t a, int cs) {
  return read_bytes(a, cs, 4);
}

// The watch is tested before anything changes. Selects without a case, ROM among them, drop the
// write.
void MPU5::write_bytes(uint32_t a, uint32_t value, int cs, int size) {
  owner->test_write_watch(a, value, true);
  switch (cs) {
    case 2: {
      const uint32_t off = a - io_base();
      const uint32_t block = off & 0xF0;
      if (size == 1 || (size == 2 && block == 0xD0)) {
        write_io8(a, static_cast<uint8_t>(value));
      } else if (block == 0xF0) {
        log(size == 2 ? "Write (WORD) to %d %d\n" : "Write (DWORD) to %d %d\n",
            static_cast<int>(off & 0x0F), static_cast<int>(value));
      } else {
        log(size == 2 ? "Write (WORD) to IO %d %d\n" : "Write (DWORD) to IO %d %d\n",
            static_cast<int>(off), static_cast<int>(value));
      }
      return;
    }
    case 3:
    case 4:
      // Stores the most significant byte first: for a word 0x1234 the shifts are 8 and 0, so 0x12
      // lands at the lower address. The mask wraps the address and relies on kRamSize being a
      // power of two.
      for (int i = 0; i < size; ++i)
        ram[(a + static_cast<uint32_t>(i)) & (kRamSize - 1)] =
            static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
      return;
    default:
      return;
  }
}

void MPU5::write8(uint32_t a, uint32_t value, int cs) {
  write_bytes(a, value & 0xFF, cs, 1);
}

void MPU5::write16(uint32_t a, uint32_t value, int cs) {
  write_bytes(a, value & 0xFFFF, cs, 2);
}

void MPU5::write32(uint32_t a, uint32_t value, int cs) {
  write_bytes(a, value, cs, 4);
}

void MPU5::show_alpha() {
  owner->PublishAlpha(displays.data(), static_cast<int>(displays.size()));
}

// Inputs are worked out on demand: the DUART input port and the hopper optics are refreshed just
// before the register that shows them is read. The key reader answers with its output bit at any
// offset of its block.
uint8_t MPU5::read_io8(uint32_t a) {
  const uint32_t off = a - io_base();
  switch (off & 0xF0) {
    case 0xD0:
      return keys.output_bit;
    case 0xE0:
      refresh_input_port();
      return duart.read_register(static_cast<int>(off & 0x0F));
    case 0xF0:
      refresh_optic();
      return read_asic(static_cast<int>(off & 0x0F));
    default:
      log("Read (BYTE) from IO %d %d\n", static_cast<int>(off), 2);
      return 0;
  }
}

void MPU5::write_io8(uint32_t a, uint8_t value) {
  const uint32_t off = a - io_base();
  switch (off & 0xF0) {
    case 0xD0:
      write_key_reader(static_cast<int>(off & 0x0F), value);
      return;
    case 0xE0:
      duart.write_register(static_cast<int>(off & 0x0F), value);
      // Has to follow the register write, as it acts on the pins and the change mask that the
      // DUART holds afterwards.
      output_port_written();
      return;
    case 0xF0:
      write_asic(a, static_cast<int>(off & 0x0F), value);
      return;
    default:
      log("Write (BYTE) to IO %d %d\n", static_cast<int>(off), value);
      return;
  }
}

// Composes the DUART input pins. Bit 0 is the DIP switch of the selected column, bit 4 the meter
// sense, and bit 5 is set while any of output pins 0 to 3 is low.
void MPU5::refresh_input_port() {
  uint8_t ip = 0x06;
  // Column 1 reads bit 7 of the first switch bank and column 8 reads bit 0. Column 0 means none is
  // selected and would shift by 8, hence the test.
  if (asic.column != 0 && (settings.dip_switches[0].load() >> (8 - asic.column)) & 1) ip |= 0x01;
  const bool meter_sense = board_options().sec_fitted.load() ? sec.data_out() == 0 : asic.reg9 == 0;
  if (meter_sense) ip |= 0x10;
  if ((duart.output_pins & 0x0F) != 0x0F) ip |= 0x20;
  duart.IP = ip;
}

// Derives the optic bits from the configured hopper type. Types 0 and 2 pass output pin 1, and for
// the second hopper pin 3, to the optic reading; type 1 subtracts two readings of the first hopper
// from 3. An unlisted type gives 0.
void MPU5::refresh_optic() {
  const uint8_t pins = duart.output_pins;
  uint8_t optic = 0;
  switch (board_options().mpu5_hopper_type.load()) {
    case 0:
      optic = hopper1.read_optic1(1, pins & 0x02);
      break;
    case 1:
      optic =
          static_cast<uint8_t>(3 - hopper1.read_optic2(1, false) - hopper1.read_optic1(2, false));
      break;
    case 2:
      optic = static_cast<uint8_t>(hopper1.read_optic1(1, pins & 0x02) +
                                   hopper2.read_optic1(4, pins & 0x08));
      break;
    default:
      break;
  }
  if (optic == asic.optic) return;
  asic.optic = optic;
}

// Acts only on pins that changed, so rewriting the same level never clocks the display twice. The
// motor pins are active low: pin 0 low runs hopper 1 and pin 2 low runs hopper 2.
void MPU5::output_port_written() {
  const uint8_t changed = duart.output_changed;
  if (changed == 0) return;
  const uint8_t pins = duart.output_pins;
  if (changed & 0x01) hopper1.set_motor((pins & 0x01) == 0);
  if (changed & 0x04) hopper2.set_motor((pins & 0x04) == 0);
  alpha& d = displays[0];
  if (changed & 0x20) d.set_reset_line((pins >> 5) & 1);
  // Pin 6 is the clock and pin 7 the data, so a change of pin 7 alone does nothing until the clock
  // moves.
  if (changed & 0x40) d.clock_bit((pins >> 6) & 1, (pins >> 7) & 1);
  if (d.text_changes || d.brightness_changes) show_alpha();
}

uint8_t MPU5::read_asic(int reg) {
  switch (reg) {
    case 1:
      return asic.dsp_status;
    case 2: {
      // Answers 0x85 from reset until the first start command clears dsp_idle; after that the
      // register gives the number of playing voices, or 0 without a sound engine.
      if (asic.dsp_idle) return 0x85;
      Sample* engine = SampleEngine.load();
      return static_cast<uint8_t>(engine ? engine->voices_playing() : 0);
    }
    case 8:
    case 10:
      return static_cast<uint8_t>(asic.crc);
    case 11:
      return 0;
    case 13: {
      // The optic bits are combined with four switches of the selected column in the high nibble:
      // with column 2 and InputMatrix[1] at 0x05, the switches add 0x50.
      uint8_t v = asic.optic;
      if (asic.column >= 1 && asic.column <= 4)
        v |= static_cast<uint8_t>((InputMatrix[asic.column - 1u].load() & 0x0F) << 4);
      return v;
    }
    case 14:
      return 0xFF;
    case 15: {
      // Inverted, so an active input reads as 0. The value is taken before the debounce below, so
      // the read that releases a pending input still shows it as held.
      const auto v = static_cast<uint8_t>(
          ~(board_options().CoinMech.load() << 2 | InputMatrix[kAuxByte].load()));
      // The debounce counts reads of this register, not time. From 3, the first read leaves 2, the
      // second leaves 1 and clears the pending bits, and the third shows them released and leaves
      // 0.
      const int32_t debounce = AuxInputDebounce;
      if (debounce != 0) {
        AuxInputDebounce = debounce - 1;
        // The main thread sets other bits of the byte meanwhile.
        if (debounce - 1 == 1)
          InputMatrix[kAuxByte].fetch_and(static_cast<uint8_t>(~AuxInputPending.load()));
      }
      return v;
    }
    default:
      log("Read (BYTE) from %d\n", reg);
      return 0;
  }
}

void MPU5::write_asic(uint32_t address, int reg, uint8_t value) {
  Asic& s = asic;
  // The change flags describe this one write; a flag left over from an earlier write would trigger
  // the actions below again.
  s.changed1 = s.changed3 = s.changed5 = s.changed7 = s.changed9 = 0;
  auto store = [](uint8_t& field, uint8_t& flag, uint8_t v) {
    if (field != v) flag = 1;
    field = v;
  };
  switch (reg) {
    case 1:
      store(s.lamp_data, s.changed1, value);
      break;
    case 3:
      store(s.led_mask, s.changed3, value);
      break;
    case 5: {
      store(s.column_select, s.changed5, value);
      const auto low = static_cast<uint8_t>(~value);
      // The select is active low and the lowest zero bit wins: 0xFB inverts to 0x04, which has two
      // trailing zeros, giving column 3. 0xFF selects nothing and gives 0.
      s.column = low ? static_cast<uint8_t>(std::countr_zero(low) + 1) : 0;
      break;
    }
    case 7:
      store(s.reg7, s.changed7, value);
      break;
    case 9:
      store(s.reg9, s.changed9, value);
      break;
    case 11: {
      // Bits 4 and 5 are the status lights; bit 6 requests a sound command, which runs further
      // down once the register is stored.
      const auto status = static_cast<uint8_t>(value & 0x30);
      if (status != s.status) s.status_changed = 1;
      s.status = status;
      if (value & 0x40) s.dsp_command = 1;
      break;
    }
    case 13:
      s.crc = crc16_a001(s.crc, value);
      break;
    default:
      log("Write (BYTE) to %d %d\n", reg, value);
      break;
  }

  // Lamp and LED data take effect only when the select changes to a real column, so registers 1
  // and 3 must be written before register 5. Writing the same select again strobes nothing.
  if (s.changed5 && s.column != 0) {
    const int column = s.column - 1;
    if (lamp_store.write_strobe(s.lamp_data, column, 0, kLampHold))
      owner->PublishLamps(lamp_store, lamps::kLamps);
    leds.write_segment(s.led_mask, static_cast<uint8_t>(~s.column_select), column);
    if (LedRefreshNeeded(owner->host(), leds, shown_leds)) owner->PublishLeds(leds);
  }
  if (s.dsp_command) {
    s.dsp_command = 0;
    run_dsp_command();
  }
  if (s.status_changed) {
    s.status_changed = 0;
    owner->ShowStatus();
    log("Write (BYTE) to LED %08x %02x %02x", static_cast<unsigned>(address), 2u, value);
  }
  // Without a SEC the byte drives the meters directly. With one, the inverted bits 2, 0 and 1 are
  // its enable, data and clock; the clock goes last so that it sees the enable and data of the
  // same write.
  if (s.changed9) {
    if (!board_options().sec_fitted.load()) {
      meter_store.write(s.reg9);
    } else {
      const auto lines = static_cast<uint8_t>(~s.reg9);
      sec.enable(lines & 0x04);
      sec.data_in(lines & 0x01);
      sec.clock(lines & 0x02);
      if (sec.counter_changed) owner->CountSec();
    }
  }
}

// Carries out the command block whose address is stored in ROM at kDspBlockPointer. Byte 0 is the
// command, byte 1 the channel, and bytes 2 to 5 the sample number, most significant first. The
// chip select is found once, from the start of the block, and used for all its bytes.
void MPU5::run_dsp_command() {
  const uint32_t block = fetch32(kDspBlockPointer, 1);
  const int cs = chip_select(block, 0);
  // The block lies in ROM or RAM; read it as memory, whichever RAM select holds it.
  const auto at = [&](uint32_t i) -> uint32_t {
    const uint32_t a = block + i;
    return cs == 1 ? rom_byte(a) : cs == 3 || cs == 4 ? ram_byte(a) : 0;
  };
  const uint32_t command = at(0);
  uint32_t channel = at(1);
  // Channel 4 shares voice 3, for starting as well as for stopping.
  if (channel == 4) channel = 3;
  switch (command) {
    case 0x02:
    case 0x22:
    case 0x42: {
      const uint32_t sample = at(2) << 24 | at(3) << 16 | at(4) << 8 | at(5);
      log("Start command %02x channel %02x sample %08x\n", command, channel, sample);
      sound_bridge::PlayVoice(static_cast<int>(sample), static_cast<int>(channel));
      asic.dsp_idle = 0;
      asic.dsp_status = 3;
      break;
    }
    case 0x05:
    case 0x25:
    case 0x45:
      log("Stop command %02x channel %02x sample %08x\n", command, channel, 0u);
      sound_bridge::StopVoice(static_cast<int>(channel));
      asic.dsp_status = 3;
      break;
    case 0x06:
      sound_bridge::StopVoices();
      asic.dsp_status = 3;
      break;
    case 0x0C:
      asic.dsp_status = 3;
      break;
    // An unknown command leaves dsp_status as it was, unlike the handled ones, which set it to 3.
    default:
      log("Unknown dsp command %02x %02x %02x %02x\n", command, channel, at(2), at(3));
      break;
  }
}

// Fills the five configuration bytes behind the header from the current settings. The second DIP
// bank is split high nibble first with each nibble mirrored: 0x12 gives 0x08 and then 0x04.
void MPU5::load_key_bytes() {
  const auto& k = settings.key_settings;
  const uint8_t dip2 = settings.dip_switches[1].load();
  keys.bytes[KeyReader::kHeader + 0] = static_cast<uint8_t>(k.stake_key.load() & 7);
  keys.bytes[KeyReader::kHeader + 1] = reverse_nibble(dip2 >> 4);
  keys.bytes[KeyReader::kHeader + 2] = reverse_nibble(dip2 & 0x0F);
  keys.bytes[KeyReader::kHeader + 3] = reverse_nibble(k.percentage_key.load() & 0x0F);
  keys.bytes[KeyReader::kHeader + 4] = k.jackpot_key.load();
}

// Bit-serial key reader: offsets 4 and 5 set the data line, 6 and 7 the clock. A rising clock puts
// out the top bit of the current byte, and a falling clock shifts to the next one.
void MPU5::write_key_reader(int offset, uint8_t value) {
  KeyReader& k = keys;
  switch (offset) {
    case 5:
      // A restart reloads the settings, so changed keys show up on the next readout, and begins at
      // the first configuration byte, skipping the header. The write then counts as a data write
      // too.
      load_key_bytes();
      k.pointer = KeyReader::kHeader;
      k.bit_count = 0;
      k.current = k.bytes[k.pointer];
      [[fallthrough]];
    case 4:
      k.data_in = value & 1;
      // A data write while the clock is high marks this clock pulse as a control condition; the
      // falling edge that follows then shifts no bit.
      if (k.clock) k.data_moved = 1;
      return;
    case 6:
    case 7: {
      const uint8_t level = value != 0;
      if (!level && k.clock && !k.data_moved) {
        k.shift_in = k.data_in;
        k.current = static_cast<uint8_t>(k.current << 1);
        // After eight shifts the next byte is loaded. With 'W' (0x57) as the current byte, the
        // first rising edge gives 0, the fall shifts it to 0xAE, and the next rise gives 1.
        if (++k.bit_count == 8) {
          k.bit_count = 0;
          // Past the last configuration byte the reader sends zeros.
          if (k.pointer < KeyReader::kBytes) ++k.pointer;
          k.current = k.pointer < KeyReader::kBytes ? k.bytes[k.pointer] : 0;
        }
      } else if (level && !k.clock) {
        k.output_bit = k.current >> 7;
      }
      k.clock = level;
      k.data_moved = 0;
      return;
    }
    default:
      return;
  }
}

void MPU5::serial_display(int unit, const uint8_t* payload, int count) {
  // Units 2 and 3 have no display behind them.
  if (unit > 1) return;
  // Display 0 is the one clocked through the DUART pins, so serial units 0 and 1 use displays 1
  // and 2.
  alpha& d = displays[static_cast<std::size_t>(unit + 1)];
  d.enabled = 1;
  d.write_bytes(payload, count);
  if (d.text_changes || d.brightness_changes) show_alpha();
}

// The payload holds up to three blocks in fixed order: LEDs, lamps from 64 and lamps from 128. The
// return value of each write_packet tells where the next block starts.
void MPU5::serial_lamps(int unit, const uint8_t* p, int count) {
  int used = 0;
  for (int block = 0; block < 3 && used < count; ++block) {
    const uint8_t* b = p + used;
    const int left = count - used;
    // A block starting with 0 is empty and takes two bytes, yet still uses up its place: after 00
    // 00 the next block goes to the lamps from 64. The minimum keeps a cut-off block inside the
    // payload.
    if (b[0] == 0) {
      used += std::min(2, left);
      continue;
    }
    if (block == 0) {
      used += leds.write_packet(b, left, 8, unit);
      owner->PublishLeds(leds);
    } else {
      used += lamp_store.write_packet(b, left, block == 1 ? 64 : 128, unit);
      owner->PublishLamps(lamp_store, lamps::kLamps);
    }
  }
}

// Routes a frame by its address byte: below 0x10 to the displays and lamps, 0x10 to 0x1F to the
// reel units. Frames shorter than three bytes lack a command and are dropped.
void MPU5::handle_serial_message(const uint8_t* message, int length) {
  length = std::clamp(length, 0, serial40_module::kMessageSize);
  if (length < 3) return;
  const uint8_t address = message[1];
  const uint8_t command = message[2];
  // The low nibble of the command is the payload length, and 0xF means that the length is in byte
  // 3. So 0xA5 has 5 bytes from byte 3, while 0xAF followed by 20 has 20 bytes from byte 4.
  const int start = (command & 0x0F) == 0x0F ? 4 : 3;
  int count = (command & 0x0F) == 0x0F ? (length > 3 ? message[3] : 0) : command & 0x0F;
  // A count past the frame stops at its end.
  count = std::clamp(count, 0, std::max(length - start, 0));
  // Bits 1 and 2 of the address: 0x02 is display unit 1 and 0x12 is reel unit 1.
  const int unit = (address >> 1) & 3;
  if (address < 0x10) {
    if ((command & 0xF0) == 0xA0)
      serial_display(unit, message + start, count);
    else if ((command & 0xF0) == 0xB0)
      serial_lamps(unit, message + start, count);
    return;
  }
  if (address >= 0x20 || unit > 1) return;
  reel5& r = reel_units[static_cast<std::size_t>(unit)];
  // The reel unit gets the whole frame in a full-size copy, because it writes its reply into the
  // same buffer.
  std::array<uint8_t, serial40_module::kMessageSize> buffer{};
  std::copy_n(message, length, buffer.begin());
  const int reply = r.handle_message(buffer.data(), length, static_cast<int>(buffer.size()));
  if (r.lamps_changed) owner->ShowReelLamps();
  if (reply > 0) serial.send_message(buffer.data(), reply);
}

// Runs once every kTickSteps steps. The order matters for the reels: the optos are set from the
// present positions, the units then interpret their commands against them, and only then are the
// resulting steps applied.
void MPU5::periodic_work() {
  TMPU5& sys = *owner;
  for (std::size_t u = 0; u < reel_units.size(); ++u) {
    reel5& r = reel_units[u];
    for (int i = 0; i < reel5::kChannels; ++i) {
      const int position = reel_store.position[u * 5 + static_cast<std::size_t>(i)];
      // Channel 0 uses bit 3, channel 1 bit 4, and so on.
      const auto bit = static_cast<uint8_t>(8 << i);
      reel5::Channel& c = r.channels[static_cast<std::size_t>(i)];
      // The opto is active around the zero position, at 0 to 2 and from 94 up. The active bit is
      // cleared in opto_state but collected in opto_latch, which is not cleared here, so a short
      // pass is still seen later.
      if (position < 3 || position > 93) {
        c.opto = 1;
        r.opto_latch |= bit;
        r.opto_state &= static_cast<uint8_t>(~bit);
      } else {
        c.opto = 0;
        r.opto_state |= bit;
      }
    }
  }
  for (reel5& r : reel_units) r.interpret();
  bool moved = false;
  for (std::size_t u = 0; u < reel_units.size(); ++u)
    for (int i = 0; i < reel5::kChannels; ++i) {
      const reel5::Channel& c = reel_units[u].channels[static_cast<std::size_t>(i)];
      if (c.step_pending) reel_store.step_reel(c.phase, static_cast<int>(u) * 5 + i);
    }
  for (uint8_t c : reel_store.changed) moved = moved || c != 0;
  if (moved) sys.PublishReels(reel_store);
  if (lamp_store.decay(kAsicLamps)) owner->PublishLamps(lamp_store, lamps::kLamps);
  if (leds.decay()) owner->PublishLeds(leds);
  // The meter pulse has to end for the cash accounting to count it.
  if (meter_store.tick()) sys.CountMeters();
}

// The hooks that run_board_step uses for this board: periodic work is counted in steps, while the
// DUART and hoppers advance by the cycles an instruction took.
template <>
struct StepHooks<MPU5> {
  [[gnu::always_inline]] static void before_instruction(MPU5& self) {
    if (++self.step_counter >= MPU5::kTickSteps) {
      self.step_counter = 0;
      self.periodic_work();
    }
  }

  [[gnu::always_inline]] static int run_instruction(MPU5& self) {
    return self.step_with_modules(self);
  }

  [[gnu::always_inline]] static void after_instruction(MPU5& self, TraceEntry&, int cycles,
                                                       bool run) {
    self.duart.clock(cycles);
    // The DUART is clocked first so that a request raised by these cycles is seen at once. Jumper
    // J2 selects the level: 3 without it, 5 with it.
    if (self.duart.interrupt_request())
      self.external_interrupt(3 + 2 * (board_options().J2.load() ? 1 : 0), self.duart.IVR);
    if (!run) return;
    self.hopper_cycles += cycles;
    if (self.hopper_cycles > MPU5::kHopperCycles) {
      // Subtracting instead of zeroing carries the overshoot into the next period, so the hoppers
      // keep their average rate.
      self.hopper_cycles -= MPU5::kHopperCycles;
      self.hopper1.tick();
      self.hopper2.tick();
    }
    // The handler works on the serial module's own message, so it is cleared only after handling.
    if (self.serial.message_ready) {
      self.handle_serial_message(self.serial.message(), self.serial.message_length());
      self.serial.clear_message();
    }
  }
};

int MPU5::execute() {
  // The cycles are in cycle_total; leaving them out of the result saves a register a step.
  run_board_step(*owner, *this);
  return 0;
}

// Debugger read that changes nothing: no watch test, no log line, no optic refresh and no debounce
// count. It gives -1 where there is no value to show, which includes the DUART registers.
int32_t MPU5::peek(uint32_t a) const {
  switch (chip_select(a, 0)) {
    case 1:
      return rom_byte(a);
    case 2: {
      const uint32_t off = a - io_base();
      switch (off & 0xF0) {
        case 0xD0:
          return keys.output_bit;
        case 0xF0:
          switch (off & 0x0F) {
            case 1:
              return asic.dsp_status;
            case 8:
            case 10:
              return static_cast<uint8_t>(asic.crc);
            case 13:
              return asic.optic | (asic.column >= 1 && asic.column <= 4
                                       ? (InputMatrix[asic.column - 1u].load() & 0x0F) << 4
                                       : 0);
            case 14:
              return 0xFF;
            case 15:
              return static_cast<uint8_t>(
                  ~(board_options().CoinMech.load() << 2 | InputMatrix[kAuxByte].load()));
            default:
              return -1;
          }
        default:
          return -1;
      }
    }
    case 3:
    case 4:
      return ram_byte(a);
    default:
      return -1;
  }
}

// Debugger write; only RAM takes it, and ROM and I/O addresses are ignored.
void MPU5::poke(uint32_t a, uint8_t value) {
  const int cs = chip_select(a, 0);
  if (cs == 3 || cs == 4) ram[a & (kRamSize - 1)] = value;
}

void MPU5::reset_board() {
  step_counter = 0;
  mc68340::reset();
  meter_store.reset();
  for (alpha& d : displays) d.reset();
  duart.reset();
  hopper1.reset();
  hopper2.reset();
  sec.reset();
  asic.reg9 = 0;
  asic.optic = 0;
  asic.dsp_command = 0;
  asic.dsp_status = 0x99;
  asic.dsp_data = 0x85;
  asic.dsp_idle = 1;
  keys.clock = 0;
  keys.data_in = 0;
  keys.shift_in = 0;
  keys.bit_count = 0;
  keys.pointer = 0;
  // With the pointer at 0, a readout that follows reset without a restart sends 'W' first and then
  // the bytes from index 1 on.
  keys.current = 'W';
  load_key_bytes();
  show_alpha();
  hopper_cycles = 0;
  // Cleared together with the debounce count, so a coin pulse cut short by the reset does not stay
  // held.
  InputMatrix[kAuxByte] = 0;
  AuxInputDebounce = 0;
}
