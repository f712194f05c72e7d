/*
 * Carries cash pulses, counter texts and values, status bits and sample starts from the board
 * thread to the main thread. Off the main thread a call merges its change into State under the
 * mutex and asks for a frame; the frame pull runs show(), which copies the waiting state out and
 * applies it with the lock released. On the main thread a publishing call runs show() first and
 * then acts directly, so older changes land before newer ones. Samples stay queued until they have
 * run, which lets sample_playing() account for them.
 */
#include "machine/output_mailbox.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "machine/board_host.h"
#include "machine/display_refresh.h"
#include "machine/sound_bridge.h"
#include "platform/ui_executor.h"
#include "platform/views.h"
#include "sound/sample.h"

namespace {

struct SampleRequest {
  uint8_t slot = 0, channel = 0;
  bool notified = false;
  // Whether it changes what a channel plays (the engine ignores a slot without a sample).
  bool effective = false;
};

bool engine_has_sample(int slot) {
  Sample* e = SampleEngine.load();
  return e && slot > 0 && slot <= 255 && e->sample_length(slot) != 0;
}

}  // namespace

// Shared by both threads: m guards the fields, except any, which show() tests ahead of the lock,
// and ui, which is set once in the constructor.
struct OutputMailbox::State {
  std::mutex m;
  CashPulses pulses;
  bool any_pulse = false;
  int status = 0;
  bool status_pending = false;
  // The SEC counters shown at the next frame, and the texts to store there first.
  struct SecShown {
    SecCounters* counters = nullptr;
    std::array<std::array<char, 8>, SecCounters::kCount> texts{};
    std::array<uint8_t, SecCounters::kCount> text_pending{}, value_pending{};
    bool any = false;
  } sec;
  std::vector<SampleRequest> samples;
  // The board's view of the two channels: the slot the waiting requests leave on each, how
  // many of them act on it, and the slot the requests already run left on it.
  std::array<int, 2> queued_slot{}, acting{}, run_slot{};
  uint32_t discards = 0;
  // Lets a frame with nothing new pass without the lock.
  std::atomic<bool> any{false};

  // The queue never grows past this bound, and show() copies it instead of moving it out, so
  // push_back under the lock does not reallocate.
  State() { samples.reserve(kSampleRequests); }
  UiExecutor* ui = nullptr;

  // The first change after a frame asks for the next one.
  void mark() {
    // Callers hold m, so show() cannot clear the flag between a change and its mark.
    if (any.load(std::memory_order_relaxed)) return;
    if (!any.exchange(true, std::memory_order_acq_rel) && ui) ui->request_frame();
  }
  // Slot 0 acts on both channels, another slot on its own if that is 0 or 1. The effective flag is
  // fixed at the request, so queueing and running visit the same channels and acting returns to
  // zero.
  template <class Fn>
  void for_channels(const SampleRequest& r, Fn fn) {
    if (!r.effective) return;
    if (r.slot == 0) {
      fn(0);
      fn(1);
    } else if (r.channel < 2) {
      fn(r.channel);
    }
  }
};

OutputMailbox::OutputMailbox(const BoardHost& host)
    : host_(host), state_(std::make_unique<State>()) {
  if (!host.ui) return;
  state_->ui = host.ui;
  pulled_by_ = host.ui;
  pull_ = pulled_by_->add_frame_pull([this] { show(); });
}

// The pull captures this, so it has to go before the state does.
OutputMailbox::~OutputMailbox() {
  if (pulled_by_) pulled_by_->remove_frame_pull(pull_);
}

// Without an executor each caller counts as the main thread, and nothing is queued.
bool OutputMailbox::on_main_thread() const {
  return !host_.ui || host_.ui->is_main_thread();
}

template <class Store, class Account, class Count>
void OutputMailbox::publish_pulses(Store& store, Account account, Count count) {
  if (on_main_thread()) {
    show();
    account(host_, store);
    return;
  }
  // The store is read here, on the calling thread; show() later needs only the counts.
  std::lock_guard lock(state_->m);
  count(store, state_->pulses);
  state_->any_pulse = true;
  state_->mark();
}

