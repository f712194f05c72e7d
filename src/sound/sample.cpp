/*
 * Plays decoded samples from slot buffers on channels and voices, and keeps two looping stream
 * buffers filled by tone generators. start_sample arms an end event for its channel; the Twomdone
 * thread waits for it and has the main thread run SampleEnded, which clears the channel and tells
 * the board through sample_done. m_ guards the slots, the channel table and the voice buffers,
 * while streams_m_ covers the stream refill. init_sound must open the device first, since
 * create_buffer yields nothing without one.
 */
#include "sound/sample.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/thread_start.h"
#include "platform/ui_executor.h"
#include "platform/views.h"

std::atomic<Sample*> SampleEngine{nullptr};

// The thread may run before the constructor returns; thread_ is declared last, so the members
// Execute uses are already initialised.
Twomdone::Twomdone(Sample& engine, SoundEvents& events, UiExecutor& ui)
    : engine_(engine), events_(events), ui_(ui), thread_(start_thread([this] { Execute(); })) {}

Twomdone::~Twomdone() {
  // Has to come before the wait and the join, which both depend on Execute leaving its loop.
  events_.close();
  // It may be waiting for the main thread to run SampleEnded.
  if (ui_.is_main_thread())
    ui_.wait_until([this] { return finished_.load(); }, std::chrono::seconds(5));
  thread_.join();
}

void Twomdone::Execute() {
  for (;;) {
    int index = events_.wait_any();
    if (index < 0) break;
    ui_.run_sync([this, index] { SampleEnded(index); });
  }
  // Set after the loop, so the pumping destructor stops only when no further hand-over can follow.
  finished_ = true;
}

void Twomdone::SampleEnded(int index) {
  if (index < 0 || index > 1) return;
  {
    std::lock_guard<std::mutex> l(engine_.m_);
    // Zero means the channel was stopped or cleared after the event fired, so the late event is
    // dropped.
    if (engine_.channel_sample_[static_cast<std::size_t>(index)] == 0) return;
    engine_.channel_sample_[static_cast<std::size_t>(index)] = 0;
  }
  engine_.sample_done(index);
}

Sample::Sample(UiExecutor& ui, DiagnosticsLog* log) : ui_(ui), log_(log) {}

Sample::~Sample() {
  stop_channels();
  // The notification thread goes before the buffers, as it uses the engine's lock and channel
  // table; the device goes last, after the buffers made from it.
  twomdone_.reset();
  {
    std::lock_guard<std::mutex> l(m_);
    for (auto& s : slots_) s.buffer.reset();
    for (auto& v : voice_buffers_) v.reset();
  }
  streams_ = {};
  device_.reset();
}

bool Sample::init_sound(std::unique_ptr<SoundBackend> backend, int rate) {
  output_rate = rate;
  if (!backend) return false;
  device_ = std::make_unique<SoundDevice>(std::move(backend));
  if (!device_->Open() || !set_format(output_rate)) {
    device_.reset();
    return false;
  }
  device_->SetPrimaryVolume(0);
  // A stream buffer that cannot be made is no failure here: stream() returns early when it finds
  // none.
  for (auto& s : streams_) {
    create_buffer(s, kStreamRate, kStreamBytes);
    if (s) s->Play(true);
  }
  stream_write_pos[0] = 0;
  stream_write_pos[1] = 0;
  stream_filled_ = {};
  try {
    twomdone_ = std::make_unique<Twomdone>(*this, channel_events_, ui_);
  } catch (const ThreadStartError&) {
    device_.reset();
    return false;
  }
  return true;
}

bool Sample::set_format(int rate) {
  return device_ && device_->SetPrimaryFormat(rate);
}

bool Sample::create_buffer(std::shared_ptr<SoundBuffer>& slot, int rate, int bytes) {
  // The slot is overwritten even on failure, so it is null whenever this returns false.
  slot = device_ ? device_->CreateBuffer(rate, bytes) : nullptr;
  if (!slot) return false;
  slot->SetPan(0);
  slot->SetVolume(0);
  return true;
}

