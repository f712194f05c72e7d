/*
 * Mixes mono 16-bit buffers into stereo at a primary rate, then resamples that to the backend's
 * rate. The backend calls mix, which runs mix_primary; there the buffers in the playing list add
 * themselves through mix_into, and those that ended are dropped. Buffers and device share the
 * device's mutex: the play, position and gain calls take it, while mix_into, update_gains,
 * mix_primary and set_playing expect it held. A buffer keeps a reference to its device, so the
 * device must outlive it.
 */
#include "platform/sound/sound_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxBufferBytes = 64 << 20;

// Q14 gain of an attenuation in hundredths of a decibel (0 full, -10000 and below silent).
int32_t gain_q14(int hundredths_db) {
  if (hundredths_db >= 0) return 1 << 14;
  if (hundredths_db <= -10000) return 0;
  // -2000 is -20 dB, a tenth of the amplitude: 16384 * 0.1 rounds to 1638.
  return static_cast<int32_t>(std::lround(16384.0 * std::pow(10.0, hundredths_db / 2000.0)));
}

int16_t clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

void SoundEvents::set(int index) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (index < 0 || index >= static_cast<int>(set_.size())) return;
    set_[static_cast<std::size_t>(index)] = true;
  }
  cv_.notify_all();
}

// Closing wins over events still set. Otherwise the lowest set index is cleared and returned, so
// two sets of one event before a wait count once.
int SoundEvents::wait_any() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    if (closed_) return -1;
    for (std::size_t i = 0; i < set_.size(); ++i) {
      if (set_[i]) {
        set_[i] = false;
        return static_cast<int>(i);
      }
    }
    cv_.wait(l);
  }
}

