/*
 * Carries the state of a board's output devices to the components of the layout, and turns meter,
 * triac and SEC pulses into cash totals and sense inputs. The Push functions call the sinks bound
 * in LayoutTables directly. DisplayMailbox serves a board on its own thread: its publish calls
 * merge changes under a mutex into one waiting record, which show() copies and hands to the same
 * sinks at the next frame. A publish call on the main thread shows what waits and then pushes
 * directly. The set-up functions near the end go the other way, from the layout to the reel stores
 * and the lamp map.
 */
#include "machine/display_refresh.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "devices/alpha.h"
#include "devices/bfm_alpha.h"
#include "devices/lamps.h"
#include "devices/led.h"
#include "devices/meters.h"
#include "devices/reel_bank.h"
#include "devices/reels.h"
#include "devices/sec_meter.h"
#include "devices/triacs.h"
#include "machine/layout_tables.h"
#include "machine/settings.h"
#include "machine/tsystem.h"
#include "platform/ui_executor.h"

static_assert(sizeof(int) == sizeof(int32_t), "display cells are handed over as int");

namespace {

constexpr int32_t kEnabledWhileLit = 1 << 19;  // button tag bit

// The totals run for years of play; they wrap instead of overflowing.
void add_to(Relaxed<int32_t>& total, int64_t amount) {
  // The sum is formed in unsigned arithmetic, where wrapping is defined: 2147483647 plus 1 becomes
  // -2147483648.
  total = static_cast<int32_t>(static_cast<uint32_t>(total.load()) +
                               static_cast<uint32_t>(static_cast<uint64_t>(amount)));
}

void update_meters(const BoardHost& host) {
  if (host.main) host.main->UpdateMeters();
}

// One pulse of a source whose coin values are `in` and `out`.
void add_cash(const BoardHost& host, int64_t in, int64_t out, bool counts_vtp) {
  // In and out are booked apart because one source can have both values; each side that is not
  // zero updates the meters by itself. VTP grows with the cash in only.
  auto& totals = settings.cash_totals;
  if (in != 0) {
    add_to(totals.TotalIn, in);
    add_to(totals.cash_in_since_start, in);
    if (counts_vtp) add_to(totals.VTP, in);
    update_meters(host);
  }
  if (out != 0) {
    add_to(totals.TotalOut, out);
    add_to(totals.cash_out_since_start, out);
    update_meters(host);
  }
}

// Tag form: the input number in bits 8-14; -1 for none.
void set_sense_input(int32_t tag, bool pressed) {
  // The test for -1 is needed because -1 would otherwise decode as input 127. A tag of 0x0512
  // names input 5.
  if (tag != -1) set_input((tag >> 8) & 0x7F, pressed);
}

void set_reel_position(const LayoutTables& t, int reel, int position) {
  const ReelSlot& slot = t.ReelSlots[static_cast<size_t>(reel)];
  // The kind decides which of the slot's two pointers is used. A null pointer or another kind
  // drops the position.
  switch (t.ReelKinds[static_cast<size_t>(reel)]) {
    case kReelKindReel:
    case kReelKindFancy:
    case kReelKindBand:
      if (slot.reel) slot.reel->SetPosition(position);
      break;
    case kReelKindDisc:
      if (slot.disc) slot.disc->SetPosition(position);
      break;
    default:
      break;
  }
}

void show_lamp(const LampMapEntry& e, bool lit) {
  const ComponentLinks& c = e.links;
  switch (e.kind) {
    case kLampKindLamp2:
      if (!c.lamp) break;
      // Two entries with the values 1 and 2 can share a lamp: while 2 shows, switching off the
      // entry of value 1 finds GetState() at 2 and leaves the lamp lit.
      if (lit)
        c.lamp->SetState(e.value);
      else if (c.lamp->GetState() == e.value)
        c.lamp->SetState(0);  // a state another entry set stays
      break;
    case kLampKindButton:
      if (!c.button) break;
      // Only the first lamp drives the enabled switch, and only on a button whose tag has the bit;
      // the second lamp leaves it alone.
      if (e.value == 2) {
        c.button->SetState2(lit);
      } else {
        c.button->SetState(lit);
        if (c.button->GetTag() & kEnabledWhileLit) c.button->SetEnabled(lit);
      }
      break;
    case kLampKindLed:
      if (c.led) c.led->SetLit(lit);
      break;
    case kLampKindSevenSegment:
      // Each lamp owns just the bits of its mask, so the digit's value is read, changed and
      // written back: with 0x06 showing, mask 0x01 gives 0x07 when lit and 0x06 again when off.
      if (c.digit)
        c.digit->SetValue(lit ? (c.digit->GetValue() | e.mask) : (c.digit->GetValue() & ~e.mask));
      break;
    case kLampKindLabel:
      if (c.visibility) c.visibility->SetShown(lit);
      break;
    case kLampKindReel:
    case kLampKindFancyReel:
    case kLampKindBandReel:
      if (c.reel) c.reel->SetLamp(e.value, lit);
      break;
    case kLampKindDiscReel:
      // As with the digit, the other sectors' bits are kept by reading the state back first.
      if (c.disc)
        c.disc->SetState(lit ? (c.disc->GetState() | e.mask) : (c.disc->GetState() & ~e.mask));
      break;
    default:
      break;
  }
}

bool binds_nothing(const DigitSlot& slot) {
  // The pointers are ORed together as integers so that an empty slot costs one comparison at the
  // end instead of a branch for each pointer.
  auto any = reinterpret_cast<uintptr_t>(slot.digit);
  for (LedLampSink* s : slot.segments) any |= reinterpret_cast<uintptr_t>(s);
  return any == 0;
}

// Shows the pattern on whatever the slot binds, bit j lighting segment lamp j. Only a segment
// digit makes the result true: a slot with nothing but segment lamps, or one seen only on the LED
// dot display, still returns false and is shown again.
[[gnu::noinline]] bool show_bound_digit(const LayoutTables& t, int i, uint8_t pattern) {
  const DigitSlot& slot = t.DigitSlots[static_cast<size_t>(i)];
  if (slot.digit) slot.digit->SetValue(pattern);
  for (int j = 0; j < 8; ++j)
    if (slot.segments[static_cast<size_t>(j)])
      slot.segments[static_cast<size_t>(j)]->SetLit((pattern >> j) & 1);
  // The pattern moves up one place and its top bit is copied to bit 0. The sum is done in int, so
  // that top bit also stays as bit 8: 0x81 gives 0x103.
  if (t.BFMLEDDisplay) t.BFMLEDDisplay->SetDot(i, pattern * 2 | pattern >> 7);
  return slot.digit != nullptr;
}

void show_reel_lamps(const LayoutTables& t, int reel, int bits) {
  ReelSink* r = t.ReelSlots[static_cast<size_t>(reel)].reel;
  if (!r) return;
  switch (t.ReelKinds[static_cast<size_t>(reel)]) {
    case kReelKindReel:
      r->SetLamps(bits);
      break;
    // The fancy reel's lamps start at bit 1, in step with the row + 1 that LinkReelLamps gives its
    // zones: bits 0x05 are sent as 0x0A.
    case kReelKindFancy:
      r->SetLamps(bits * 2);
      break;
    default:
      break;
  }
}

// True when the layout has a segment digit for it. A digit without one is shown again at every
// refresh, and most layouts leave most digits empty: those cost no call.
bool show_digit(const LayoutTables& t, int i, uint8_t pattern) {
  // With an LED dot display present even an empty slot must go on, since its column is set from
  // the digit number and not from the slot.
  if (!t.BFMLEDDisplay && binds_nothing(t.DigitSlots[static_cast<size_t>(i)])) return false;
  return show_bound_digit(t, i, pattern);
}

void show_alpha(AlphaSink* sink, const int32_t* cells, int brightness, bool text, bool intensity) {
  if (!sink) return;
  // New text takes the brightness along, set before the cells, so it does not appear at an old
  // level even when no brightness change was flagged.
  if (text) {
    sink->SetIntensity(brightness);
    sink->SetDisplay2(cells);
  }
  if (intensity) sink->SetIntensity(brightness);
}

}  // namespace

