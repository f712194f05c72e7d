// Recording stand-ins for the layout components and the main window bridge, so that a test
// sees exactly what a display refresh or an accounting call set.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "machine/board_host.h"
#include "machine/layout_tables.h"
#include "machine/sound_bridge.h"

namespace layout_fakes {

// GetState answers with the last state set, 0 before the first, while sets keeps each call in
// order, repeats included.
struct Lamp : LampSink {
  int state = 0;
  std::vector<int> sets;
  void SetState(int s) override {
    state = s;
    sets.push_back(s);
  }
  int GetState() const override { return state; }
};

// The three setters share one list, so a test can check their order against each other; tag is
// plain data that a test fills in for GetTag.
struct Button : ButtonSink {
  int32_t tag = 0;
  std::vector<std::string> calls;
  void SetState(bool on) override { calls.push_back(on ? "state 1" : "state 0"); }
  void SetState2(bool on) override { calls.push_back(on ? "state2 1" : "state2 0"); }
  void SetEnabled(bool e) override { calls.push_back(e ? "enabled 1" : "enabled 0"); }
  int32_t GetTag() const override { return tag; }
};

struct Led : LedLampSink {
  std::vector<bool> sets;
  void SetLit(bool lit) override { sets.push_back(lit); }
};

// A test may assign value directly to choose what GetValue answers, and sets then still holds only
// what came through SetValue.
struct Digit : DigitSink {
  int value = 0;
  std::vector<int> sets;
  void SetValue(int v) override {
    value = v;
    sets.push_back(v);
  }
  int GetValue() const override { return value; }
};

struct Label : VisibilitySink {
  std::vector<bool> sets;
  void SetShown(bool s) override { sets.push_back(s); }
};

// The geometry fields are answers a test may change; as they stand, 96 steps over 12 stops make 8
// steps a stop. Positions, single lamps and lamp bits go to separate lists, so the order between
// those kinds of call is not kept.
struct Reel : ReelSink {
  int stops = 12, total_steps = 96, offset = 0, flag = 0;
  bool inverted = false;
  std::vector<int> positions;
  std::vector<std::pair<int, bool>> lamps;
  std::vector<int> lamp_bits;
  void SetPosition(int p) override { positions.push_back(p); }
  void SetLamp(int zone, bool on) override { lamps.emplace_back(zone, on); }
  void SetLamps(int bits) override { lamp_bits.push_back(bits); }
  int GetStops() const override { return stops; }
  int GetTotalSteps() const override { return total_steps; }
  int GetOffset() const override { return offset; }
  int GetFlag() const override { return flag; }
  bool GetInverted() const override { return inverted; }
};

// Unlike the positions, the state keeps only its last value, which GetState gives back.
struct Disc : DiscReelSink {
  int state = 0, stops = 12, steps = 96, offset = 0;
  bool inverted = false;
  std::vector<int> positions;
  void SetPosition(int p) override { positions.push_back(p); }
  void SetState(int bits) override { state = bits; }
  int GetState() const override { return state; }
  int GetStops() const override { return stops; }
  int GetSteps() const override { return steps; }
  int GetOffset() const override { return offset; }
  bool GetInverted() const override { return inverted; }
};

// intensity stays -1 until the first SetIntensity, and calls keeps the order of both setters.
struct Alpha : AlphaSink {
  std::array<int, 16> cells{};
  int intensity = -1;
  std::vector<std::string> calls;
  void SetDisplay2(const int* c) override {
    // Copies 16 values, so c must point to at least that many, and the caller may reuse its buffer
    // afterwards.
    for (int i = 0; i < 16; ++i) cells[static_cast<size_t>(i)] = c[i];
    calls.push_back("display");
  }
  void SetIntensity(int i) override {
    intensity = i;
    calls.push_back("intensity " + std::to_string(i));
  }
  // The text the cells hold, one character per cell (codes below 0x20 shown as in ASCII
  // 0x40-0x5F, as the display's 6-bit codes fold them).
  std::string text() const {
    std::string s;
    // Only the low six bits count: 0x01 gains 0x40 and becomes 'A', 0x41 folds to the same letter,
    // and 0x30 stays '0'.
    for (int c : cells) s += static_cast<char>((c & 0x3F) < 0x20 ? (c & 0x3F) | 0x40 : c & 0x3F);
    return s;
  }
};

struct DotAlpha : DotAlphaSink {
  std::vector<std::string> calls;
  std::array<int, 16> cells{};
  void SetDisplay(const int* c) override {
    for (int i = 0; i < 16; ++i) cells[static_cast<size_t>(i)] = c[i];
    calls.push_back("display");
  }
  // Logs only the second byte, so r must hold at least two.
  void SetChar(const uint8_t* r) override { calls.push_back("char " + std::to_string(r[1])); }
  void SetIntensity(int i) override { calls.push_back("intensity " + std::to_string(i)); }
};

struct LedDots : LedDotSink {
  std::vector<std::pair<int, int>> dots;
  void SetDot(int column, int value) override { dots.emplace_back(column, value); }
};

struct Bridge : MainBridge {
  int meter_updates = 0;
  std::vector<int> status;
  std::vector<std::pair<int, int>> samples;
  void UpdateMeters() override { ++meter_updates; }
  void ShowStatus(int bits) override { status.push_back(bits); }
  void StartSample(int sample, int channel) override { samples.emplace_back(sample, channel); }
};

// A bridge whose sample starts also reach the sound engine, as the main window's do.
struct SoundingBridge : Bridge {
  void StartSample(int sample, int channel) override {
    // The qualified call records the sample first; without the qualifier the method would call
    // itself without end.
    Bridge::StartSample(sample, channel);
    sound_bridge::StartSample(sample, channel);
  }
};

}  // namespace layout_fakes
