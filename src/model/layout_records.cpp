/*
 * Turns the live settings into tagged layout records and back. WriteLayoutRecords appends them to
 * one buffer in ascending tag order. Reading goes through walk_records, which checks the bounds
 * and passes each known record to a callback: ReadLayoutRecords applies it to both the settings
 * and the configuration model, LayoutRecordsEnd ignores it. ReadLayoutTitle walks on its own and
 * stops quietly at damage instead of throwing.
 */
#include "model/layout_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "machine/settings.h"
#include "model/config_model.h"

using config::Check;
using config::Edit;
using config::Radio;

namespace {

// The most content bytes of each tag that are passed on when reading, indexed by tag. Record 11 is
// 8 coins x 4 tables x 4 bytes = 128, record 34 is 10 x 6 x 4 = 240. The writer does not consult
// this table, so a record that changes size must change in both places.
constexpr int kSizes[kLayoutLastTag + 1] = {
    0,   0,   0, 0,    0, 0,                    // 0-5 reserved
    4,   4,   4, 4,    4,                       // 6-10
    128, 101, 8,                                // 11-13
    4,   4,   4, 4,    4, 4,                    // 14-19
    8,   8,                                     // 20-21
    4,   4,   4, 4,    4, 4, 4, 4, 4, 4, 4, 4,  // 22-33
    240, 4,   4, 1024,                          // 34-37
};

// Shifting the unsigned value gives the same byte order on any host; -1 becomes four 0xFF bytes.
void put32(std::vector<uint8_t>& out, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  std::size_t at = out.size();
  out.resize(at + 4);
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// Needs four readable bytes at p. Each byte is widened to unsigned first, so that the shift by 24
// cannot run into the sign bit of an int.
int32_t get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// Stops at the first zero byte or after N - 1 characters, so content without a terminator is still
// bounded: N = 101 gives at most 100 characters.
template <std::size_t N>
std::string field_text(const uint8_t* p, std::size_t available) {
  std::size_t n = std::min(available, N - 1);
  const void* zero = std::memchr(p, 0, n);
  if (zero) n = static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - p);
  return std::string(reinterpret_cast<const char*>(p), n);
}

template <std::size_t N>
void store_text(std::array<char, N>& field, const std::string& text) {
  // Clearing first removes the tail of a longer earlier text and leaves the last byte as
  // terminator, since at most N - 1 bytes are copied.
  field.fill(0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// Shows the low eight bits only: 0x11F gives "1F".
std::string hex2(int v) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

// One record's content, as far as the file holds it.
struct Content {
  // Points into the caller's buffer, so it is valid only while that buffer is.
  const uint8_t* p;
  std::size_t n;
  std::optional<int32_t> i32(std::size_t index) const {
    // A value cut short counts as absent: with n = 6, index 0 is read and index 1, which needs 8
    // bytes, gives nullopt.
    if (4 * index + 4 > n) return std::nullopt;
    return get32(p + 4 * index);
  }
};

}  // namespace

std::vector<uint8_t> WriteLayoutRecords() {
  const auto& m = settings.machine_options;
  const auto& b = settings.board_options;
  const auto& v = settings.coin_values;
  std::vector<uint8_t> out;
  out.reserve(2048);
  auto record = [&out](int tag, const std::vector<int32_t>& values) {
    put32(out, tag);
    put32(out, static_cast<int32_t>(4 * values.size()));
    for (int32_t x : values) put32(out, x);
  };
  auto text = [&out](int tag, const char* field, std::size_t size) {
    put32(out, tag);
    put32(out, static_cast<int32_t>(size));
    std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, field, size);
  };
  // These empty records are needed: walk_records goes past the first record only when its tag is
  // 0.
  for (int tag = 0; tag <= 5; ++tag) record(tag, {});
  record(6, {m.Reel});
  record(7, {m.Hopper});
  record(8, {m.DataType});
  // As in the game file: 4 and 5 stand for the last two displays.
  record(9, {m.LED >= 2 ? m.LED + 2 : m.LED.load()});
  record(10, {m.Extender});
  // Grouped by coin, not by table: OutMeter of coin 2 is value 4 * 2 + 1 = 9. The table order must
  // match the coin_table call that reads the record.
  std::vector<int32_t> coins;
  for (int n = 0; n < 8; ++n)
    for (const auto* t : {&v.InMeter, &v.OutMeter, &v.InTriac, &v.OutTriac})
      coins.push_back((*t)[n]);
  record(11, coins);
  text(12, settings.game_identity.name.data(), settings.game_identity.name.size());
  text(13, settings.game_identity.version.data(), settings.game_identity.version.size());
  record(14, {m.AudioType});
  // Records 15 and 18 are placeholders that keep the tags consecutive; apply_record ignores them.
  record(15, {0});
  record(16, {settings.sense.MeterSense});
  record(17, {settings.sense.TriacSense});
  record(18, {0});
  record(19, {m.Volume});
  record(20, {b.reel_lamp_x, b.reel_lamp_y});
  record(21, {settings.sense.MeterSenseMask, settings.sense.TriacSenseMask});
  record(22, {b.lvd});
  record(23, {b.aux_invert});
  record(24, {b.hopper_input_bits});
  record(25, {b.CoinMech});
  record(26, {b.door_invert});
  record(27, {b.TwoLines});
  record(28, {b.mpu5_hopper_type});
  record(29, {settings.sound_settings.SampleRate});
  record(30, {b.sec_fitted});
  record(31, {settings.door_switches.back_door});
  record(32, {settings.door_switches.cash_door});
  record(33, {b.display_port});
  // Repeats the eight coins of record 11 and adds coins 8 and 9 and the SEC tables. Being read
  // later, record 34 overrides record 11.
  coins.clear();
  for (int n = 0; n < 10; ++n)
    for (const auto* t : {&v.InMeter, &v.OutMeter, &v.InTriac, &v.OutTriac, &v.InSEC, &v.OutSEC})
      coins.push_back((*t)[n]);
  record(34, coins);
  record(35, {settings.sound_settings.Channels});
  record(36, {b.rotary_switch});
  // The fixed length is right only while io_map has 512 entries of two bytes; with another count
  // the reader would lose step at the end record.
  put32(out, 37);
  put32(out, 1024);
  std::size_t at = out.size();
  out.resize(at + 2 * settings.io_map.size());
  for (const auto& e : settings.io_map) {
    out[at++] = e.type;
    out[at++] = e.value;
  }
  put32(out, -1);
  put32(out, 0);
  return out;
}

namespace {

void apply_record(int tag, const Content& c, config::ConfigModel& cfg,
                  const LayoutRecordHooks& hooks) {
  auto& m = settings.machine_options;
  auto& b = settings.board_options;
  auto& v = settings.coin_values;
  // Empty when the record holds fewer than four bytes; the cases below then leave their setting as
  // it was.
  const std::optional<int32_t> first = c.i32(0);
  // A list setting: values the list does not hold are left out, so no board indexes with them.
  auto radio = [&](Radio r, Relaxed<int32_t>& field, std::optional<int32_t> value) {
    if (!value || *value < 0 || *value >= config::radio_count(r)) return;
    cfg.set_index(r, *value);
    field = *value;
  };
  auto coin_table = [&](int per_entry, int entries,
                        std::initializer_list<std::array<Relaxed<int32_t>, 10>*> tables) {
    // per_entry must equal the number of tables. A short record fills what it reaches: 40 bytes of
    // record 11 are ten values, which set coins 0 and 1 in all four tables and coin 2 in the two
    // meter tables only.
    for (int n = 0; n < entries; ++n) {
      int k = 0;
      for (auto* t : tables) {
        if (auto x = c.i32(static_cast<std::size_t>(n * per_entry + k))) (*t)[n] = *x;
        ++k;
      }
    }
    cfg.ShowCoinSources();
  };
  switch (tag) {
    case 6:
      radio(Radio::Reels, m.Reel, first);
      break;
    case 7:
      radio(Radio::Payout, m.Hopper, first);
      break;
    case 8:
      radio(Radio::ProgramType, m.DataType, first);
      break;
    case 9:
      // Undoes the writer's shift: 4 and 5 become 2 and 3. A stored 2 passes unchanged and a 3
      // becomes 1.
      radio(Radio::SegmentDisplay, m.LED, first && *first >= 3 ? *first - 2 : first);
      break;
    case 10:
      radio(Radio::Extender, m.Extender, first);
      break;
    case 11:
      coin_table(4, 8, {&v.InMeter, &v.OutMeter, &v.InTriac, &v.OutTriac});
      break;
    case 34:
      coin_table(6, 10, {&v.InMeter, &v.OutMeter, &v.InTriac, &v.OutTriac, &v.InSEC, &v.OutSEC});
      break;
    case 12: {
      std::string name = field_text<101>(c.p, c.n);
      // The model, the settings and the hook all get the same text, already cut to 100 characters.
      cfg.set_text(Edit::TGameName, name);
      store_text(settings.game_identity.name, name);
      if (hooks.game_name) hooks.game_name(name);
      break;
    }
    case 13: {
      std::string version = field_text<8>(c.p, c.n);
      cfg.set_text(Edit::TGameVersion, version);
      store_text(settings.game_identity.version, version);
      break;
    }
    case 14:
      radio(Radio::Snd, m.AudioType, first);
      break;
    case 16:
    case 17:
      if (first) {
        // The box shows the value without its low byte, 0x0300 as "3", while the setting keeps the
        // whole number. For -1 the box keeps its text, but the setting still becomes -1.
        if (*first != -1)
          cfg.set_text(tag == 16 ? Edit::TMeterSense : Edit::TTriacSense,
                       std::to_string(*first >> 8));
        (tag == 16 ? settings.sense.MeterSense : settings.sense.TriacSense) = *first;
      }
      break;
    case 19:
      radio(Radio::Volume, m.Volume, first);
      break;
    case 20:
      if (first) {
        cfg.set_text(Edit::TReelLampX, std::to_string(*first));
        b.reel_lamp_x = *first;
      }
      if (auto y = c.i32(1)) {
        cfg.set_text(Edit::TReelLampY, std::to_string(*y));
        b.reel_lamp_y = *y;
      }
      break;
    case 21:
      if (first) {
        cfg.set_text(Edit::TMeterMask, hex2(*first));
        settings.sense.MeterSenseMask = *first;
      }
      if (auto t = c.i32(1)) {
        cfg.set_text(Edit::TTriacMask, hex2(*t));
        settings.sense.TriacSenseMask = *t;
      }
      break;
    case 22:
      radio(Radio::LVD, b.lvd, first);
      break;
    case 23:
      if (first) {
        // Bit 0 belongs to Aux2inv and bit 1 to Aux1inv, so a value of 2 checks Aux1inv alone.
        cfg.set_checked(Check::Aux2inv, (*first & 1) != 0);
        cfg.set_checked(Check::Aux1inv, (*first & 2) != 0);
        b.aux_invert = *first;
      }
      break;
    case 24:
      if (first) {
        // A clear bit means checked: 0x40 unchecks THopper1 and checks THopper2.
        cfg.set_checked(Check::THopper1, (*first & 0x40) == 0);
        cfg.set_checked(Check::THopper2, (*first & 0x10) == 0);
        b.hopper_input_bits = *first;
      }
      break;
    case 25:
      radio(Radio::CoinMech, b.CoinMech, first);
      break;
    case 26:
      if (first) {
        cfg.set_checked(Check::TDoorInvert, *first != 0);
        b.door_invert = *first;
      }
      break;
    case 27:
      if (first) {
        cfg.set_checked(Check::TwoLines, *first != 0);
        b.TwoLines = *first;
      }
      break;
    case 28:
      radio(Radio::THopperMPU5, b.mpu5_hopper_type, first);
      break;
    case 29:
      if (first) {
        cfg.set_text(Edit::SampleRate, std::to_string(*first));
        settings.sound_settings.SampleRate = *first;
      }
      break;
    case 30:
      if (first) {
        cfg.set_index(Radio::TSECFitted, *first != 0 ? 1 : 0);
        b.sec_fitted = *first != 0 ? 1 : 0;
      }
      break;
    case 31:
    case 32:
      if (first) {
        cfg.set_text(tag == 31 ? Edit::Door : Edit::CashBox, std::to_string(*first));
        (tag == 31 ? settings.door_switches.back_door : settings.door_switches.cash_door) = *first;
      }
      break;
    case 33:
      radio(Radio::Aux, b.display_port, first);
      break;
    case 35:
      if (first) {
        // The list runs opposite to the setting: 0 selects index 1, and any other value is stored
        // as 1 and selects index 0.
        cfg.set_index(Radio::Channels, *first == 0 ? 1 : 0);
        settings.sound_settings.Channels = *first == 0 ? 0 : 1;
      }
      break;
    case 36:
      if (first) cfg.set_rotary(*first);
      break;
    case 37:
      // Takes whole type and value pairs only; entries past the end of a short record keep their
      // contents.
      for (std::size_t i = 0; i < settings.io_map.size() && 2 * i + 2 <= c.n; ++i)
        settings.io_map[i] = {c.p[2 * i], c.p[2 * i + 1]};
      cfg.PortChange();
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// Calls apply(tag, content) for each known record; returns where the component resource starts.
template <class Apply>
std::size_t walk_records(const uint8_t* data, std::size_t size, Apply apply) {
  // pos never exceeds size, because every advance is checked first; otherwise size - pos would
  // wrap round.
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    if (size - pos < 8) throw LayoutError("layout records end early");
    int32_t tag = get32(data + pos);
    int32_t length = get32(data + pos + 4);
    pos += 8;
    if (tag == -1) break;
    // The sign is tested before the cast, which would turn a negative length into a huge one.
    if (length < 0 || static_cast<std::size_t>(length) > size - pos)
      throw LayoutError("layout record " + std::to_string(tag) + " runs past the content");
    if (tag >= 0 && tag <= kLayoutLastTag) {
      // A record of another size: what fits is applied, the length keeps the rest in step.
      std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length),
                                            static_cast<std::size_t>(kSizes[tag]));
      apply(tag, Content{data + pos, n});
    }
    pos += static_cast<std::size_t>(length);
    // When the first record is not tag 0, the walk ends after that one record, without looking for
    // an end record.
    if (first && tag != 0) break;
    first = false;
  }
  return pos;
}

}  // namespace