void SoundEvents::close() {
  {
    std::lock_guard<std::mutex> l(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool NullSoundBackend::open(Mixer mixer) {
  std::lock_guard<std::mutex> l(m_);
  mixer_ = std::move(mixer);
  return true;
}

void NullSoundBackend::close() {
  std::lock_guard<std::mutex> l(m_);
  mixer_ = nullptr;
}

// Runs the mixer on the caller's thread and appends its frames to output_, two samples a frame.
void NullSoundBackend::advance(int frames) {
  std::lock_guard<std::mutex> l(m_);
  if (!mixer_ || frames <= 0) return;
  std::size_t at = output_.size();
  output_.resize(at + static_cast<std::size_t>(frames) * 2);
  mixer_(output_.data() + at, frames);
}

SoundBuffer::SoundBuffer(SoundDevice& device, std::shared_ptr<std::vector<int16_t>> pcm, int rate)
    : device_(device), pcm_(std::move(pcm)), frequency_(rate) {}

// The lock keeps the mixer from using the buffer while its pointer leaves the playing list.
SoundBuffer::~SoundBuffer() {
  std::lock_guard<std::mutex> l(device_.m_);
  device_.set_playing(this, false);
}

// The position is left alone, so playing after Stop resumes where it stopped.
void SoundBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> l(device_.m_);
  looping_ = looping;
  playing_ = true;
  device_.set_playing(this, true);
}

void SoundBuffer::Stop() {
  std::lock_guard<std::mutex> l(device_.m_);
  playing_ = false;
  device_.set_playing(this, false);
}

void SoundBuffer::SetCurrentPosition(int byte_offset) {
  std::lock_guard<std::mutex> l(device_.m_);
  // position_ holds whole samples in its upper 32 bits and the fraction below: byte 7 becomes
  // sample 3, read back as byte 6. The very end is allowed; mix_into wraps or stops there.
  auto samples = static_cast<uint64_t>(std::clamp(byte_offset / 2, 0, size_bytes() / 2));
  position_ = samples << 32;
}

int SoundBuffer::GetCurrentPosition() {
  std::lock_guard<std::mutex> l(device_.m_);
  return static_cast<int>(position_ >> 32) * 2;
}

void SoundBuffer::update_gains() {
  int32_t g = gain_q14(volume_);
  // Pan only lowers the far side: 2000 keeps the right at the volume's gain and scales the left by
  // 1638/16384.
  gain_left_ = pan_ > 0 ? (g * gain_q14(-pan_)) >> 14 : g;
  gain_right_ = pan_ < 0 ? (g * gain_q14(pan_)) >> 14 : g;
}

void SoundBuffer::SetVolume(int hundredths_db) {
  std::lock_guard<std::mutex> l(device_.m_);
  volume_ = std::clamp(hundredths_db, -10000, 0);
  update_gains();
}

void SoundBuffer::SetPan(int hundredths_db) {
  std::lock_guard<std::mutex> l(device_.m_);
  pan_ = std::clamp(hundredths_db, -10000, 10000);
  update_gains();
}

void SoundBuffer::SetFrequency(int hz) {
  std::lock_guard<std::mutex> l(device_.m_);
  frequency_ = std::clamp(hz, 100, 200000);
}

uint32_t SoundBuffer::GetStatus() {
  std::lock_guard<std::mutex> l(device_.m_);
  if (!playing_) return 0;
  return kStatusPlaying | (looping_ ? kStatusLooping : 0);
}

// Hands out a region of the staging copy, in two pieces when it runs over the end: in 1000 bytes,
// 400 from offset 800 give 200 there and 200 at the start. The caller must fill it all, since
// Unlock copies the whole region and staging is not loaded from the sound first.
bool SoundBuffer::Lock(int offset, int bytes, int16_t** p1, int* bytes1, int16_t** p2,
                       int* bytes2) {
  int size = size_bytes();
  if (lock_offset_ >= 0 || offset < 0 || offset >= size || bytes <= 0 || bytes > size ||
      (offset | bytes) & 1)
    return false;
  staging_.resize(static_cast<std::size_t>(size / 2));
  lock_offset_ = offset;
  lock_bytes_ = bytes;
  int first = std::min(bytes, size - offset);
  *p1 = staging_.data() + offset / 2;
  *bytes1 = first;
  *p2 = bytes > first ? staging_.data() : nullptr;
  *bytes2 = bytes - first;
  return true;
}

void SoundBuffer::Unlock() {
  if (lock_offset_ < 0) return;
  // The copy is made under the lock, so the mixer never plays a half-written region. Duplicates
  // share these samples and change too.
  std::lock_guard<std::mutex> l(device_.m_);
  auto& pcm = *pcm_;
  std::size_t n = pcm.size();
  std::size_t at = static_cast<std::size_t>(lock_offset_ / 2);
  std::size_t count = static_cast<std::size_t>(lock_bytes_ / 2);
  std::size_t first = std::min(count, n - at);
  std::memcpy(pcm.data() + at, staging_.data() + at, first * 2);
  std::memcpy(pcm.data(), staging_.data(), (count - first) * 2);
  lock_offset_ = -1;
}

bool SoundBuffer::SetNotificationPosition(int byte_offset, SoundEvents* events, int index) {
  std::lock_guard<std::mutex> l(device_.m_);
  // Refused while playing. There is one notification per buffer, so a new one replaces the last,
  // and the events object is not owned.
  if (playing_ || byte_offset < 0 || byte_offset >= size_bytes()) return false;
  notify_sample_ = byte_offset / 2;
  notify_events_ = events;
  notify_index_ = index;
  return true;
}

void SoundBuffer::mix_into(int32_t* out, int frames, int primary_rate) {
  const int16_t* pcm = pcm_->data();
  const auto len = static_cast<int64_t>(pcm_->size());
  const uint64_t end = static_cast<uint64_t>(len) << 32;
  // Samples per output frame in the same 32.32 form as position_: 22050 Hz into 44100 gives
  // 0x80000000, half a sample.
  const uint64_t step =
      (static_cast<uint64_t>(frequency_) << 32) / static_cast<uint64_t>(primary_rate);
  const int32_t gl = gain_left_, gr = gain_right_;
  // The notification fires when the cursor moves past its sample.
  auto passed = [&](int64_t from, int64_t to) {
    if (notify_sample_ < 0 || !notify_events_) return;
    // The second case is a move over the end: with 100 samples, going from 99 to 101 passes
    // samples 0 and 1 of the next round. Sample 0 can fire only this way.
    if ((from < notify_sample_ && notify_sample_ <= to) ||
        (to >= len && notify_sample_ <= to - len))
      notify_events_->set(notify_index_);
  };
  int i = 0;
  while (i < frames && playing_) {
    auto idx = static_cast<int64_t>(position_ >> 32);
    if (idx + 1 < len) {
      // Frames whose interpolation stays inside the buffer.
      uint64_t room = ((static_cast<uint64_t>(len - 1) << 32) - position_ + step - 1) / step;
      // The division rounds up: 4 samples at half a sample a frame give 6 frames, 0 to 2.5, and
      // the tail code takes over at 3.
      int n = static_cast<int>(std::min<uint64_t>(room, static_cast<uint64_t>(frames - i)));
      uint64_t pos = position_;
      int32_t* o = out + 2 * i;
      for (int k = 0; k < n; ++k) {
        auto j = static_cast<std::size_t>(pos >> 32);
        int32_t a = pcm[j], b = pcm[j + 1];
        // The top 15 bits of the fraction weigh the two samples; with 15, the widest difference,
        // 65535 * 32767, still fits 32 bits.
        int32_t s = a + (((b - a) * static_cast<int32_t>((pos >> 17) & 0x7FFF)) >> 15);
        o[2 * k] += (s * gl) >> 14;
        o[2 * k + 1] += (s * gr) >> 14;
        pos += step;
      }
      position_ = pos;
      i += n;
      passed(idx, static_cast<int64_t>(pos >> 32));
      continue;
    }
    // The last sample: it leads into the first again when looping, else into silence.
    int32_t a = idx < len ? pcm[idx] : 0;
    int32_t b = looping_ ? pcm[0] : 0;
    if (idx < len) {
      int32_t s = a + (((b - a) * static_cast<int32_t>((position_ >> 17) & 0x7FFF)) >> 15);
      out[2 * i] += (s * gl) >> 14;
      out[2 * i + 1] += (s * gr) >> 14;
      ++i;
    }
    // A step above one can land past the end. Such a position yields no output frame, only the
    // wrap or the stop, and the loop goes on to fill frame i.
    uint64_t next = position_ + (idx < len ? step : 0);
    passed(idx, static_cast<int64_t>(next >> 32));
    if (next >= end) {
      if (looping_) {
        next %= end;
      } else {
        // Back to the start, so that the next Play begins anew. The list entry is left for
        // mix_primary to remove.
        playing_ = false;
        next = 0;
      }
    }
    position_ = next;
  }
}

SoundDevice::SoundDevice(std::unique_ptr<SoundBackend> backend) : backend_(std::move(backend)) {}

SoundDevice::~SoundDevice() {
  // Closed without holding m_: a backend may wait here for a running callback, and that callback
  // needs m_ to finish.
  if (open_) backend_->close();
}

bool SoundDevice::Open() {
  if (open_) return true;
  open_ = backend_->open([this](int16_t* out, int frames) { mix(out, frames); });
  return open_;
}

bool SoundDevice::SetPrimaryFormat(int rate) {
  // The lower bound also keeps the divisor in mix_into's step above zero.
  if (rate < 1000 || rate > 200000) return false;
  std::lock_guard<std::mutex> l(m_);
  primary_rate_ = rate;
  return true;
}

int SoundDevice::primary_rate() {
  std::lock_guard<std::mutex> l(m_);
  return primary_rate_;
}

void SoundDevice::SetPrimaryVolume(int hundredths_db) {
  std::lock_guard<std::mutex> l(m_);
  master_gain_ = gain_q14(hundredths_db);
}

std::shared_ptr<SoundBuffer> SoundDevice::CreateBuffer(int rate, int bytes) {
  // A zero rate would make the step zero, which mix_into divides by. An odd byte count rounds
  // down: 5 bytes make 2 samples.
  if (bytes < 2 || bytes > kMaxBufferBytes || rate <= 0) return nullptr;
  auto pcm = std::make_shared<std::vector<int16_t>>(static_cast<std::size_t>(bytes / 2), 0);
  return std::shared_ptr<SoundBuffer>(new SoundBuffer(*this, std::move(pcm), rate));
}

std::shared_ptr<SoundBuffer> SoundDevice::DuplicateBuffer(const SoundBuffer& original) {
  std::shared_ptr<std::vector<int16_t>> pcm;
  int rate = 0;
  int volume = 0, pan = 0;
  {
    std::lock_guard<std::mutex> l(m_);
    pcm = original.pcm_;
    rate = original.frequency_;
    volume = original.volume_;
    pan = original.pan_;
  }
  // The lock is released by now, as SetPan and SetVolume take it themselves. The copy shares the
  // samples but has its own position and gains.
  auto copy = std::shared_ptr<SoundBuffer>(new SoundBuffer(*this, std::move(pcm), rate));
  copy->SetPan(pan);
  copy->SetVolume(volume);
  return copy;
}

// Adding twice or removing an absent buffer does nothing, so a repeated Play never mixes a buffer
// twice.
void SoundDevice::set_playing(SoundBuffer* b, bool on) {
  auto it = std::find(playing_.begin(), playing_.end(), b);
  if (on && it == playing_.end()) playing_.push_back(b);
  if (!on && it != playing_.end()) playing_.erase(it);
}

void SoundDevice::mix_primary(int frames) {
  // Two frames in front hold the resampler's previous pair.
  primary_.assign(static_cast<std::size_t>(frames + 2) * 2, 0);
  int32_t* out = primary_.data() + 4;
  for (std::size_t i = 0; i < playing_.size();) {
    SoundBuffer* b = playing_[i];
    b->mix_into(out, frames, primary_rate_);
    // After an erase the next buffer has moved to index i, so i stays.
    if (b->playing_)
      ++i;
    else
      playing_.erase(playing_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void SoundDevice::mix(int16_t* stereo, int frames) {
  std::lock_guard<std::mutex> l(m_);
  const int out_rate = backend_->rate();
  const int64_t master = master_gain_;
  if (primary_rate_ == out_rate) {
    mix_primary(frames);
    const int32_t* p = primary_.data() + 4;
    for (int i = 0; i < 2 * frames; ++i) stereo[i] = clamp16((p[i] * master) >> 14);
    // Keeps the last two frames, so that a later switch to resampling has a pair to start from.
    if (frames >= 2) {
      prev_ = {p[2 * frames - 4], p[2 * frames - 3]};
      next_ = {p[2 * frames - 2], p[2 * frames - 1]};
    }
    phase_ = 0;
    return;
  }
  // Exact rational stepping: phase_ counts 1/out_rate of a primary frame past prev_.
  const auto primary = static_cast<uint64_t>(primary_rate_);
  const auto rate = static_cast<uint64_t>(out_rate);
  // Whole primary frames this call steps over: 22050 into 48000 for 1024 frames from phase 0 gives
  // 22579200 / 48000 = 470, and the remainder 19200 becomes the next phase_. Nothing is rounded
  // away, so the rates never drift.
  const auto n = static_cast<int>((phase_ + primary * static_cast<uint64_t>(frames)) / rate);
  mix_primary(n);
  int32_t* ext = primary_.data();
  ext[0] = prev_[0];
  ext[1] = prev_[1];
  ext[2] = next_[0];
  ext[3] = next_[1];
  std::size_t k = 0;
  uint64_t frac = phase_;
  for (int i = 0; i < frames; ++i) {
    // Position between the pair at k and k + 1 as a 15-bit fraction: 24000 of 48000 gives 16384,
    // halfway.
    int64_t f = static_cast<int64_t>((frac << 15) / rate);
    for (std::size_t c = 0; c < 2; ++c) {
      int64_t a = ext[2 * k + c], b = ext[2 * k + 2 + c];
      int64_t v = a + (((b - a) * f) >> 15);
      stereo[2 * static_cast<std::size_t>(i) + c] = clamp16((v * master) >> 14);
    }
    frac += primary;
    while (frac >= rate) {
      frac -= rate;
      ++k;
    }
  }
  // k has advanced exactly n times, so the pair at n and n + 1 is where the next call resumes; it
  // is copied in front of that call's frames.
  auto last = static_cast<std::size_t>(n);
  prev_ = {ext[2 * last], ext[2 * last + 1]};
  next_ = {ext[2 * last + 2], ext[2 * last + 3]};
  phase_ = frac;
}