void PushAlpha(const BoardHost& host, alpha* displays, int count) {
  for (int i = 0; i < count; ++i) {
    alpha& a = displays[i];
    // A display beyond the layout's table, or any display without a layout, gets a null sink. Its
    // flags are cleared below all the same, so old changes do not pile up.
    AlphaSink* sink = host.layout && i < static_cast<int>(host.layout->AlphaDisplays.size())
                          ? host.layout->AlphaDisplays[static_cast<size_t>(i)]
                          : nullptr;
    show_alpha(sink, a.cells.data(), a.brightness, a.text_changes != 0, a.brightness_changes != 0);
    a.text_changes = 0;
    a.brightness_changes = 0;
  }
}

void PushBfmAlpha(const BoardHost& host, BFMalpha& d) {
  if (host.layout) {
    // The one controller can feed two components at once: the first alphanumeric display takes the
    // raw cells, the dot display takes shown_cells().
    show_alpha(host.layout->AlphaDisplays[0], d.cells.data(), d.brightness, d.text_changes != 0,
               d.brightness_changes != 0);
    if (DotAlphaSink* dots = host.layout->DotAlphaDisplay) {
      // The user character goes first, so that text sent in the same push is drawn with its new
      // shape.
      if (d.user_char_ready) dots->SetChar(d.user_char.data());
      if (d.text_changes) dots->SetDisplay(d.shown_cells().data());
      if (d.brightness_changes) dots->SetIntensity(d.brightness);
    }
  }
  d.text_changes = 0;
  d.brightness_changes = 0;
  d.user_char_ready = 0;
}