void OutputMailbox::publish_meters(const meters& store) {
  publish_pulses(store, AccountMeters, CountMeterPulses);
}

void OutputMailbox::publish_triacs(const triacs& store) {
  publish_pulses(store, AccountTriacs, CountTriacPulses);
}

void OutputMailbox::publish_sec(sec_meter& sec) {
  publish_pulses(sec, AccountSec, CountSecPulses);
}

void OutputMailbox::counter_text(SecCounters& counters, int index,
                                 const std::array<char, 8>& text) {
  if (index < 0 || index >= SecCounters::kCount) return;
  const auto i = static_cast<size_t>(index);
  if (on_main_thread()) {
    show();
    counters.texts[i] = text;
    if (host_.sec) {
      host_.sec->SetCounterText(index, std::string(text.data()));
      host_.sec->SetCounterValue(index, counters.values[i]);
    }
    return;
  }
  std::lock_guard lock(state_->m);
  State::SecShown& s = state_->sec;
  s.counters = &counters;
  s.texts[i] = text;
  // A new text also flags the value, so show() sets the value again after the text, as the direct
  // path does.
  s.text_pending[i] = s.value_pending[i] = 1;
  s.any = true;
  state_->mark();
}

void OutputMailbox::counter_value(SecCounters& counters, int index) {
  if (index < 0 || index >= SecCounters::kCount) return;
  const auto i = static_cast<size_t>(index);
  if (on_main_thread()) {
    show();
    if (host_.sec) host_.sec->SetCounterValue(index, counters.values[i]);
    return;
  }
  std::lock_guard lock(state_->m);
  State::SecShown& s = state_->sec;
  s.counters = &counters;
  // Only the index waits: show() reads the number from counters.values at the frame, so counters
  // must still exist then.
  s.value_pending[i] = 1;
  s.any = true;
  state_->mark();
}

void OutputMailbox::publish_status(int bits) {
  if (on_main_thread()) {
    show();
    SetStatus(host_, bits);
    return;
  }
  std::lock_guard lock(state_->m);
  // A later status overwrites one still waiting; only the newest is shown.
  state_->status = bits;
  state_->status_pending = true;
  state_->mark();
}

void OutputMailbox::start_sample(int slot, int channel) {
  request_sample(true, slot, channel);
}

void OutputMailbox::play_on_channel(int slot, int channel) {
  request_sample(false, slot, channel);
}

void OutputMailbox::request_sample(bool notified, int slot, int channel) {
  if (on_main_thread()) {
    show();
    if (notified)
      StartSample(host_, slot, channel);
    else
      sound_bridge::PlaySampleOnChannel(slot, channel);
    return;
  }
  SampleRequest r;
  r.slot = static_cast<uint8_t>(std::clamp(slot, 0, 255));
  r.channel = static_cast<uint8_t>(std::clamp(channel, 0, 255));
  r.notified = notified;
  r.effective = slot == 0 || engine_has_sample(slot);
  State& s = *state_;
  std::unique_lock lock(s.m);
  // Never lost: past the bound the board waits for the main thread to take what waits.
  while (static_cast<int>(s.samples.size()) >= kSampleRequests) {
    // show() takes the same mutex on the main thread, so holding it across run_sync would
    // deadlock. The size is tested again once the lock is back.
    lock.unlock();
    host_.ui->run_sync([this] { show(); });
    lock.lock();
  }
  s.samples.push_back(r);
  // The newest request decides the channel: slots 5 then 7 on channel 0 leave queued_slot[0] at 7
  // and acting[0] at 2.
  s.for_channels(r, [&](int c) {
    s.queued_slot[static_cast<size_t>(c)] = r.slot;
    ++s.acting[static_cast<size_t>(c)];
  });
  s.mark();
}

