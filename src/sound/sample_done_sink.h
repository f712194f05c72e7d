// What the sound engine tells the running board: a channel's sample has ended.
#pragma once

struct SampleDoneSink {
  virtual void SampleDone(int channel) = 0;

 protected:
  ~SampleDoneSink() = default;
};