void PushDotmatrix(const BoardHost& host, const uint8_t* frame) {
  if (host.layout && host.layout->DotmatrixDisplay) host.layout->DotmatrixDisplay->SetMap(frame);
}

void PushReels(const BoardHost& host, reels& store) {
  for (int i = 0; i < reels::kReels; ++i) {
    // The flag is cleared below even when there is no layout to show the position, so a change is
    // offered once and not held back for a later layout.
    if (!store.changed[static_cast<size_t>(i)]) continue;
    if (host.layout)
      set_reel_position(*host.layout, i, store.display_position[static_cast<size_t>(i)]);
    store.changed[static_cast<size_t>(i)] = 0;
  }
}

void PushReelBank(const BoardHost& host, reel_bank& bank) {
  for (int i = 0; i < reel_bank::kReels; ++i) {
    if (!bank.changed[static_cast<size_t>(i)]) continue;
    if (host.layout)
      set_reel_position(*host.layout, i, bank.reels[static_cast<size_t>(i)].shown_position);
    bank.changed[static_cast<size_t>(i)] = 0;
  }
}

void PushLamps(const BoardHost& host, lamps& store, int count) {
  store.take_changes(count, [&](int i) {
    // This leaves only the callback for one lamp; take_changes itself runs with or without a
    // layout.
    if (!host.layout) return;
    const bool lit = store.hold[static_cast<size_t>(i)] != 0;
    for (const LampMapEntry& e : host.layout->LampMap[static_cast<size_t>(i)]) show_lamp(e, lit);
  });
}

void PushLeds(const BoardHost& host, led& store) {
  LayoutTables* t = host.layout;
  for (int i = 0; i < led::kDigits; ++i) {
    uint8_t& changed = store.changed[static_cast<size_t>(i)];
    if (!changed) continue;
    // Without a layout the change is dropped, unlike a digit the layout merely does not bind,
    // whose flag stays set below.
    if (!t) {
      changed = 0;
      continue;
    }
    // A digit with no segment digit in the layout is pushed again at every refresh.
    if (show_digit(*t, i, store.pattern[static_cast<size_t>(i)])) changed = 0;
  }
}

void PushReelLamps(const BoardHost& host, int first, const uint8_t* bits, int count) {
  if (!host.layout) return;
  // bits[i] belongs to reel first + i. Reels outside the table are skipped one by one, so `first`
  // may be negative or the run may reach past the end.
  for (int i = 0; i < count; ++i)
    if (first + i >= 0 && first + i < LayoutTables::kReels)
      show_reel_lamps(*host.layout, first + i, bits[i]);
}

// What the publishing thread and the main thread share. `waiting` is touched only under `m`;
// `frame` is show()'s own copy, so that the sinks are called with the lock released. A newer value
// replaces one not yet shown, which keeps the record at a fixed size however many changes fall
// between two frames.
struct DisplayMailbox::State {
  // The reel store and the reel bank publish into the same positions, so the array must fit the
  // larger of them.
  static constexpr int kReels = std::max(reels::kReels, reel_bank::kReels);
  static constexpr int kAlphas = std::tuple_size_v<decltype(LayoutTables::AlphaDisplays)>;
  static constexpr int kDotmatrixBytes = 189;
  struct Alpha {
    std::array<int32_t, alpha::kCells> cells{};
    uint8_t brightness = 0;
    bool text = false, intensity = false;
  };
  // What waits for the next frame; `lit` and `pattern` keep the newest value of every element.
  struct Waiting {
    std::array<uint8_t, lamps::kLamps> lit{};
    std::array<uint8_t, lamps::kLamps> lamp_pending{};
    // The empty range is first = kLamps and last = -1: a loop over it does not run, and std::min
    // and std::max take the first pending lamp without a special case. Lamps 12 and 40 give 12 to
    // 40.
    int first = lamps::kLamps, last = -1;  // the range holding pending lamps
    std::array<int32_t, kReels> position{};
    // One bit for each reel, so kReels must not pass 16; a higher bit would be lost in the cast.
    uint16_t reel_mask = 0;
    std::array<uint8_t, LayoutTables::kReels> reel_lamps{};
    uint16_t reel_lamp_mask = 0;
    std::array<uint8_t, led::kDigits> pattern{};
    std::array<uint8_t, led::kDigits> digit_pending{};
    // Set by each LED publish even when no digit changed, because digits without a segment digit
    // are shown again at every refresh.
    bool leds = false;
    std::array<Alpha, kAlphas> alphas{};
    struct BfmAlpha {
      std::array<int32_t, BFMalpha::kCells> cells{}, shown{};
      uint8_t brightness = 0;
      bool text = false, intensity = false;
      // The newest record of each character code.
      std::array<std::array<uint8_t, 7>, 256> chars{};
      // Marks are kept by code because several characters may be defined between two frames, and
      // all of them must reach the display.
      std::array<uint8_t, 256> char_pending{};
      bool any_char = false;
    } bfm;
    std::array<uint8_t, kDotmatrixBytes> dot_map{};
    bool dot_map_pending = false;

