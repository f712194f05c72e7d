/*
 * Tracks two playback channels from edges on a control port. Each control write is compared with
 * the previous one, and the edges step the volume, start a phrase or queue it. When an end is
 * reported, poll_done() runs sample_done(), which frees the channel and may raise
 * start_pending_flag; start_pending() then moves a queued phrase into the start fields.
 */
#include "devices/msm6376.h"

namespace {
constexpr int kBits[4] = {0, 1, 5, 4};
enum { kStart, kChannel, kVolumeClock, kVolumeUp };
}  // namespace

void msm6376::reset() {
  nar = 1;
  busy = 1;
  levels[kStart] = 1;
  phrase_latch = 0;
  playing = {-1, -1};
}

bool msm6376::phrase_exists(int phrase) const {
  return rom_loaded && *rom_loaded && sample_exists && sample_exists(phrase);
}

void msm6376::start() {
  if (request_start) request_start();
}

void msm6376::write_control(uint8_t port_b) {
  events.fill(0);
  for (int i = 0; i < 4; ++i) {
    uint8_t level = (port_b >> kBits[i]) & 1;
    if (level != ((last_control >> kBits[i]) & 1)) {
      levels[i] = level;
      events[i] = 1;
    }
  }
  const int audio = audio_type ? audio_type->load() : 0;

  // The volume clock acts on its falling edge, using the direction level from the same write.
  if (events[kVolumeClock] && !levels[kVolumeClock]) {
    if (levels[kVolumeUp]) {
      if (volume < kMaxVolume) ++volume;
    } else if (volume > 0) {
      --volume;
    }
  }

  if (levels[kChannel] && !events[kChannel] && events[kStart]) {
    if (!levels[kStart]) {
      phrase0 = phrase_latch;
      if (phrase_exists(phrase0)) {
        start_channel = 0;
        if (phrase0 == 0)
          pending0 = pending1 = 0;
        else
          busy = 0;
        // An idle channel, phrase 0 or audio type 2 starts at once; otherwise the phrase goes into
        // the single queue slot, provided NAR is high.
        if (playing[0] == -1 || phrase0 == 0 || audio == 2) {
          start_sample = phrase0;
          playing[0] = phrase0;
          start();
        } else if (nar == 1) {
          pending0 = phrase0;
          if (audio == 0) nar = 0;
        }
      }
    } else if (nar == 1) {
      nar = 0;
      nar_timer = kNarTicks;
    }
  }

  if (events[kChannel] && !levels[kChannel]) pulse_count = 0;

  if (!levels[kChannel] && events[kStart]) {
    if (!levels[kStart]) {
      // Only the first falling edge latches a phrase while the channel line is low; each rising
      // edge counts, so later pulses leave phrase1 alone.
      if (pulse_count == 0) phrase1 = phrase_latch;
    } else {
      ++pulse_count;
    }
  }

  if (events[kChannel] && levels[kChannel]) {
    start_sample = phrase1;
    if (phrase_exists(phrase1)) {
      busy = 0;
      start_channel = 1;
      if (phrase1 == 0) {
        pending0 = pending1 = 0;
        busy = 1;
      }
      if (playing[1] != -1 && phrase1 != 0 && audio == 3) {
        pending1 = phrase1;
      } else {
        playing[1] = start_sample;
        start();
      }
    }
  }

  last_control = port_b;
}

void msm6376::tick() {
  if (nar_timer == 0) return;
  if (--nar_timer == 0) nar = 1;
}

void msm6376::sample_done(int channel) {
  if (channel != 0 && channel != 1) return;
  if (channel == 1 && pending1) start_pending_flag = 1;
  // Start low with channel high repeats the last phrase, even with nothing queued.
  if (channel == 0 && ((last_control & 3) == 2 || pending0)) {
    pending0 = phrase0;
    start_pending_flag = 1;
  }
  int other = 1 - channel;
  if (playing[other] == playing[channel]) playing[other] = -1;
  playing[channel] = -1;
  if (playing[0] == -1) {
    nar = 1;
    if (playing[1] == -1) busy = 1;
  }
}

void msm6376::take_pending(int channel, uint8_t& pending) {
  busy = 0;
  start_sample = pending;
  pending = 0;
  playing[channel] = start_sample;
  start_channel = static_cast<uint8_t>(channel);
}

// True only means the start fields are filled; the request is not made here. Channel 0 goes first,
// leaving a channel 1 phrase for another call.
bool msm6376::start_pending() {
  if (!rom_loaded || !*rom_loaded) return false;
  if (pending0) {
    take_pending(0, pending0);
    nar = 0;
    nar_timer = kNarTicks;
    return true;
  }
  if (pending1) {
    take_pending(1, pending1);
    return true;
  }
  return false;
}

void msm6376::poll_done() {
  for (int ch = 0; ch < 2; ++ch)
    if (done[ch].exchange(0)) sample_done(ch);
}
