// The configuration window without its widgets: the state of every control and the rule by
// which each one writes the machine settings. The Qt dialog (TConfig) only shows this state
// and forwards the user's actions; the game and layout file readers set controls through it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "boards/config_groups.h"

class TSystem;
struct BoardRow;

namespace config {

enum class Edit : int {
  TDelay,
  Delay2,
  TGameName,
  TGameVersion,
  InMeter,
  OutMeter,
  TPercentage,
  TMeterSense,
  TTriacSense,
  TMeterMask,
  TTriacMask,
  TReelLampX,
  TReelLampY,
  SampleRate,
  Door,
  CashBox,
  Port,
  Value,
  kCount
};

enum class Radio : int {
  Reels,
  ProgramType,
  Payout,
  Extender,
  SegmentDisplay,
  Snd,
  Volume,
  LVD,
  CoinMech,
  J2,
  THopperMPU5,
  TSECFitted,
  Aux,
  Channels,
  kCount
};

enum class Check : int {
  Aux1inv,
  Aux2inv,
  TDoorInvert,
  TwoLines,
  THopper1,
  THopper2,
  ConvertReel,
  kCount
};

enum class List : int {
  StakeKey,
  JackpotKey,
  PercentKey,
  CashInSource,
  TokenInSource,
  CashInSource2,
  CashInMult,
  TokenInMult,
  CashInMult2,
  CashOutSource,
  TokenOutSource,
  CashOutSource2,
  CashOutMult,
  TokenOutMult,
  CashOutMult2,
  kCount
};

constexpr int kEdits = static_cast<int>(Edit::kCount);
constexpr int kRadios = static_cast<int>(Radio::kCount);
constexpr int kChecks = static_cast<int>(Check::kCount);
constexpr int kLists = static_cast<int>(List::kCount);
constexpr int kGroups = static_cast<int>(Group::kCount);
constexpr int kIoTypes = 8;

// Captions and entries, in the order the controls show them.
std::span<const std::string_view> radio_items(Radio r);
inline int radio_count(Radio r) {
  return static_cast<int>(radio_items(r).size());
}
std::string_view radio_caption(Radio r);
std::span<const std::string_view> list_items(List l);
inline int list_count(List l) {
  return static_cast<int>(list_items(l).size());
}
std::string_view check_caption(Check c);
std::string_view group_caption(Group g);
int edit_max_length(Edit e);  // 0: no limit
// The "Select" tabs, as the board rows name them.
std::span<const std::string_view> tab_names();
inline int tab_count() {
  return static_cast<int>(tab_names().size());
}
std::span<const Group> tab_groups(int tab);  // empty for a tab outside them
// The tab the window opens on for the row's board.
int board_tab(const BoardRow& row);
Group radio_group(Radio r);
std::span<const std::string_view> io_type_names();
int dip_switch_count(int bank);  // 8, 8, 4 for banks 1-3
// The bank bit a switch stands for: Dip10 bit 7 ... Dip17 bit 0; Dip30 bit 3 ... Dip33 bit 0.
inline uint8_t dip_bit(int bank, int sw) {
  return static_cast<uint8_t>(1u << (dip_switch_count(bank) - 1 - sw));
}

// The "Are you sure ?" question of RAM Clear: true for OK.
struct ConfirmBox {
  virtual ~ConfirmBox() = default;
  virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
};

class ConfigModel {
 public:
  static constexpr int kMinPort = 1, kMaxPort = 511;
  static constexpr int kRotaryMax = 15;

  ConfigModel();

  // hooks the main window sets
  std::function<void()> layout_edited;          // flags the layout as edited
  std::function<void(bool stereo)> set_stereo;  // tells the sound engine the Channels choice
  std::function<void()> changed;                // after any operation that changed the controls
  std::function<void()> totals_cleared;         // RAM Clear zeroed the cash totals
  TSystem* board = nullptr;                     // the running main board, null when none runs
  // When set, it names the running main board in place of `board`, as the program's boards
  // come and go.
  std::function<TSystem*()> active_board;
  ConfirmBox* confirm = nullptr;

  // control state
  const std::string& text(Edit e) const { return edits_[idx(e)].text; }
  bool enabled(Edit e) const { return edits_[idx(e)].enabled; }
  int index(Radio r) const { return radios_[idx(r)]; }
  bool checked(Check c) const { return checks_[idx(c)]; }
  int list_index(List l) const { return lists_[idx(l)].index; }  // -1: no selection
  bool enabled(List l) const { return lists_[idx(l)].enabled; }
  bool dip(int bank, int sw) const { return dips_[bank - 1][sw]; }
  int rotary() const { return rotary_; }
  int io_type() const { return io_type_; }  // the checked type button, -1 none
  int selected_tab() const { return tab_; }
  bool group_visible(Group g) const { return groups_[idx(g)].visible; }
  bool group_enabled(Group g) const { return groups_[idx(g)].enabled; }

  // setting controls: a value that changes runs the control's handler
  void set_text(Edit e, std::string_view text);
  void set_index(Radio r, int index);  // outside the items: nothing
  void set_checked(Check c, bool on);
  void set_dip(int bank, int sw, bool on);
  void set_rotary(int position);  // clamped to 0-15
  void TypeClick(int tag);        // one of the IO map's type buttons, 0-7
  // A list's selection without its handler, as a program sets it (-1 none; other values
  // outside the list: nothing).
  void select(List l, int index);
  // A list's selection followed by its change handler, as the user's choice runs it.
  void pick(List l, int index);
  void set_enabled(Edit e, bool on);
  void set_enabled(List l, bool on);
  void set_enabled(Group g, bool on);

  // the window's operations
  void FormShow();
  void SelectChange(int tab);
  void ShowDip1(uint8_t bank) { ShowDip(1, bank); }
  void ShowDip2(uint8_t bank) { ShowDip(2, bank); }
  void ShowDip3(uint8_t bank) { ShowDip(3, bank); }
  void SetDefaults();
  void ShowCoinSources();
  void TotalInChange();
  void TotalOutChange();
  void StakeChange();
  void JackpotChange();
  void PercentChange();
  void PortChange();
  void ValueChange();
  void ResetClick();
  // True when the NV-RAM was cleared (a board runs, the user agreed and the board parked).
  bool RamclearClick();

 private:
  struct EditState {
    std::string text;
    bool enabled = true;
  };
  struct ListState {
    int index = -1;
    bool enabled = true;
  };
  struct GroupState {
    bool visible = true;
    bool enabled = true;
  };
  // Runs `changed` once when the outermost operation ends.
  class Batch {
   public:
    explicit Batch(ConfigModel& m) : m_(m) { ++m_.depth_; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ConfigModel& m_;
  };

  template <class E>
  static int idx(E e) {
    return static_cast<int>(e);
  }
  void ShowDip(int bank, uint8_t value);
  void edited();
  void edit_changed(Edit e);
  void radio_changed(Radio r);
  void check_changed(Check c);
  void list_changed(List l);
  int valid_port() const;  // the Port edit's port, or -1
  void set_io_type(int type);

  std::array<EditState, kEdits> edits_{};
  std::array<int, kRadios> radios_{};
  std::array<bool, kChecks> checks_{};
  std::array<ListState, kLists> lists_{};
  std::array<std::array<bool, 8>, 3> dips_{};
  std::array<GroupState, kGroups> groups_{};
  int rotary_ = 0;
  int io_type_ = 0;
  int tab_ = 0;
  int depth_ = 0;
  bool quiet_ = false;  // SetDefaults is no edit of the layout
};

}  // namespace config