bool Sample::write_buffer(SoundBuffer& buffer, int offset, const void* bytes, int count) {
  int16_t *p1 = nullptr, *p2 = nullptr;
  int n1 = 0, n2 = 0;
  if (!buffer.Lock(offset, count, &p1, &n1, &p2, &n2)) return false;
  std::memcpy(p1, bytes, static_cast<std::size_t>(n1));
  // The locked range may come back in two parts; the second takes the source bytes that follow the
  // first n1.
  if (p2) std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, static_cast<std::size_t>(n2));
  buffer.Unlock();
  return true;
}

void Sample::stream_sound(int extra, SoundGenerator generator, void* chip) {
  stream(0, extra, generator, chip);
}

void Sample::stream_sound2(int extra, SoundGenerator generator, void* chip) {
  stream(1, extra, generator, chip);
}

void Sample::stream(int index, int extra, SoundGenerator generator, void* chip) {
  SoundBuffer* b = streams_[static_cast<std::size_t>(index)].get();
  if (!b || !generator) return;
  std::lock_guard<std::mutex> l(streams_m_);
  int play = b->GetCurrentPosition();
  int write = stream_write_pos[static_cast<std::size_t>(index)];
  bool& filled = stream_filled_[static_cast<std::size_t>(index)];
  if (write == play && filled) return;
  filled = true;
  // The room runs from the write position round the ring to the play cursor. With write 11000 and
  // play 2000 it is 12000 - 9000 = 3000 bytes, and the new write position is 14000 - 12000 = 2000,
  // on the cursor.
  int n = write < play ? play - write : kStreamBytes - (write - play);
  int16_t *p1 = nullptr, *p2 = nullptr;
  int n1 = 0, n2 = 0;
  if (!b->Lock(write, n, &p1, &n1, &p2, &n2)) return;
  // Lock counts bytes and the generator counts 16-bit samples, hence the halving.
  if (p1 && n1 > 0) generator(chip, p1, n1 / 2, extra);
  if (p2 && n2 > 0) generator(chip, p2, n2 / 2, extra);
  b->Unlock();
  write += n;
  if (write >= kStreamBytes) write -= kStreamBytes;
  stream_write_pos[static_cast<std::size_t>(index)] = write;
}

void Sample::reset() {
  {
    std::lock_guard<std::mutex> l(streams_m_);
    for (auto& s : streams_) {
      if (!s) continue;
      s->Stop();
      std::vector<int16_t> zeros(kStreamBytes / 2, 0);
      write_buffer(*s, 0, zeros.data(), kStreamBytes);
      s->Play(true);
    }
  }
  {
    std::lock_guard<std::mutex> l(m_);
    // Cleared before the slots are freed, so an end event still on its way finds zero and is not
    // passed to the board.
    channel_sample_.fill(0);
  }
  free_samples();
}

void Sample::stop_slot_locked(int slot) {
  // Zero in the channel table marks an idle channel, so slot 0 is never stopped here. The caller
  // holds m_.
  if (slot > 0 && slot < kSlots && slots_[static_cast<std::size_t>(slot)].buffer)
    slots_[static_cast<std::size_t>(slot)].buffer->Stop();
}

void Sample::stop_channels() {
  std::lock_guard<std::mutex> l(m_);
  stop_slot_locked(channel_sample_[0]);
  stop_slot_locked(channel_sample_[1]);
}

// Plays a slot outside the channels: it makes no entry in channel_sample_ and arms no end event.
void Sample::play(int slot) {
  std::lock_guard<std::mutex> l(m_);
  if (slot < 0 || slot >= kSlots) return;
  auto& b = slots_[static_cast<std::size_t>(slot)].buffer;
  if (!b) return;
  b->SetCurrentPosition(0);
  b->Play(false);
}

int32_t Sample::sample_length(int slot) {
  std::lock_guard<std::mutex> l(m_);
  if (slot < 0 || slot >= kSlots || !slots_[static_cast<std::size_t>(slot)].buffer) return 0;
  return slots_[static_cast<std::size_t>(slot)].length;
}