    // Drops the marks and leaves the values, which are read only where a mark or an unbound digit
    // asks for them. The lamp marks are cleared only over the pending range, and the 256 character
    // marks only if one was set. On `waiting` it must be called with `m` held.
    void clear_pending() {
      for (int i = first; i <= last; ++i) lamp_pending[static_cast<size_t>(i)] = 0;
      first = lamps::kLamps;
      last = -1;
      reel_mask = 0;
      reel_lamp_mask = 0;
      digit_pending.fill(0);
      leds = false;
      for (Alpha& a : alphas) a.text = a.intensity = false;
      bfm.text = bfm.intensity = false;
      if (bfm.any_char) bfm.char_pending.fill(0);
      bfm.any_char = false;
      dot_map_pending = false;
    }
  };

  std::mutex m;
  Waiting waiting;
  // Lets a frame with nothing new pass without the lock.
  std::atomic<bool> any{false};
  // Main thread only: the frame's copy, and the digits without a segment digit in the layout
  // (pushed again at every LED refresh, as the direct push does).
  Waiting frame;
  std::array<uint8_t, led::kDigits> digit_unbound{};

  UiExecutor* ui = nullptr;

  // The first change after a frame asks for the next one.
  void mark() {
    // The callers hold `m`, and show() and discard() clear the flag under it, so a flag found set
    // means that the record has not been taken yet and its frame is already asked for. That is why
    // the relaxed load is enough.
    if (any.load(std::memory_order_relaxed)) return;
    if (!any.exchange(true, std::memory_order_acq_rel) && ui) ui->request_frame();
  }
};

DisplayMailbox::DisplayMailbox(const BoardHost& host)
    : host_(host), state_(std::make_unique<State>()) {
  // Without an executor no frame pull is registered; on_main_thread() is then true, so each
  // publish call pushes directly and nothing waits.
  if (!host.ui) return;
  state_->ui = host.ui;
  pulled_by_ = host.ui;
  pull_ = pulled_by_->add_frame_pull([this] { show(); });
}

DisplayMailbox::~DisplayMailbox() {
  // The pull's callback holds `this` and must be gone before the state is. The executor therefore
  // has to outlive the mailbox.
  if (pulled_by_) pulled_by_->remove_frame_pull(pull_);
}

bool DisplayMailbox::on_main_thread() const {
  return !host_.ui || host_.ui->is_main_thread();
}

void DisplayMailbox::publish_lamps(lamps& store, int count) {
  if (on_main_thread()) {
    // What waits is older than the store's changes. Left for the next frame, it would be drawn
    // over the values pushed here.
    show();
    PushLamps(host_, store, count);
    return;
  }
  std::lock_guard lock(state_->m);
  State::Waiting& w = state_->waiting;
  store.take_changes(count, [&](int i) {
    // Only the newest state is kept: a lamp that goes on and off again between two frames is shown
    // once, as off.
    w.lit[static_cast<size_t>(i)] = store.hold[static_cast<size_t>(i)] != 0;
    w.lamp_pending[static_cast<size_t>(i)] = 1;
    w.first = std::min(w.first, i);
    w.last = std::max(w.last, i);
  });
  if (w.last >= 0) state_->mark();
}

void DisplayMailbox::publish_reels(reels& store) {
  if (on_main_thread()) {
    show();
    PushReels(host_, store);
    return;
  }
  publish_positions(store.changed, [&](size_t i) { return store.display_position[i]; });
}

void DisplayMailbox::publish_reel_bank(reel_bank& bank) {
  if (on_main_thread()) {
    show();
    PushReelBank(host_, bank);
    return;
  }
  publish_positions(bank.changed, [&](size_t i) { return bank.reels[i].shown_position; });
}

