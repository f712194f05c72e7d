// The binding between a layout and the running board: which components each lamp, reel, digit
// and display number drives. The main window fills the tables when a layout is read or edited;
// the board's display refreshes walk them on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/component_sinks.h"
#include "platform/relaxed.h"

enum LampMapKind : uint8_t {
  kLampKindNone = 0,
  kLampKindLamp2 = 1,
  kLampKindButton = 2,
  kLampKindLed = 3,
  kLampKindSevenSegment = 4,
  kLampKindLabel = 5,
  kLampKindReel = 6,
  kLampKindFancyReel = 7,
  kLampKindDiscReel = 8,
  kLampKindBandReel = 9,
};

enum ReelKind : uint8_t {
  kReelKindNone = 0,
  kReelKindReel = 1,
  kReelKindFancy = 2,
  kReelKindBand = 3,
  kReelKindDisc = 4,
};

// The interfaces one component offers; which one a refresh uses follows the entry's kind.
struct ComponentLinks {
  const void* control = nullptr;  // identity, for removal and recolouring
  LampSink* lamp = nullptr;
  ButtonSink* button = nullptr;
  LedLampSink* led = nullptr;
  DigitSink* digit = nullptr;
  VisibilitySink* visibility = nullptr;
  ReelSink* reel = nullptr;
  DiscReelSink* disc = nullptr;
};

struct LampMapEntry {
  ComponentLinks links;
  int32_t colour = 0;
  int32_t value = 0;
  int32_t mask = 0;
  LampMapKind kind = kLampKindNone;
};

struct DigitSlot {
  DigitSink* digit = nullptr;
  std::array<LedLampSink*, 8> segments{};
};

struct ReelSlot {
  ReelSink* reel = nullptr;      // kinds 1-3
  DiscReelSink* disc = nullptr;  // kind 4
  // Reel-class facts the lamp linking reads.
  bool reel_lamps = false;    // TReel: ReelLamps
  bool fancy_lamps = false;   // TFancyReel: Lamps
  bool custom_lamps = false;  // CustomLamps
  const void* control = nullptr;
};

struct LayoutTables {
  static constexpr int kLamps = 320;
  static constexpr int kReels = 10;
  static constexpr int kDigits = 40;

  // Each list keeps its newest entry first.
  std::array<std::vector<LampMapEntry>, kLamps> LampMap{};
  std::array<ReelSlot, kReels> ReelSlots{};
  std::array<uint8_t, kReels> ReelKinds{};
  std::array<DigitSlot, kDigits> DigitSlots{};
  std::array<AlphaSink*, 3> AlphaDisplays{};
  DotAlphaSink* DotAlphaDisplay = nullptr;
  DotmatrixSink* DotmatrixDisplay = nullptr;
  LedDotSink* BFMLEDDisplay = nullptr;
  // Counts changes of the bindings, so that a board can tell when pushing values it has shown
  // before would reach new components; read by the board thread.
  Relaxed<uint32_t> generation{0};

  // Lamp outside 0-319: nothing.
  void AddLampMapEntry(int lamp, const ComponentLinks& links, LampMapKind kind, int32_t colour,
                       int32_t value, int32_t mask) {
    if (lamp < 0 || lamp >= kLamps) return;
    LampMapEntry e;
    e.links = links;
    e.colour = colour;
    e.value = value;
    e.mask = mask;
    e.kind = kind;
    auto& list = LampMap[static_cast<size_t>(lamp)];
    list.insert(list.begin(), e);
  }
  void RemoveLampMapEntry(int lamp, const void* control) {
    if (lamp < 0 || lamp >= kLamps) return;
    auto& list = LampMap[static_cast<size_t>(lamp)];
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->links.control == control) {
        list.erase(it);
        return;
      }
  }
  void SetLampMapColour(int lamp, const void* control, int32_t colour) {
    if (lamp < 0 || lamp >= kLamps) return;
    for (auto& e : LampMap[static_cast<size_t>(lamp)])
      if (e.links.control == control) {
        e.colour = colour;
        return;
      }
  }
  void Clear() {
    const uint32_t g = generation;
    *this = LayoutTables();
    generation = g + 1;
  }
};
