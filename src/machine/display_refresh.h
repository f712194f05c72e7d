// The operations that move device state into the layout and the cash totals, and the reel
// set-up from the layout. They touch the main window's tables and components, so a board
// runs every one of them on the main thread (through its synchronising wrappers or
// TSystem::RunOnMain); a host without tables or bridge makes them do nothing visible.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

struct BoardHost;
class TSystem;
class alpha;
class BFMalpha;
class reels;
class reel_bank;
class lamps;
class led;
class meters;
class triacs;
class sec_meter;

// Display pushes.
void PushAlpha(const BoardHost& host, alpha* displays, int count);
void PushBfmAlpha(const BoardHost& host, BFMalpha& display);
// frame: the display board's 189-byte dot map.
void PushDotmatrix(const BoardHost& host, const uint8_t* frame);
void PushReels(const BoardHost& host, reels& store);
void PushReelBank(const BoardHost& host, reel_bank& bank);
void PushLamps(const BoardHost& host, lamps& store, int count);
void PushLeds(const BoardHost& host, led& store);

// Board thread: hands the changed reels' display positions to the main thread without waiting
// for the paint. Positions still waiting there are merged, so the main thread shows the newest
// ones; the copy is taken when the board asks, so the board's reels are never read elsewhere.
class ReelHandOver {
 public:
  void post(const BoardHost& host, reels& store);
  // Drops what is still waiting (a loaded state has been shown directly).
  void discard();

 private:
  struct Waiting {
    std::mutex m;
    std::array<int32_t, 10> position{};
    uint16_t mask = 0;
    bool queued = false;
  };
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
};

// Board thread: the same for the lamps that changed (each shown once per hand-over, as the
// refresh on the main thread would).
class LampHandOver {
 public:
  void post(const BoardHost& host, lamps& store, int count);
  void discard();

 private:
  struct Waiting {
    std::mutex m;
    std::array<uint8_t, 320> lit{};
    std::array<uint8_t, 320> pending{};
    int first = 320, last = -1;  // the range holding pending lamps
    bool queued = false;
  };
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
};

// Board thread: whether an LED refresh would change what the layout shows: a digit pattern
// other than the one last handed over, or bindings changed since (a digit without a segment
// digit in the layout stays flagged, and pushing its same pattern again shows nothing new).
// True also records what is being handed over.
struct ShownLeds {
  std::array<uint8_t, 40> pattern{};
  uint32_t generation = ~0u;
};
bool LedRefreshNeeded(const BoardHost& host, const led& leds, ShownLeds& shown);
void SetStatus(const BoardHost& host, int bits);
void StartSample(const BoardHost& host, int sample, int channel);

// Cash accounting; every addition is followed by the meters panel update.
void AccountMeters(const BoardHost& host, const meters& store);
void AccountTriacs(const BoardHost& host, const triacs& store);
void AccountTriacsSense(const BoardHost& host, const triacs& store);
void UpdateMeterSense(const BoardHost& host, const meters& store);
void AccountSec(const BoardHost& host, sec_meter& sec);

// Set-up from the layout before the first step.
void SetupReels(const BoardHost& host, reels& store, int count);
void SetupReelBank(const BoardHost& host, reel_bank& bank, int count, int display_offset);
void LinkReelLamps(TSystem& system);