template <std::size_t N, class Position>
void DisplayMailbox::publish_positions(std::array<uint8_t, N>& changed, Position position) {
  // Indexes of both stores go straight into the waiting positions, so a store with more reels must
  // not compile.
  static_assert(N <= State::kReels);
  std::lock_guard lock(state_->m);
  State::Waiting& w = state_->waiting;
  for (size_t i = 0; i < N; ++i) {
    if (!changed[i]) continue;
    // The callable hides where each store keeps its position and is asked only for reels that
    // changed; the last position before the frame wins.
    w.position[i] = position(i);
    w.reel_mask = static_cast<uint16_t>(w.reel_mask | 1u << i);
    changed[i] = 0;
  }
  if (w.reel_mask) state_->mark();
}

void DisplayMailbox::publish_leds(led& store) {
  if (on_main_thread()) {
    show();
    PushLeds(host_, store);
    return;
  }
  std::lock_guard lock(state_->m);
  State::Waiting& w = state_->waiting;
  // The whole pattern is copied, not just the changed digits, because show() also redraws unbound
  // digits that have no mark.
  w.pattern = store.pattern;
  for (int i = 0; i < led::kDigits; ++i) {
    uint8_t& changed = store.changed[static_cast<size_t>(i)];
    // ORed in, so that a mark from an earlier publish survives one in which the digit did not
    // change.
    w.digit_pending[static_cast<size_t>(i)] |= changed;
    changed = 0;
  }
  w.leds = true;
  state_->mark();
}

void DisplayMailbox::publish_alpha(alpha* displays, int count) {
  if (on_main_thread()) {
    show();
    PushAlpha(host_, displays, count);
    return;
  }
  std::lock_guard lock(state_->m);
  State::Waiting& w = state_->waiting;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    alpha& a = displays[i];
    // Displays past the layout's table are not stored, but their flags are still cleared below.
    // The cells and the brightness are taken together, since new text is shown with its
    // brightness.
    if (i < State::kAlphas && (a.text_changes || a.brightness_changes)) {
      State::Alpha& out = w.alphas[static_cast<size_t>(i)];
      out.cells = a.cells;
      out.brightness = a.brightness;
      out.text = out.text || a.text_changes;
      out.intensity = out.intensity || a.brightness_changes;
      any = true;
    }
    a.text_changes = 0;
    a.brightness_changes = 0;
  }
  if (any) state_->mark();
}

void DisplayMailbox::publish_bfm_alpha(BFMalpha& d) {
  if (on_main_thread()) {
    show();
    PushBfmAlpha(host_, d);
    return;
  }
  std::unique_lock lock(state_->m);
  // show() sends characters before text. If text using code 5 still waits when code 5 is
  // redefined, merging the two would draw the old text with the new shape, so the waiting record
  // is shown first.
  if (d.user_char_ready && state_->waiting.bfm.text) {
    // show() locks `m` itself on the main thread; waiting for it with the lock held here would
    // stop both threads for good. `ui` cannot be null at this point, since on_main_thread() has
    // returned false.
    lock.unlock();
    host_.ui->run_sync([this] { show(); });
    lock.lock();
  }
  auto& b = state_->waiting.bfm;
  if (d.user_char_ready) {
    // The code is one byte, so it cannot leave the 256 entries.
    const uint8_t code = d.user_char[1];
    b.chars[code] = d.user_char;
    b.char_pending[code] = 1;
    b.any_char = true;
  }
  if (d.text_changes || d.brightness_changes) {
    b.cells = d.cells;
    b.shown = d.shown_cells();
    b.brightness = d.brightness;
    b.text = b.text || d.text_changes;
    b.intensity = b.intensity || d.brightness_changes;
  }
  if (b.any_char || b.text || b.intensity) state_->mark();
  d.text_changes = 0;
  d.brightness_changes = 0;
  d.user_char_ready = 0;
}

void DisplayMailbox::publish_dotmatrix(const uint8_t* frame) {
  if (on_main_thread()) {
    show();
    PushDotmatrix(host_, frame);
    return;
  }
  std::lock_guard lock(state_->m);
  // The frame is copied because show() runs later, when the caller may have moved on. `frame` must
  // hold 189 readable bytes; a frame not yet shown is overwritten.
  std::copy_n(frame, State::kDotmatrixBytes, state_->waiting.dot_map.begin());
  state_->waiting.dot_map_pending = true;
  state_->mark();
}