std::size_t ReadLayoutRecords(const uint8_t* data, std::size_t size, config::ConfigModel& cfg,
                              const LayoutRecordHooks& hooks) {
  // Records are applied as they are met, so a LayoutError leaves the earlier ones in force.
  // LayoutRecordsEnd makes the same checks without changing anything.
  return walk_records(data, size,
                      [&](int32_t tag, Content c) { apply_record(tag, c, cfg, hooks); });
}

std::size_t LayoutRecordsEnd(const uint8_t* data, std::size_t size) {
  return walk_records(data, size, [](int32_t, Content) {});
}

void ReadLayoutTitle(const uint8_t* data, std::size_t size, std::string& name,
                     std::string& version) {
  name.clear();
  version.clear();
  // Enough for both texts: with the lengths in kSizes the version record ends at byte 369.
  size = std::min<std::size_t>(size, 1000);
  std::size_t pos = 0;
  while (size - pos >= 8) {
    int32_t tag = get32(data + pos);
    int32_t length = get32(data + pos + 4);
    pos += 8;
    if (tag == -1 || tag > 20 || length < 0) return;
    // A record reaching past the bytes read gives what lies within them.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), size - pos);
    if (tag == 12) name = field_text<101>(data + pos, n);
    if (tag == 13) {
      version = field_text<8>(data + pos, n);
      // The name, tag 12, comes before the version, so nothing is left to find.
      return;
    }
    // Stopping here keeps pos within size for the loop's subtraction.
    if (static_cast<std::size_t>(length) > size - pos) return;
    pos += static_cast<std::size_t>(length);
  }
}