int32_t Sample::sample_size(int slot) {
  std::lock_guard<std::mutex> l(m_);
  if (slot < 0 || slot >= kSlots || !slots_[static_cast<std::size_t>(slot)].buffer) return 0;
  return slots_[static_cast<std::size_t>(slot)].size;
}

void Sample::sample_done(int channel) {
  if (SampleDoneSink* b = board_.load()) b->SampleDone(channel);
}

void Sample::log(const std::string& text, uint8_t category) {
  if (!log_) return;
  // A local copy of the pointer keeps the posted function from referring to the engine, which may
  // be gone by the time it runs.
  DiagnosticsLog* log = log_;
  ui_.post([log, text, category] { log->Log(text, category); });
}

void Sample::start_sample(uint8_t slot, uint8_t channel) {
  // Slot 0 stops both channels, and the board gets an end for each, even one that was idle.
  if (slot == 0) {
    for (int c = 0; c < 2; ++c) {
      {
        std::lock_guard<std::mutex> l(m_);
        stop_slot_locked(channel_sample_[static_cast<std::size_t>(c)]);
        channel_sample_[static_cast<std::size_t>(c)] = 0;
      }
      sample_done(c);
    }
    return;
  }
  if (channel > 1 || slot >= kSlots) return;
  bool notified = false;
  {
    std::lock_guard<std::mutex> l(m_);
    auto& b = slots_[slot].buffer;
    if (!b) return;
    stop_slot_locked(channel_sample_[channel]);
    channel_sample_[channel] = 0;
    // Five samples before the end; the device refuses it while the buffer plays.
    for (int attempt = 0; attempt < 10 && !notified; ++attempt) {
      // Ten bytes are five 16-bit samples: a length of 4000 puts the event at 3990.
      notified = b->SetNotificationPosition(slots_[slot].length - 10, &channel_events_, channel);
      if (!notified) b->Stop();
    }
    if (notified) {
      b->SetCurrentPosition(0);
      b->Play(false);
      // Entered before m_ is released, so SampleEnded cannot check the channel until it holds the
      // new slot.
      channel_sample_[channel] = slot;
    }
  }
  if (!notified) {
    // A sample too short to be notified ends at once, so the board never waits for it.
    std::fputs("Notify Failed\n", stdout);
    sample_done(channel);
  }
}

// Arms no end event and calls no SampleDone, unlike start_sample, so nothing here tells the board
// that the sample is over.
void Sample::play_on_channel(uint8_t slot, uint8_t channel) {
  std::lock_guard<std::mutex> l(m_);
  if (slot == 0) {
    for (std::size_t c = 0; c < 2; ++c) {
      stop_slot_locked(channel_sample_[c]);
      channel_sample_[c] = 0;
    }
    return;
  }
  if (channel > 1 || slot >= kSlots) return;
  // The old sample stops before the new slot is checked, so choosing an empty slot leaves the
  // channel silent.
  stop_slot_locked(channel_sample_[channel]);
  channel_sample_[channel] = 0;
  auto& b = slots_[slot].buffer;
  if (!b) return;
  b->SetCurrentPosition(0);
  b->Play(false);
  channel_sample_[channel] = slot;
}

bool Sample::is_playing(int slot) {
  std::lock_guard<std::mutex> l(m_);
  if (slot < 0 || slot >= kSlots || !slots_[static_cast<std::size_t>(slot)].buffer) return false;
  return (slots_[static_cast<std::size_t>(slot)].buffer->GetStatus() &
          SoundBuffer::kStatusPlaying) != 0;
}

// Gives the voice its own duplicate, so that one sample can sound on several voices at once. The
// voice is left null when the slot has no buffer or the duplication fails. The caller holds m_.
void Sample::voice_from_slot_locked(int voice, int slot) {
  auto& v = voice_buffers_[static_cast<std::size_t>(voice)];
  v.reset();
  const auto& src = slots_[static_cast<std::size_t>(slot)].buffer;
  if (src && device_) v = device_->DuplicateBuffer(*src);
}