// Waiting requests outrank the engine. With slot 5 run on channel 0 and slot 7 waiting there, 7
// counts as playing and 5 does not, unless 5 was also run on channel 1 with nothing waiting; then
// the engine decides. Slot 0 goes straight to the engine.
bool OutputMailbox::sample_playing(int slot) {
  if (slot != 0) {
    State& s = *state_;
    std::lock_guard lock(s.m);
    bool replaced = false, kept = false;
    for (size_t c = 0; c < 2; ++c) {
      if (s.acting[c] == 0) {
        kept = kept || s.run_slot[c] == slot;
        continue;
      }
      if (s.queued_slot[c] == slot) return true;
      replaced = replaced || s.run_slot[c] == slot;
    }
    if (replaced && !kept) return false;
  }
  // A request the main thread runs meanwhile leaves it to the engine only once it has run.
  Sample* e = SampleEngine.load();
  return e && e->is_playing(slot);
}

void OutputMailbox::discard() {
  State& s = *state_;
  std::lock_guard lock(s.m);
  s.pulses = {};
  s.any_pulse = false;
  s.status_pending = false;
  s.samples.clear();
  s.acting = {};
  ++s.discards;
  // Counter texts and values survive a discard, so the flag stays up while any of them wait.
  s.any.store(s.sec.any, std::memory_order_relaxed);
}

void OutputMailbox::show() {
  State& s = *state_;
  if (!s.any.load(std::memory_order_acquire)) return;
  CashPulses pulses;
  bool any_pulse, status_pending;
  int status;
  std::vector<SampleRequest> samples;
  uint32_t discards;
  State::SecShown sec;
  {
    std::lock_guard lock(s.m);
    discards = s.discards;
    // Cleared under the lock together with the copy, so a change made after it raises the flag
    // again and gets its own frame.
    s.any.store(false, std::memory_order_relaxed);
    pulses = s.pulses;
    any_pulse = s.any_pulse;
    s.pulses = {};
    s.any_pulse = false;
    status = s.status;
    status_pending = s.status_pending;
    s.status_pending = false;
    if (s.sec.any) {
      sec = s.sec;
      s.sec.text_pending = {};
      s.sec.value_pending = {};
      s.sec.any = false;
    }
    samples = s.samples;
  }
  if (any_pulse) AccountPulses(host_, pulses);
  if (status_pending) SetStatus(host_, status);
  if (sec.any && sec.counters) {
    for (size_t i = 0; i < sec.texts.size(); ++i) {
      // The text is stored even when the host has no SEC display.
      if (sec.text_pending[i]) sec.counters->texts[i] = sec.texts[i];
      if (!host_.sec) continue;
      if (sec.text_pending[i])
        host_.sec->SetCounterText(static_cast<int>(i), std::string(sec.texts[i].data()));
      if (sec.value_pending[i])
        host_.sec->SetCounterValue(static_cast<int>(i), sec.counters->values[i]);
    }
  }
  if (samples.empty()) return;
  for (const SampleRequest& r : samples) {
    if (r.notified)
      StartSample(host_, r.slot, r.channel);
    else
      sound_bridge::PlaySampleOnChannel(r.slot, r.channel);
  }
  // Taken off the queue only now, so that the board's view never misses a start in between.
  std::lock_guard lock(s.m);
  // The discard has already emptied the queue and zeroed acting; going on would erase newer
  // requests and count acting below zero.
  if (s.discards != discards) return;  // a state load dropped them meanwhile
  const size_t run = samples.size();
  // Requests may have joined behind the batch while it ran: with three copied and one added since,
  // the first three go and the fourth waits for another frame.
  for (size_t i = 0; i < run; ++i)
    s.for_channels(s.samples[i], [&](int c) {
      s.run_slot[static_cast<size_t>(c)] = s.samples[i].slot;
      --s.acting[static_cast<size_t>(c)];
    });
  s.samples.erase(s.samples.begin(), s.samples.begin() + static_cast<std::ptrdiff_t>(run));
  if (!s.samples.empty()) s.mark();
}