void DisplayMailbox::publish_reel_lamps(int first, const uint8_t* bits, int count) {
  if (on_main_thread()) {
    show();
    PushReelLamps(host_, first, bits, count);
    return;
  }
  std::lock_guard lock(state_->m);
  State::Waiting& w = state_->waiting;
  for (int i = 0; i < count; ++i) {
    const int reel = first + i;
    // The check comes before the shift and the array access below, as neither allows a negative or
    // too large reel number.
    if (reel < 0 || reel >= LayoutTables::kReels) continue;
    w.reel_lamps[static_cast<size_t>(reel)] = bits[i];
    w.reel_lamp_mask = static_cast<uint16_t>(w.reel_lamp_mask | 1u << reel);
  }
  if (w.reel_lamp_mask) state_->mark();
}

void DisplayMailbox::discard() {
  std::lock_guard lock(state_->m);
  // Changes not yet shown are forgotten. A frame already asked for finds `any` false in show() and
  // does nothing; the list of unbound digits is left as it is.
  state_->waiting.clear_pending();
  state_->any.store(false, std::memory_order_relaxed);
}

void DisplayMailbox::show() {
  State& s = *state_;
  if (!s.any.load(std::memory_order_acquire)) return;
  State::Waiting& f = s.frame;
  {
    std::lock_guard lock(s.m);
    // Cleared in the same locked section that takes the record, so that a publish coming just
    // after it sets the flag again and asks for another frame. Cleared after the lock, it could
    // wipe out that request.
    s.any.store(false, std::memory_order_relaxed);
    // A copy keeps the lock short: a publishing thread does not wait while the components are
    // updated.
    f = s.waiting;
    s.waiting.clear_pending();
  }
  LayoutTables* t = host_.layout;
  // The record has been taken already, so without a layout its changes are dropped, as in the
  // direct push.
  if (!t) return;
  for (int i = f.first; i <= f.last; ++i)
    if (f.lamp_pending[static_cast<size_t>(i)])
      for (const LampMapEntry& e : t->LampMap[static_cast<size_t>(i)])
        show_lamp(e, f.lit[static_cast<size_t>(i)] != 0);
  for (int i = 0; i < State::kReels; ++i)
    if (f.reel_mask & (1u << i)) set_reel_position(*t, i, f.position[static_cast<size_t>(i)]);
  for (int i = 0; i < LayoutTables::kReels; ++i)
    if (f.reel_lamp_mask & (1u << i)) show_reel_lamps(*t, i, f.reel_lamps[static_cast<size_t>(i)]);
  if (f.leds) {
    for (int i = 0; i < led::kDigits; ++i) {
      // show_digit returns false for a digit without a segment digit, which is remembered here so
      // that the next LED refresh shows it again without a mark. Once the layout binds one, the
      // result clears the entry.
      uint8_t& unbound = s.digit_unbound[static_cast<size_t>(i)];
      if (f.digit_pending[static_cast<size_t>(i)] || unbound)
        unbound = !show_digit(*t, i, f.pattern[static_cast<size_t>(i)]);
    }
  }
  for (int i = 0; i < State::kAlphas; ++i) {
    const State::Alpha& a = f.alphas[static_cast<size_t>(i)];
    if (a.text || a.intensity)
      show_alpha(t->AlphaDisplays[static_cast<size_t>(i)], a.cells.data(), a.brightness, a.text,
                 a.intensity);
  }
  const auto& b = f.bfm;
  // This is the same component as alphas[0] above; if both have changes, these come last and stay
  // visible.
  if (b.text || b.intensity)
    show_alpha(t->AlphaDisplays[0], b.cells.data(), b.brightness, b.text, b.intensity);
  if (DotAlphaSink* dots = t->DotAlphaDisplay) {
    // Definitions go out before the text that uses them; publish_bfm_alpha relies on this order.
    if (b.any_char)
      for (size_t code = 0; code < b.chars.size(); ++code)
        if (b.char_pending[code]) dots->SetChar(b.chars[code].data());
    if (b.text) dots->SetDisplay(b.shown.data());
    if (b.intensity) dots->SetIntensity(b.brightness);
  }
  if (f.dot_map_pending && t->DotmatrixDisplay) t->DotmatrixDisplay->SetMap(f.dot_map.data());
}

bool LedRefreshNeeded(const BoardHost& host, const led& leds, ShownLeds& shown) {
  static_assert(std::tuple_size_v<decltype(ShownLeds::pattern)> == led::kDigits);
  // A different generation forces a refresh even if no digit changed, because new components have
  // not seen the patterns yet. Having no layout counts as generation 0.
  const uint32_t generation = host.layout ? host.layout->generation.load() : 0;
  bool needed = generation != shown.generation;
  // A flag alone is not enough: a digit rewritten from 0x3F to 0x3F needs no refresh. The loop
  // ends at the first real difference.
  for (int i = 0; i < led::kDigits && !needed; ++i)
    needed = leds.changed[static_cast<size_t>(i)] &&
             leds.pattern[static_cast<size_t>(i)] != shown.pattern[static_cast<size_t>(i)];
  // `shown` is brought up to date as soon as the answer is yes, so the caller must then do the
  // refresh; asking again would give no.
  if (needed) {
    shown.pattern = leds.pattern;
    shown.generation = generation;
  }
  return needed;
}

