// What the display refresh and the reel set-up call on layout components, by lamp-map and
// slot kind. No Qt here: the core includes this header and tests bind recording fakes.
#pragma once

#include <cstdint>

// Lamp-map kind 1 (multi-shape lamps): 0 off, 1 and 2 the two on states.
struct LampSink {
  virtual ~LampSink() = default;
  virtual void SetState(int state) = 0;
  virtual int GetState() const = 0;
};

// Kind 2 (shaped buttons): the first and second lamp, and the enabled-while-lit switch.
struct ButtonSink {
  virtual ~ButtonSink() = default;
  virtual void SetState(bool on) = 0;
  virtual void SetState2(bool on) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual int32_t GetTag() const = 0;
};

// Kind 3 (LED lamps) and the segment lamps of a digit slot: lit while enabled.
struct LedLampSink {
  virtual ~LedLampSink() = default;
  virtual void SetLit(bool lit) = 0;
};

// Kind 4 and the digit slots: a segment bit mask.
struct DigitSink {
  virtual ~DigitSink() = default;
  virtual void SetValue(int value) = 0;
  virtual int GetValue() const = 0;
};

// Kind 5 (labels switched by a lamp).
struct VisibilitySink {
  virtual ~VisibilitySink() = default;
  virtual void SetShown(bool shown) = 0;
};

// Reel kinds 1-3 (kinds 6, 7, 9 of the lamp map) and what the reel set-up reads.
struct ReelSink {
  virtual ~ReelSink() = default;
  virtual void SetPosition(int position) = 0;
  virtual void SetLamp(int zone, bool on) = 0;
  // Reel-unit lamp bits; the band reel ignores them.
  virtual void SetLamps(int bits) = 0;
  virtual int GetStops() const = 0;
  virtual int GetTotalSteps() const = 0;
  virtual int GetOffset() const = 0;
  virtual int GetFlag() const = 0;
  virtual bool GetInverted() const = 0;
};

// Reel kind 4 (kind 8 of the lamp map): sector lamp bits.
struct DiscReelSink {
  virtual ~DiscReelSink() = default;
  virtual void SetPosition(int position) = 0;
  virtual void SetState(int bits) = 0;
  virtual int GetState() const = 0;
  virtual int GetStops() const = 0;
  virtual int GetSteps() const = 0;
  virtual int GetOffset() const = 0;
  virtual bool GetInverted() const = 0;
};

// Sixteen-character alphanumeric display: 16 cells and a brightness 0-31.
struct AlphaSink {
  virtual ~AlphaSink() = default;
  virtual void SetDisplay2(const int* cells16) = 0;
  virtual void SetIntensity(int intensity) = 0;
};

// 5 x 7 dot character display.
struct DotAlphaSink {
  virtual ~DotAlphaSink() = default;
  virtual void SetDisplay(const int* cells16) = 0;
  // The controller's user-character record: byte 1 the code, bytes 2-6 the dots.
  virtual void SetChar(const uint8_t* record7) = 0;
  virtual void SetIntensity(int intensity) = 0;
};

// 65 x 21 dot-matrix display: a frame of 189 bytes.
struct DotmatrixSink {
  virtual ~DotmatrixSink() = default;
  virtual void SetMap(const uint8_t* frame189) = 0;
};

// Four-character LED dot display: twenty dot columns.
struct LedDotSink {
  virtual ~LedDotSink() = default;
  virtual void SetDot(int column, int value) = 0;
};
