/*
 * Turns changes to the configuration controls into writes to the global settings, and reads some
 * settings back for display. A setter such as set_text or set_index checks its input, stores the
 * new state, then runs a handler that reads that state and writes the setting; handlers of layout
 * properties finish with edited(). Calls nest, so each opens a Batch and the changed hook fires
 * once, when the outermost ends. The caption tables are indexed by enum value or selection, so
 * their order is part of the stored data's meaning. Coin choices go both ways: coin_change builds
 * the value tables from the lists, ShowCoinSources rebuilds the lists from the tables.
 */
#include "model/config_model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "boards/board_table.h"
#include "formats/number_text.h"
#include "machine/settings.h"
#include "machine/tsystem.h"

namespace config {

namespace {

using SV = std::string_view;

// In these item tables the position matters, not the wording: radio_changed mostly stores the
// selected index as the setting. Picking "6" stores 2 in Reel, so inserting or reordering entries
// changes what stored numbers mean.
constexpr SV kReels[] = {"3/4", "5a", "6", "5b", "5c", "7", "6b"};
constexpr SV kProgram[] = {"No Data", "Data"};
constexpr SV kPayout[] = {"Tube", "Hopper 1", "Hopper 2", "Hopper 3", "Hopper 4", "Hopper 5"};
constexpr SV kExtender[] = {"None", "Small", "Large 1", "Large 2", "Large 3"};
constexpr SV kSegment[] = {"Barcrest", "Extended", "Extended 2", "Extended 3"};
constexpr SV kSound[] = {"Empire", "Barcrest", "Barcrest 2", "Other", "Yamaha"};
constexpr SV kVolume[] = {"High", "Low", "Off"};
constexpr SV kNoYes[] = {"No", "Yes"};
constexpr SV kCoinMech[] = {"Parallel", "Binary"};
constexpr SV kJ2[] = {"IRQ3", "IRQ5"};
constexpr SV kHopperType[] = {"Compact", "Universal", "Empire Twin"};
constexpr SV kDisplayPort[] = {"Displays", "Meters"};
constexpr SV kChannels[] = {"Stereo", "Mono"};

struct RadioInfo {
  SV caption;
  std::span<const SV> items;
  Group group;
};
// Rows must follow the order of the Radio enum, since the lookups index by its value. A missing
// row would be zero-filled, giving a radio with no items that set_index refuses to set.
const RadioInfo kRadioInfo[kRadios] = {
    {"Reels", kReels, Group::Reels},
    {"Program", kProgram, Group::Program},
    {"Payout", kPayout, Group::Payout},
    {"Extender", kExtender, Group::Extender},
    {"7 Segment Display", kSegment, Group::SegmentDisplay},
    {"Sound", kSound, Group::Sound},
    {"Volume", kVolume, Group::Volume},
    {"LVD", kNoYes, Group::LVD},
    {"Coin Mech", kCoinMech, Group::CoinMech},
    {"J2", kJ2, Group::J2},
    {"Hopper Type", kHopperType, Group::HopperType},
    {"SEC", kNoYes, Group::SEC},
    {"Display Port", kDisplayPort, Group::DisplayPort},
    {"Sound", kChannels, Group::Channels},
};

// Entry 0 is the blank choice, and handlers also use it when nothing is selected. The text itself
// is passed to stake_key_code, so changing a caption can change the resulting key code; kJackpots
// works the same way.
constexpr SV kStakes[] = {"", "5p", "10p", "20p", "25p", "30p"};
constexpr SV kJackpots[] = {"", "£5C", "£8T", "£8C", "£10C", "£15C", "£25C"};
constexpr SV kPercents[] = {"",    "70%", "72%", "74%", "76%", "78%", "80%", "82%",
                            "84%", "86%", "88%", "90%", "92%", "94%", "96%", "98%"};
// Three runs of ten: indexes 0-9 are meters, 10-19 triacs, 20-29 Sec. coin_change and
// ShowCoinSources depend on this split, index / 10 choosing the table and index % 10 the slot.
constexpr SV kSources[] = {"Meter 1", "Meter 2",  "Meter 3", "Meter 4",  "Meter 5", "Meter 6",
                           "Meter 7", "Meter 8",  "Meter 9", "Meter 10", "Triac 1", "Triac 2",
                           "Triac 3", "Triac 4",  "Triac 5", "Triac 6",  "Triac 7", "Triac 8",
                           "Triac 9", "Triac 10", "Sec 1",   "Sec 2",    "Sec 3",   "Sec 4",
                           "Sec 5",   "Sec 6",    "Sec 7",   "Sec 8",    "Sec 9",   "Sec 10"};
constexpr SV kMults[] = {"1", "2", "4", "5", "10"};
// Runs parallel to kMults: selection 3 shows "5" and stores 5. Extend both together.
constexpr int kMultValues[] = {1, 2, 4, 5, 10};

constexpr SV kCheckCaptions[kChecks] = {"Aux1 Invert", "Aux2 Invert", "Door Invert", "2 Lines",
                                        "Hopper 1",    "Hopper 2",    "Convert Reel"};

// Indexed by Group's numeric value, so the order must match that enum. "Sound" appears twice, for
// the sound type and for the channels, so a caption cannot serve as a key.
constexpr SV kGroupCaptions[kGroups] = {"DIP Switch 1",
                                        "DIP Switch 2",
                                        "DIP Switch 3",
                                        "Reels",
                                        "Sound",
                                        "Program",
                                        "Volume",
                                        "Payout",
                                        "Extender",
                                        "LVD",
                                        "Reel Lamps",
                                        "Stake / Prize",
                                        "Misc",
                                        "7 Segment Display",
                                        "Sample Rate",
                                        "Meters",
                                        "Meter Payout/Sense",
                                        "Display Port",
                                        "J2",
                                        "Hopper Type",
                                        "Coin Mech",
                                        "SEC",
                                        "Hoppers",
                                        "Door Switches",
                                        "Rotary Switch",
                                        "Sound",
                                        "IO Mappings"};

// Limits count bytes, not characters, and 0 means unlimited. set_text applies them, but code that
// assigns an edit's text directly does not.
constexpr int kMaxLength[kEdits] = {
    0,    // TDelay
    0,    // Delay2
    100,  // TGameName
    7,    // TGameVersion
    0,    // InMeter
    0,    // OutMeter
    0,    // TPercentage
    2,    // TMeterSense
    2,    // TTriacSense
    2,    // TMeterMask
    2,    // TTriacMask
    1,    // TReelLampX
    1,    // TReelLampY
    0,    // SampleRate
    2,    // Door
    2,    // CashBox
    3,    // Port
    2,    // Value
};

// The edits' texts when the window is created.
constexpr SV kInitialText[kEdits] = {
    "5000",   // TDelay
    "5000",   // Delay2
    "",       // TGameName
    "",       // TGameVersion
    "0",      // InMeter
    "0",      // OutMeter
    "",       // TPercentage
    "",       // TMeterSense
    "",       // TTriacSense
    "FF",     // TMeterMask
    "FF",     // TTriacMask
    "0",      // TReelLampX
    "0",      // TReelLampY
    "16000",  // SampleRate
    "0",      // Door
    "0",      // CashBox
    "16",     // Port
    "0",      // Value
};

// The position is the type number kept in an IO map entry and passed to TypeClick as its tag.
constexpr SV kIoTypeNames[kIoTypes] = {"Lamp",    "Un-Used", "Meter",           "Triac",
                                       "LED Seg", "LED BCD", "LED (Seg) Digit", "LED (BCD) Digit"};

// The coin lists of one side: CashIn, TokenIn, CashIn2 in that order, so the later one wins.
constexpr List kInSources[3] = {List::CashInSource, List::TokenInSource, List::CashInSource2};
// Entry k here belongs to entry k of kInSources; together they form one coin line. The out arrays
// pair up in the same way.
constexpr List kInMults[3] = {List::CashInMult, List::TokenInMult, List::CashInMult2};
constexpr List kOutSources[3] = {List::CashOutSource, List::TokenOutSource, List::CashOutSource2};
constexpr List kOutMults[3] = {List::CashOutMult, List::TokenOutMult, List::CashOutMult2};

using CoinTable = std::array<Relaxed<int32_t>, 10>;

// Cuts a text to at most n bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view text, std::size_t n) {
  // Besides being the quick way out, this keeps text[n] in the next line inside the string.
  // Cutting "a£" (three bytes) to 2 finds a continuation byte at text[2], steps back to 1 and
  // returns "a".
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

template <std::size_t N>
void store_text(std::array<char, N>& field, std::string_view text) {
  // One byte is held back so the field stays zero-terminated. Clearing the whole field first
  // removes the tail of a longer earlier text.
  text = cut(text, N - 1);
  field.fill(0);
  std::memcpy(field.data(), text.data(), text.size());
}

// A sense edit: input numbers 0-31 in the component-tag form, -1 for none.
int32_t sense_value(const std::string& text) {
  // Input 5 becomes 5 << 8 = 1280. Empty or unreadable text takes the -1 fallback, and 32 or more
  // also gives -1.
  int n = text_to_int(text, -1);
  return n >= 0 && n < 32 ? n << 8 : -1;
}

// A port's value edit: a byte, anything unreadable counting as 0.
uint8_t port_value(const std::string& text) {
  // Clamping comes before the narrowing cast, so -5 becomes 0 instead of wrapping to 251.
  return static_cast<uint8_t>(std::clamp(text_to_int(text, 0), 0, 255));
}

}  // namespace

// Neither this nor the caption lookups check bounds, so kCount must not be passed in.
std::span<const SV> radio_items(Radio r) {
  return kRadioInfo[static_cast<int>(r)].items;
}
SV radio_caption(Radio r) {
  return kRadioInfo[static_cast<int>(r)].caption;
}
Group radio_group(Radio r) {
  return kRadioInfo[static_cast<int>(r)].group;
}

std::span<const SV> list_items(List l) {
  switch (l) {
    case List::StakeKey:
      return kStakes;
    case List::JackpotKey:
      return kJackpots;
    case List::PercentKey:
      return kPercents;
    case List::CashInSource:
    case List::TokenInSource:
    case List::CashInSource2:
    case List::CashOutSource:
    case List::TokenOutSource:
    case List::CashOutSource2:
      return kSources;
    // The remaining lists are the six multipliers.
    default:
      return kMults;
  }
}

SV check_caption(Check c) {
  return kCheckCaptions[static_cast<int>(c)];
}
SV group_caption(Group g) {
  return kGroupCaptions[static_cast<int>(g)];
}
int edit_max_length(Edit e) {
  return kMaxLength[static_cast<int>(e)];
}
std::span<const SV> tab_names() {
  // Built once, on the first call, and kept for the life of the program so that the returned span
  // stays valid. The views point at the board rows' captions, which must stay alive as well.
  static const std::vector<SV> names = [] {
    std::vector<SV> v;
    for (const ConfigTab* t : board_tabs(&BoardRow::config_tab)) v.emplace_back(t->caption);
    return v;
  }();
  return names;
}
std::span<const Group> tab_groups(int tab) {
  // Uses the same board_tabs call as tab_names, so a tab's position in the names is also its
  // position here.
  static const std::vector<const ConfigTab*> tabs = board_tabs(&BoardRow::config_tab);
  if (tab < 0 || tab >= static_cast<int>(tabs.size())) return {};
  return tabs[static_cast<std::size_t>(tab)]->shows;
}
int board_tab(const BoardRow& row) {
  return board_tab_index(row, &BoardRow::config_tab);
}
std::span<const SV> io_type_names() {
  return kIoTypeNames;
}
int dip_switch_count(int bank) {
  // Bank 3 is the short one. dip_bit uses this count to place switch 0 on the bank's highest used
  // bit: bit 7 for banks 1 and 2, bit 3 for bank 3.
  return bank == 3 ? 4 : 8;
}

ConfigModel::Batch::~Batch() {
  // The depth drops before the hook is called, so a setter called from inside the hook counts as a
  // new outermost operation and would fire the hook again.
  if (--m_.depth_ == 0 && m_.changed) m_.changed();
}

ConfigModel::ConfigModel() {
  // Texts are assigned directly, without set_text, so creating the window writes no settings.
  for (int e = 0; e < kEdits; ++e) edits_[e].text.assign(kInitialText[e]);
  for (Edit e : {Edit::InMeter, Edit::OutMeter, Edit::TPercentage, Edit::Value})
    edits_[idx(e)].enabled = false;
  for (List l : {List::StakeKey, List::JackpotKey, List::PercentKey}) {
    lists_[idx(l)].index = 0;
    lists_[idx(l)].enabled = false;
  }
  // Needed at the start because groups begin visible; this leaves just the first tab's groups
  // showing.
  SelectChange(0);
}

void ConfigModel::edited() {
  // Controls are also set by program code while a file loads or defaults are restored, and those
  // changes must not mark the layout as edited.
  if (quiet_ || settings.run_flags.file_loading.load() != 0) return;
  if (layout_edited) layout_edited();
}

void ConfigModel::set_text(Edit e, std::string_view text) {
  Batch batch(*this);
  // Cutting comes before the comparison, so retyping past the limit counts as no change. Spaces in
  // the version are removed after the cut and still use up the limit: "1 2 3 4 5" is cut to "1 2 3
  // 4" and stored as "1234".
  if (int n = edit_max_length(e); n > 0) text = cut(text, static_cast<std::size_t>(n));
  std::string t(text);
  if (e == Edit::TGameVersion) std::erase(t, ' ');
  auto& state = edits_[idx(e)];
  if (state.text == t) return;
  // The state must be stored before the handler runs, because edit_changed reads it back through
  // text(e).
  state.text = std::move(t);
  edit_changed(e);
}

// Cases that belong to the layout or its game call edited(). The delays, totals and percentage do
// not, so changing them leaves the layout unflagged.
void ConfigModel::edit_changed(Edit e) {
  const std::string& t = text(e);
  auto& m = settings.machine_options;
  auto& b = settings.board_options;
  auto& c = settings.cash_totals;
  switch (e) {
    case Edit::TDelay:
      m.Delay = text_to_int(t, 0);
      break;
    case Edit::Delay2:
      m.DMDelay = text_to_int(t, 0);
      break;
    case Edit::TGameName:
      store_text(settings.game_identity.name, t);
      edited();
      break;
    case Edit::TGameVersion:
      store_text(settings.game_identity.version, t);
      edited();
      break;
    case Edit::InMeter:
      c.TotalIn = text_to_int(t, 0);
      // Refreshes the coin lists from the stored tables. A selection made with select() and not
      // yet written by TotalInChange or TotalOutChange is replaced here.
      ShowCoinSources();
      break;
    case Edit::OutMeter:
      c.TotalOut = text_to_int(t, 0);
      ShowCoinSources();
      break;
    case Edit::TPercentage:
      c.SetPercent = text_to_int(t, 0);
      ShowCoinSources();
      break;
    case Edit::TMeterSense:
      settings.sense.MeterSense = sense_value(t);
      break;
    case Edit::TTriacSense:
      settings.sense.TriacSense = sense_value(t);
      break;
    case Edit::TMeterMask:
      settings.sense.MeterSenseMask = hex_to_int(t);
      edited();
      break;
    case Edit::TTriacMask:
      settings.sense.TriacSenseMask = hex_to_int(t);
      edited();
      break;
    case Edit::TReelLampX:
      b.reel_lamp_x = text_to_int(t, 0);
      edited();
      break;
    case Edit::TReelLampY:
      b.reel_lamp_y = text_to_int(t, 0);
      edited();
      break;
    case Edit::SampleRate:
      edited();
      settings.sound_settings.SampleRate = text_to_int(t, 16000);
      break;
    case Edit::Door:
      // Unreadable text stores 255, whereas the edit's starting text "0" means input 0; the two
      // are different values.
      settings.door_switches.back_door = text_to_int(t, 255);
      edited();
      break;
    case Edit::CashBox:
      settings.door_switches.cash_door = text_to_int(t, 255);
      edited();
      break;
    case Edit::Port:
      PortChange();
      break;
    case Edit::Value:
      ValueChange();
      break;
    case Edit::kCount:
      break;
  }
}

void ConfigModel::set_index(Radio r, int index) {
  // Rejected before the Batch opens, so a bad index does not even fire the changed hook. An index
  // equal to the current one skips the handler, but changed still fires.
  if (index < 0 || index >= radio_count(r)) return;
  Batch batch(*this);
  if (radios_[idx(r)] == index) return;
  radios_[idx(r)] = index;
  radio_changed(r);
}

// A case that breaks reaches edited() at the end; one that returns skips it. Volume returns
// because it does not count as a layout edit, while Snd calls edited() itself before storing.
void ConfigModel::radio_changed(Radio r) {
  const int i = index(r);
  auto& m = settings.machine_options;
  auto& b = settings.board_options;
  switch (r) {
    case Radio::Reels:
      m.Reel = i;
      break;
    case Radio::ProgramType:
      m.DataType = i;
      break;
    case Radio::Payout:
      m.Hopper = i;
      break;
    case Radio::Extender:
      m.Extender = i;
      break;
    case Radio::SegmentDisplay:
      m.LED = i;
      break;
    case Radio::Snd:
      edited();
      m.AudioType = i;
      return;
    case Radio::Volume:
      m.Volume = i;
      return;
    case Radio::LVD:
      b.lvd = i;
      break;
    case Radio::CoinMech:
      b.CoinMech = i;
      break;
    case Radio::J2:
      b.J2 = i;
      break;
    case Radio::THopperMPU5:
      b.mpu5_hopper_type = i;
      break;
    case Radio::TSECFitted:
      b.sec_fitted = i != 0 ? 1 : 0;
      break;
    case Radio::Aux:
      b.display_port = i;
      break;
    case Radio::Channels:
      // The stored flag is the reverse of the item index: "Stereo" is item 0 and stores 1, "Mono"
      // is item 1 and stores 0.
      settings.sound_settings.Channels = i == 0 ? 1 : 0;
      if (set_stereo) set_stereo(i == 0);
      break;
    case Radio::kCount:
      return;
  }
  edited();
}

void ConfigModel::set_checked(Check c, bool on) {
  Batch batch(*this);
  // A box already in the requested state does not run its handler, so the matching setting keeps
  // whatever it held.
  if (checks_[idx(c)] == on) return;
  checks_[idx(c)] = on;
  check_changed(c);
}

void ConfigModel::check_changed(Check c) {
  const bool on = checked(c);
  auto& b = settings.board_options;
  // Changes one bit and keeps the others, since two check boxes share a field. Aux1 is bit value 2
  // and Aux2 is 1, so both checked gives 3.
  auto set_bit = [](Relaxed<int32_t>& field, int32_t bit, bool set) {
    field = set ? (field | bit) : (field & ~bit);
  };
  switch (c) {
    case Check::Aux1inv:
      set_bit(b.aux_invert, 2, on);
      break;
    case Check::Aux2inv:
      set_bit(b.aux_invert, 1, on);
      break;
    case Check::TDoorInvert:
      b.door_invert = on ? 128 : 0;
      break;
    case Check::TwoLines:
      b.TwoLines = on ? 1 : 0;
      break;
    case Check::THopper1:
      // These bits are inverted: checking the box clears its bit. With Hopper 1 checked and Hopper
      // 2 unchecked, the two bits read 0x10.
      set_bit(b.hopper_input_bits, 0x40, !on);
      break;
    case Check::THopper2:
      set_bit(b.hopper_input_bits, 0x10, !on);
      break;
    // This box has no setting to write; its state is only kept in checks_.
    case Check::ConvertReel:
    case Check::kCount:
      return;
  }
  edited();
}

void ConfigModel::set_dip(int bank, int sw, bool on) {
  // Banks count from 1 and switches from 0. The check also keeps the bank - 1 index and the shift
  // in dip_bit within range.
  if (bank < 1 || bank > 3 || sw < 0 || sw >= dip_switch_count(bank)) return;
  Batch batch(*this);
  bool& state = dips_[bank - 1][sw];
  if (state == on) return;
  state = on;
  auto& field = settings.dip_switches[bank - 1];
  const uint8_t bit = dip_bit(bank, sw);
  field = on ? static_cast<uint8_t>(field | bit) : static_cast<uint8_t>(field & ~bit);
}

// Goes through set_dip, so settings follow the display. For bank 3, value 0x0A turns on switches 0
// and 2 (bits 3 and 1), and the upper four bits are ignored.
void ConfigModel::ShowDip(int bank, uint8_t value) {
  Batch batch(*this);
  for (int sw = 0; sw < dip_switch_count(bank); ++sw)
    set_dip(bank, sw, (value & dip_bit(bank, sw)) != 0);
}

void ConfigModel::set_rotary(int position) {
  Batch batch(*this);
  position = std::clamp(position, 0, kRotaryMax);
  if (rotary_ == position) return;
  rotary_ = position;
  settings.board_options.rotary_switch = position;
  edited();
}

void ConfigModel::select(List l, int index) {
  if (index < -1 || index >= list_count(l)) return;
  Batch batch(*this);
  lists_[idx(l)].index = index;
}

void ConfigModel::pick(List l, int index) {
  if (index < -1 || index >= list_count(l)) return;
  Batch batch(*this);
  // Unlike set_index, the handler runs even if the same entry is picked again, so the settings are
  // rewritten from the lists.
  lists_[idx(l)].index = index;
  list_changed(l);
}

// The three key lists return early, so a key choice does not mark the layout as edited; the coin
// lists do.
void ConfigModel::list_changed(List l) {
  switch (l) {
    case List::StakeKey:
      StakeChange();
      return;
    case List::JackpotKey:
      JackpotChange();
      return;
    case List::PercentKey:
      PercentChange();
      return;
    case List::CashInSource:
    case List::TokenInSource:
    case List::CashInSource2:
    case List::CashInMult:
    case List::TokenInMult:
    case List::CashInMult2:
      TotalInChange();
      break;
    default:
      TotalOutChange();
      break;
  }
  edited();
}

void ConfigModel::StakeChange() {
  // No selection (-1) is treated as the blank entry 0, which also keeps the table index valid.
  // Index 3 stores Stake 3 and the key code for "20p".
  int i = std::max(list_index(List::StakeKey), 0);
  settings.key_settings.Stake = static_cast<uint8_t>(i);
  settings.key_settings.stake_key =
      static_cast<uint8_t>(stake_key_code(std::string(kStakes[i]).c_str()));
}

void ConfigModel::JackpotChange() {
  int i = std::max(list_index(List::JackpotKey), 0);
  settings.key_settings.Jackpot = static_cast<uint8_t>(i);
  settings.key_settings.jackpot_key =
      static_cast<uint8_t>(jackpot_key_code(std::string(kJackpots[i]).c_str()));
}

void ConfigModel::PercentChange() {
  int i = std::max(list_index(List::PercentKey), 0);
  settings.key_settings.Percentage = static_cast<uint8_t>(i);
  // The percentage key is the index itself with no code lookup: "74%" is stored as 3 in both
  // fields.
  settings.key_settings.percentage_key = static_cast<uint8_t>(i);
}

namespace {

void coin_change(const ConfigModel& m, const List (&sources)[3], const List (&mults)[3],
                 CoinTable& meters, CoinTable& triacs, CoinTable& secs) {
  // Starting from zero removes sources that are no longer chosen, since the loop below only writes
  // the current ones.
  for (CoinTable* t : {&meters, &triacs, &secs})
    for (auto& v : *t) v = 0;
  for (int k = 0; k < 3; ++k) {
    int s = m.list_index(sources[k]);
    int mult = m.list_index(mults[k]);
    // A line counts only when both its source and its multiplier are chosen.
    if (s < 0 || mult < 0) continue;
    CoinTable& table = s < 10 ? meters : s < 20 ? triacs : secs;
    // Source "Triac 3" is index 12 and multiplier "5" is index 3, so triacs[2] becomes 5. If two
    // lines name the same source, the later line's value stays.
    table[s % 10] = kMultValues[mult];
  }
}

}  // namespace

void ConfigModel::TotalInChange() {
  auto& v = settings.coin_values;
  coin_change(*this, kInSources, kInMults, v.InMeter, v.InTriac, v.InSEC);
}

void ConfigModel::TotalOutChange() {
  auto& v = settings.coin_values;
  coin_change(*this, kOutSources, kOutMults, v.OutMeter, v.OutTriac, v.OutSEC);
}

// The reverse of coin_change, setting selections directly so that no handler writes the tables
// again. Lines are filled in slot order, not in the order the user chose them: meters[4] = 2 and
// triacs[0] = 10 show "Triac 1" x 10 first, then "Meter 5" x 2.
void ConfigModel::ShowCoinSources() {
  Batch batch(*this);
  auto show = [this](const List(&sources)[3], const List(&mults)[3], const CoinTable& meters,
                     const CoinTable& triacs, const CoinTable& secs) {
    for (int k = 0; k < 3; ++k) {
      lists_[idx(sources[k])].index = -1;
      lists_[idx(mults[k])].index = -1;
    }
    int line = 0;
    for (int i = 0; i < 10 && line < 3; ++i) {
      int value = meters[i], source = i;
      // For each slot the meter is looked at first, the triac only if the meter's value is below
      // 1, and Sec last.
      if (value < 1) value = triacs[i], source = i + 10;
      if (value < 1) value = secs[i], source = i + 20;
      const int* m = std::find(std::begin(kMultValues), std::end(kMultValues), value);
      // Zero, or a value that is not one of the multipliers, uses up no line.
      if (m == std::end(kMultValues)) continue;
      lists_[idx(sources[line])].index = source;
      lists_[idx(mults[line])].index = static_cast<int>(m - std::begin(kMultValues));
      ++line;
    }
  };
  auto& v = settings.coin_values;
  show(kInSources, kInMults, v.InMeter, v.InTriac, v.InSEC);
  show(kOutSources, kOutMults, v.OutMeter, v.OutTriac, v.OutSEC);
}

int ConfigModel::valid_port() const {
  const std::string& t = text(Edit::Port);
  int port = text_to_int(t, -1);
  return port >= kMinPort && port <= kMaxPort ? port : -1;
}

void ConfigModel::set_io_type(int type) {
  io_type_ = type;
  // Only types from kMeter upward take a value; for the others, and for -1, the Value edit is
  // disabled.
  edits_[idx(Edit::Value)].enabled = type >= io_type::kMeter;
}

void ConfigModel::PortChange() {
  int port = valid_port();
  // While the port text is empty or out of range, the previously shown type and value stay.
  if (port < 0) return;
  Batch batch(*this);
  // Assigning the text directly below also avoids the two-byte limit: a stored 200 is shown whole,
  // where set_text would cut it to "20".
  const auto& entry = settings.io_map[static_cast<std::size_t>(port)];
  // Showing a port is no edit: the texts are set without the Value handler.
  edits_[idx(Edit::Value)].text = std::to_string(entry.value.load());
  const int type = entry.type.load();
  // A stored type beyond the known eight shows no button as checked.
  set_io_type(type < kIoTypes ? type : -1);
}

void ConfigModel::TypeClick(int tag) {
  if (tag < 0 || tag >= kIoTypes) return;
  Batch batch(*this);
  // The button and the Value edit follow the click even without a valid port; only the write to
  // the map needs one.
  set_io_type(tag);
  int port = valid_port();
  if (port < 0) return;
  auto& entry = settings.io_map[static_cast<std::size_t>(port)];
  entry.type = static_cast<uint8_t>(tag);
  // Types below kMeter leave the entry's old value in place.
  if (tag >= io_type::kMeter) entry.value = port_value(text(Edit::Value));
  edited();
}

void ConfigModel::ValueChange() {
  int port = valid_port();
  if (port < 0) return;
  settings.io_map[static_cast<std::size_t>(port)].value = port_value(text(Edit::Value));
  edited();
}

void ConfigModel::set_enabled(Edit e, bool on) {
  Batch batch(*this);
  edits_[idx(e)].enabled = on;
}

void ConfigModel::set_enabled(List l, bool on) {
  Batch batch(*this);
  lists_[idx(l)].enabled = on;
}

void ConfigModel::set_enabled(Group g, bool on) {
  Batch batch(*this);
  groups_[idx(g)].enabled = on;
}

void ConfigModel::SelectChange(int tab) {
  Batch batch(*this);
  // The inner max keeps the upper bound from going below 0 when there are no tabs, as std::clamp
  // requires.
  tab_ = std::clamp(tab, 0, std::max(tab_count() - 1, 0));
  for (auto& g : groups_) g.visible = false;
  for (Group g : tab_groups(tab_)) groups_[idx(g)].visible = true;
}

void ConfigModel::FormShow() {
  Batch batch(*this);
  SelectChange(tab_);
  // The totals can change outside these edits, so they are read again each time the window is
  // shown.
  set_text(Edit::InMeter, std::to_string(settings.cash_totals.TotalIn.load()));
  set_text(Edit::OutMeter, std::to_string(settings.cash_totals.TotalOut.load()));
}

void ConfigModel::SetDefaults() {
  Batch batch(*this);
  // The earlier flag is saved rather than assumed false, so a caller that is already quiet stays
  // quiet.
  bool was_quiet = quiet_;
  quiet_ = true;
  set_text(Edit::TDelay, "5000");
  // Left alone these would show the last game's values over the reset settings.
  set_text(Edit::Delay2, "5000");
  for (List l : {List::StakeKey, List::JackpotKey, List::PercentKey}) {
    select(l, 0);
    set_enabled(l, false);
  }
  // Must come before the coin lists are cleared. Emptying TPercentage can run ShowCoinSources,
  // which would refill the lists from the old tables, and TotalInChange would then write those
  // values back.
  for (Edit e : {Edit::TGameName, Edit::TGameVersion, Edit::TPercentage}) set_text(e, "");
  // Relies on the enum order: from CashInSource to the end there are only coin lists.
  for (int l = idx(List::CashInSource); l < kLists; ++l) select(static_cast<List>(l), -1);
  for (Radio r : {Radio::Extender, Radio::Reels, Radio::SegmentDisplay, Radio::Payout,
                  Radio::Volume, Radio::ProgramType, Radio::Snd, Radio::LVD, Radio::J2, Radio::Aux,
                  Radio::Channels, Radio::CoinMech, Radio::THopperMPU5, Radio::TSECFitted})
    set_index(r, 0);
  // select() runs no handler, so the tables are zeroed here, from the now empty lists.
  TotalInChange();
  TotalOutChange();
  set_text(Edit::TMeterSense, "");
  set_text(Edit::TTriacSense, "");
  set_text(Edit::TMeterMask, "FF");
  set_text(Edit::TTriacMask, "FF");
  set_text(Edit::TReelLampX, "0");
  set_text(Edit::TReelLampY, "0");
  for (int bank = 1; bank <= 3; ++bank) ShowDip(bank, 0);
  for (Check c : {Check::TwoLines, Check::Aux1inv, Check::Aux2inv, Check::TDoorInvert,
                  Check::THopper1, Check::THopper2})
    set_checked(c, false);
  set_text(Edit::SampleRate, "16000");
  set_text(Edit::Door, "0");
  set_text(Edit::CashBox, "0");
  set_rotary(0);
  // Shows the current port's entry again, as its map entry may differ from what the edits display.
  PortChange();
  quiet_ = was_quiet;
}

void ConfigModel::ResetClick() {
  // When active_board is set its answer is final: a null result means no reset, even if board is
  // not null.
  if (TSystem* b = active_board ? active_board() : board) b->run_state = run_states::kReset;
}

bool ConfigModel::RamclearClick() {
  TSystem* b = active_board ? active_board() : board;
  // Without a board or a confirm box this returns before anything is asked or changed.
  if (!b || !confirm || !confirm->Confirm("Are you sure ?", "Confirm Clear Ram")) return false;
  Batch batch(*this);
  auto& c = settings.cash_totals;
  c.TotalIn = 0;
  c.TotalOut = 0;
  c.cash_in_since_start = 0;
  c.cash_out_since_start = 0;
  // The totals are zeroed first because setting the edits below runs their handlers, which write
  // the same zeros again.
  ShowCoinSources();
  set_text(Edit::InMeter, "0");
  set_text(Edit::OutMeter, "0");
  if (totals_cleared) totals_cleared();
  // The result covers only the NV-RAM clearing; the cash totals are already zero by this point.
  return b->WithBoardParked([b] { b->ClearNvram(); }, run_states::kReset);
}

}  // namespace config