void SetStatus(const BoardHost& host, int bits) {
  if (host.main) host.main->ShowStatus(bits);
}

void StartSample(const BoardHost& host, int sample, int channel) {
  if (host.main) host.main->StartSample(sample, channel);
}

void CountMeterPulses(const meters& store, CashPulses& pulses) {
  // Counts the bits that are on without looking for a change, so it must be called once for each
  // pulse: byte 0x05 adds one to meters 0 and 2 at every call.
  for (int i = 0; i < 8; ++i)
    if (store.meter_byte & (1u << i)) ++pulses.meters[static_cast<size_t>(i)];
}

void CountTriacPulses(const triacs& store, CashPulses& pulses) {
  for (int i = 0; i < 8; ++i) {
    const unsigned bit = 1u << i;
    // Only switching on counts: with changed 0x03 and value 0x01, triac 0 adds a pulse and triac
    // 1, which went off, does not.
    if ((store.changed & bit) && (store.value & bit)) ++pulses.triacs[static_cast<size_t>(i)];
  }
}

void CountSecPulses(sec_meter& sec, CashPulses& pulses) {
  const int n = sec.counter_index;
  // An index outside the table adds nothing, yet the change flag is still cleared. The increment
  // can stand for more than one pulse.
  if (n >= 0 && n < static_cast<int>(pulses.sec.size()))
    pulses.sec[static_cast<size_t>(n)] += sec.increment;
  sec.counter_changed = 0;
}

void AccountPulses(const BoardHost& host, const CashPulses& pulses) {
  const auto& v = settings.coin_values;
  // The loops below index the coin values by the size of the pulse arrays, so the value tables
  // must be at least as long.
  static_assert(std::tuple_size_v<decltype(v.InMeter)> >= 8 &&
                std::tuple_size_v<decltype(v.InTriac)> >= 8 &&
                std::tuple_size_v<decltype(v.InSEC)> >= std::tuple_size_v<decltype(pulses.sec)>);
  // The count is widened to 64 bits before the multiplication, so the product does not overflow 32
  // bits. Three pulses at a value of 100 are booked as one amount of 300. SEC pulses, last, do not
  // count towards VTP.
  for (size_t i = 0; i < pulses.meters.size(); ++i)
    if (const int64_t n = pulses.meters[i])
      add_cash(host, v.InMeter[i] * n, v.OutMeter[i] * n, true);
  for (size_t i = 0; i < pulses.triacs.size(); ++i)
    if (const int64_t n = pulses.triacs[i])
      add_cash(host, v.InTriac[i] * n, v.OutTriac[i] * n, true);
  for (size_t i = 0; i < pulses.sec.size(); ++i)
    if (const int64_t k = pulses.sec[i]) add_cash(host, v.InSEC[i] * k, v.OutSEC[i] * k, false);
}

void AccountMeters(const BoardHost& host, const meters& store) {
  // Counting touches neither the host nor the settings, so a caller can also gather pulses in one
  // CashPulses and book them later; this does both at once.
  CashPulses p;
  CountMeterPulses(store, p);
  AccountPulses(host, p);
}

void AccountTriacs(const BoardHost& host, const triacs& store) {
  CashPulses p;
  CountTriacPulses(store, p);
  AccountPulses(host, p);
}

void AccountSec(const BoardHost& host, sec_meter& sec) {
  CashPulses p;
  CountSecPulses(sec, p);
  AccountPulses(host, p);
}

void UpdateTriacSense(const triacs& store) {
  const int32_t sense = settings.sense.TriacSense;
  const int32_t mask = settings.sense.TriacSenseMask;
  // Released while a triac of the mask is on, pressed when one goes off.
  for (int i = 0; i < 8; ++i) {
    const int32_t bit = 1 << i;
    // With mask 0x04, triac 2 going off presses the input and going on releases it. If several
    // triacs of the mask change together, the highest one decides, being handled last.
    if ((store.changed & bit) && (mask & bit)) set_sense_input(sense, !(store.value & bit));
  }
}

