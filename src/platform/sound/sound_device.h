// The sound device the engine plays through: 16-bit mono PCM buffers (static ones that play once
// or loop, duplicates sharing their data, and looping stream buffers refilled behind the play
// cursor) with volume, pan, frequency and position notifications, mixed by our own mixer into
// the stereo output of a back end (SDL2, or a null one that a test advances).
//
// Volumes and pans are in hundredths of a decibel. Volume 0 is full level, -10000 silence.
// Pan law: the channel away from the pan side is attenuated by |pan| hundredths of a decibel
// and the near channel keeps full level, so pan 0 plays at full level on both sides.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Auto-reset events that one thread waits on for any of them to be set.
class SoundEvents {
 public:
  explicit SoundEvents(int count) : set_(static_cast<std::size_t>(count), false) {}
  void set(int index);
  // Blocks until an event is set (and resets it) and returns its index; -1 once closed.
  int wait_any();
  void close();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<bool> set_;
  bool closed_ = false;
};

class SoundBackend {
 public:
  // Renders frames of interleaved stereo 16-bit samples; called on the back end's own thread.
  using Mixer = std::function<void(int16_t* stereo, int frames)>;
  virtual ~SoundBackend() = default;
  virtual bool open(Mixer mixer) = 0;
  // After it returns the mixer is not called any more.
  virtual void close() = 0;
  virtual int rate() const = 0;
};

// SDL2 audio at the device's own rate; its open() fails when no device can be opened.
std::unique_ptr<SoundBackend> make_sdl_backend();

// A back end without a device: the test pulls frames through the mixer with advance().
class NullSoundBackend final : public SoundBackend {
 public:
  explicit NullSoundBackend(int rate = 64000) : rate_(rate) {}
  bool open(Mixer mixer) override;
  void close() override;
  int rate() const override { return rate_; }

  // Mixes frames and appends them to output().
  void advance(int frames);
  std::vector<int16_t>& output() { return output_; }

 private:
  std::mutex m_;
  Mixer mixer_;
  int rate_;
  std::vector<int16_t> output_;
};

class SoundDevice;

class SoundBuffer {
 public:
  static constexpr uint32_t kStatusPlaying = 0x1;
  static constexpr uint32_t kStatusLooping = 0x4;

  ~SoundBuffer();
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;

  int size_bytes() const { return static_cast<int>(pcm_->size() * 2); }
  void Play(bool looping);
  void Stop();
  void SetCurrentPosition(int byte_offset);
  int GetCurrentPosition();  // play cursor in bytes
  void SetVolume(int hundredths_db);
  void SetPan(int hundredths_db);
  void SetFrequency(int hz);
  uint32_t GetStatus();

  // A writable view of bytes at offset (wrapping past the end into a second region). The view
  // is a private copy: Unlock hands it to the buffer in one step, so the mixer never reads a
  // half-written region. False for a range outside the buffer or an unmatched lock.
  bool Lock(int offset, int bytes, int16_t** p1, int* bytes1, int16_t** p2, int* bytes2);
  void Unlock();

  // The event (index into events) is set when the play cursor passes the offset. Refused
  // while playing, and for an offset outside the buffer.
  bool SetNotificationPosition(int byte_offset, SoundEvents* events, int index);

 private:
  friend class SoundDevice;
  SoundBuffer(SoundDevice& device, std::shared_ptr<std::vector<int16_t>> pcm, int rate);

  // Device lock held.
  void update_gains();
  void mix_into(int32_t* stereo, int frames, int primary_rate);

  SoundDevice& device_;
  std::shared_ptr<std::vector<int16_t>> pcm_;
  uint64_t position_ = 0;  // samples, 32.32
  int frequency_;
  int32_t gain_left_ = 1 << 14, gain_right_ = 1 << 14;  // Q14
  int volume_ = 0, pan_ = 0;
  bool playing_ = false, looping_ = false;
  int notify_sample_ = -1;
  SoundEvents* notify_events_ = nullptr;
  int notify_index_ = 0;
  // Lock staging.
  std::vector<int16_t> staging_;
  int lock_offset_ = -1, lock_bytes_ = 0;
};

class SoundDevice {
 public:
  explicit SoundDevice(std::unique_ptr<SoundBackend> backend);
  ~SoundDevice();

  bool Open();
  // The rate everything is mixed at before the output's rate (the primary format).
  bool SetPrimaryFormat(int rate);
  int primary_rate();
  void SetPrimaryVolume(int hundredths_db);
  int output_rate() const { return backend_->rate(); }
  SoundBackend& backend() { return *backend_; }

  // Silent buffer of bytes / 2 samples at the rate; null for a size of 0 or above 64 MB.
  std::shared_ptr<SoundBuffer> CreateBuffer(int rate, int bytes);
  // A buffer of its own (position, volume, pan, frequency) over the same samples.
  std::shared_ptr<SoundBuffer> DuplicateBuffer(const SoundBuffer& original);

  // The back end's mixer: frames of stereo output at the output rate.
  void mix(int16_t* stereo, int frames);

 private:
  friend class SoundBuffer;
  void set_playing(SoundBuffer* b, bool on);  // lock held
  void mix_primary(int frames);               // lock held, into primary_

  std::mutex m_;
  std::unique_ptr<SoundBackend> backend_;
  bool open_ = false;
  std::vector<SoundBuffer*> playing_;
  int primary_rate_ = 64000;
  int32_t master_gain_ = 1 << 14;
  // Primary-rate frames and the resampler's state: the two frames the output lies between.
  std::vector<int32_t> primary_;
  std::array<int32_t, 2> prev_{}, next_{};
  uint64_t phase_ = 0;  // in 1/output rate of a primary frame past prev_
};