void Sample::play_voice(int key, int voice) {
  if (voice < 1 || voice > 6) return;
  bool failed = false;
  {
    std::lock_guard<std::mutex> l(m_);
    int found = -1;
    // The position of the key in samp_offsets_ is the slot number; the first match wins, and an
    // unknown key leaves the voice as it was.
    for (int i = 0; i < samp_count_ && i < kSlots; ++i) {
      if (samp_offsets_[static_cast<std::size_t>(i)] == key) {
        found = i;
        break;
      }
    }
    if (found < 0) return;
    voice_from_slot_locked(voice - 1, found);
    auto& v = voice_buffers_[static_cast<std::size_t>(voice - 1)];
    if (v) {
      v->Play(false);
      // Only a busy mark, not a slot number: what sounds is the voice's own buffer.
      channel_sample_[static_cast<std::size_t>(voice - 1)] = 1;
    } else {
      channel_sample_[static_cast<std::size_t>(voice - 1)] = 0;
      failed = true;
    }
  }
  if (failed) log("Failed to duplicate buffer -1", log_category::kPic);
}

void Sample::stop_voice(int voice) {
  if (voice < 1 || voice > 6) return;
  std::lock_guard<std::mutex> l(m_);
  auto i = static_cast<std::size_t>(voice - 1);
  if (channel_sample_[i] == 0) return;
  if (voice_buffers_[i]) voice_buffers_[i]->Stop();
  channel_sample_[i] = 0;
}

void Sample::stop_voices() {
  for (int v = 1; v <= 5; ++v) stop_voice(v);
}

// Bit 0 stands for voice 1, so voices 1 and 3 playing give 1 + 4 = 5. The query also clears the
// marks of voices that have run out.
int Sample::voices_playing() {
  std::lock_guard<std::mutex> l(m_);
  int mask = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (channel_sample_[i] == 0) continue;
    if (voice_buffers_[i] && (voice_buffers_[i]->GetStatus() & SoundBuffer::kStatusPlaying))
      mask |= 1 << i;
    else
      channel_sample_[i] = 0;
  }
  return mask;
}

void Sample::free_samples() {
  std::lock_guard<std::mutex> l(m_);
  // Assigning an empty Slot drops the buffer, PCM and lengths together; the voices' duplicates are
  // held elsewhere and stay.
  for (auto& s : slots_) s = Slot{};
}

void Sample::set_frequency(int rate) {
  std::lock_guard<std::mutex> l(m_);
  for (auto& s : slots_)
    if (s.buffer) s.buffer->SetFrequency(rate);
}

void Sample::set_volume(int level) {
  // Level 100 maps to 0 and level 0 to -3000, so level 90 gives -300.
  if (device_) device_->SetPrimaryVolume(level * 30 - 3000);
}

void Sample::set_stereo(int flag) {
  stereo_pan = flag;
}

void Sample::install(int slot, std::vector<int16_t> pcm, int rate, int32_t length, int32_t size) {
  if (slot < 0 || slot >= kSlots) return;
  std::shared_ptr<SoundBuffer> buffer;
  // The limit is 33554432 samples, or 67108864 bytes, which fits an int. Beyond it the slot keeps
  // its PCM but gets no buffer, so it cannot be played.
  if (!pcm.empty() && pcm.size() <= (64u << 20) / 2) {
    int bytes = static_cast<int>(pcm.size() * 2);
    if (create_buffer(buffer, rate, bytes) && !write_buffer(*buffer, 0, pcm.data(), bytes))
      buffer.reset();
  }
  // The buffer is made and filled before the lock is taken, so other threads wait only for the
  // moves below.
  std::lock_guard<std::mutex> l(m_);
  Slot& s = slots_[static_cast<std::size_t>(slot)];
  s.buffer = std::move(buffer);
  s.pcm = std::move(pcm);
  s.length = length;
  s.size = size;
  s.rate = rate;
}