void UpdateMeterSense(const meters& store) {
  const int32_t sense = settings.sense.MeterSense;
  if (sense == -1) return;
  // Pressed while sensing is on and at least one meter of the mask is off: with mask 0x03, byte
  // 0x01 presses the input and 0x03 releases it.
  set_sense_input(sense, store.sense && (~store.meter_byte & settings.sense.MeterSenseMask) != 0);
}

void SetupReels(const BoardHost& host, reels& store, int count) {
  if (!host.layout) return;
  const LayoutTables& t = *host.layout;
  count = std::clamp(count, 0, reels::kReels);
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<size_t>(i);
    const uint8_t kind = t.ReelKinds[n];
    ReelSink* reel = t.ReelSlots[n].reel;
    // Disc reels and empty slots are passed over, and the store keeps the values it had for them.
    if (!reel || (kind != kReelKindReel && kind != kReelKindFancy && kind != kReelKindBand))
      continue;
    const int stops = reel->GetStops();
    // 96 / stops must be a real step count.
    if (stops <= 0 || stops > reels::kSteps) continue;
    // Whole steps only, rounded down: 16 stops give 6 steps a symbol, 20 stops give 4. The test
    // above rules out division by zero and a result of 0.
    store.steps_per_symbol[n] = static_cast<uint8_t>(reels::kSteps / stops);
    store.offset[n] = reel->GetOffset();
    const int flag = kind == kReelKindReel ? reel->GetFlag() : 0;
    store.opto_type[n] = static_cast<uint8_t>(std::clamp(flag, 0, 255));
  }
}

void SetupReelBank(const BoardHost& host, reel_bank& bank, int count, int display_offset) {
  if (!host.layout) return;
  const LayoutTables& t = *host.layout;
  count = std::clamp(count, 0, reel_bank::kReels);
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<size_t>(i);
    const ReelSlot& slot = t.ReelSlots[n];
    reel_bank::Setup s;
    s.display_offset = display_offset;
    // Each kind fills in what its component can tell; other fields keep the defaults of Setup,
    // such as optic_inverted for a band reel. A `continue` here goes on to the next reel, so a
    // missing component means that setup_reel is not called.
    switch (t.ReelKinds[n]) {
      case kReelKindReel:
      case kReelKindFancy:
        if (!slot.reel) continue;
        s.total_steps = slot.reel->GetTotalSteps();
        s.optic_inverted = slot.reel->GetInverted();
        s.opto_type = slot.reel->GetFlag();
        s.layout_offset = slot.reel->GetOffset();
        s.layout_flag = slot.reel->GetFlag();
        s.layout_stops = slot.reel->GetStops();
        break;
      case kReelKindBand:
        if (!slot.reel) continue;
        s.total_steps = slot.reel->GetTotalSteps();
        s.layout_offset = slot.reel->GetOffset();
        s.layout_flag = slot.reel->GetFlag();
        s.layout_stops = slot.reel->GetStops();
        break;
      case kReelKindDisc:
        if (!slot.disc) continue;
        s.total_steps = slot.disc->GetSteps();
        s.optic_inverted = slot.disc->GetInverted();
        s.layout_offset = slot.disc->GetOffset();
        s.layout_stops = slot.disc->GetStops();
        break;
      default:
        // A component under any other kind is still set up, with the display offset alone.
        if (!slot.reel && !slot.disc) continue;
        break;
    }
    bank.setup_reel(i, s);
  }
}

void LinkReelLamps(TSystem& system) {
  LayoutTables* t = system.host().layout;
  if (!t) return;
  for (int lamp = 0; lamp < 256; ++lamp) {
    int reel = 0, row = 0;
    // False means that the board has no reel lamp at this number; otherwise the call fills in the
    // reel and the row.
    if (!system.ReelLampPosition(lamp, reel, row)) continue;
    if (reel < 0 || reel >= LayoutTables::kReels) continue;
    const ReelSlot& slot = t->ReelSlots[static_cast<size_t>(reel)];
    // Reels with custom lamps are left out, so the lamps found here do not add entries to them.
    if (!slot.reel || slot.custom_lamps) continue;
    ComponentLinks links;
    links.control = slot.control;
    links.reel = slot.reel;
    const uint8_t kind = t->ReelKinds[static_cast<size_t>(reel)];
    // The row becomes the entry's value, which show_lamp passes to SetLamp as the zone: row 0 is
    // zone 0 on a plain reel and zone 1 on a fancy one.
    if (kind == kReelKindReel && slot.reel_lamps)
      t->AddLampMapEntry(lamp, links, kLampKindReel, 0, row, 0xFFFF);
    else if (kind == kReelKindFancy && slot.fancy_lamps)
      t->AddLampMapEntry(lamp, links, kLampKindFancyReel, 0, row + 1, 0xFFFF);
  }
}
