/*
 * Decodes two control lines into phrase starts on two channels, with one queued phrase per
 * channel. write_control() latches, starts or queues a phrase on line edges, and tick() polls for
 * ended phrases, frees their channels and starts what is queued. Both paths go through start(),
 * which must fill the start fields before calling on_start, since the board reads them.
 */
#include "devices/msm6376a.h"

#include "sound/sample.h"

bool msm6376a::phrase_exists(int phrase) const {
  Sample* e = SampleEngine.load();
  return loaded() && e && e->sample_length(phrase) != 0;
}

bool msm6376a::phrase_playing(int phrase) const {
  if (playing) return playing(phrase);
  Sample* e = SampleEngine.load();
  return e && e->is_playing(phrase);
}

void msm6376a::start(int channel, uint8_t phrase, uint16_t countdown) {
  not_active = 0;
  if (phrase == 0) {
    queued_phrase = {0, 0};
    not_active = 1;
  }
  start_channel = static_cast<uint8_t>(channel);
  start_phrase = phrase;
  channel_phrase[static_cast<std::size_t>(channel)] = phrase;
  if (channel == 0) {
    // Only channel 0 drops ready, and tick() raises it again when the countdown or the phrase
    // ends: 50 ticks for a direct start, 45 for a queued one.
    ready = 0;
    busy_countdown = countdown;
  }
  if (on_start) on_start();
}

void msm6376a::write_control(uint8_t control) {
  st_edge = ch_edge = 0;
  if ((control ^ previous_control) & 1) {
    st_level = control & 1;
    st_edge = 1;
  }
  if ((control ^ previous_control) & 2) {
    ch_level = (control >> 1) & 1;
    ch_edge = 1;
  }
  if (ch_level && !ch_edge && st_edge && !st_level) {
    channel0_phrase = phrase_latch;
    if (phrase_exists(channel0_phrase)) {
      if (channel_phrase[0] < 0 || channel0_phrase == 0) {
        start(0, channel0_phrase, 50);
      } else if (ready) {
        queued_phrase[0] = channel0_phrase;
        ready = 0;
      }
    }
  }
  if (!ch_level && ch_edge) pulse_count = 0;
  // ST falling before any rise in this CH-low period latches the phrase; later pulses only count.
  if (st_edge && !ch_level) {
    if (st_level)
      ++pulse_count;
    else if (pulse_count == 0)
      channel1_phrase = phrase_latch;
  }
  if (ch_level && ch_edge) {
    start_phrase = channel1_phrase;
    if (phrase_exists(channel1_phrase)) {
      not_active = 0;
      if (channel1_phrase == 0) {
        queued_phrase = {0, 0};
        not_active = 1;
      }
      if (channel_phrase[1] >= 0 && channel1_phrase != 0)
        queued_phrase[1] = channel1_phrase;
      else
        start(1, channel1_phrase, 0);
    }
  }
  previous_control = control;
}

void msm6376a::start_queued_on(int channel) {
  uint8_t phrase = queued_phrase[static_cast<std::size_t>(channel)];
  if (phrase == 0 || !loaded()) return;
  queued_phrase[static_cast<std::size_t>(channel)] = 0;
  start(channel, phrase, 45);
}

bool msm6376a::tick() {
  uint8_t was_ready = ready;
  if (busy_countdown > 0 && --busy_countdown == 0) ready = 1;
  for (int c = 0; c < 2; ++c) {
    int32_t phrase = channel_phrase[static_cast<std::size_t>(c)];
    if (phrase >= 0 && !phrase_playing(phrase)) {
      if (c == 1) {
        if (queued_phrase[1] != 0) start_queued = 1;
      } else if (channel0_phrase != 0 && ((previous_control & 3) == 2 || queued_phrase[0] != 0)) {
        // The latched phrase: the queued one, or the same again while CH is high and ST low.
        queued_phrase[0] = channel0_phrase;
        start_queued = 1;
      }
      // Free the channel before the queued start below, which stores its new phrase here.
      channel_phrase[static_cast<std::size_t>(c)] = -1;
      if (channel_phrase[0] < 0) ready = 1;
      if (channel_phrase[0] < 0 && channel_phrase[1] < 0) not_active = 1;
    }
    if (start_queued) {
      start_queued_on(c);
      start_queued = 0;
    }
  }
  // Compares only the values before and after the tick, so a ready raised and then dropped again
  // by a queued start is not reported.
  return !was_ready && ready;
}
