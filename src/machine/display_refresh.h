// The operations that move device state into the layout and the cash totals, and the reel
// set-up from the layout. They touch the main window's tables and components, so a board
// runs every one of them on the main thread (through its display and output mailboxes, its
// synchronising wrappers or TSystem::RunOnMain); a host without tables or bridge makes them do
// nothing visible. The sense inputs are the exception: they follow the outputs on the board
// thread at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct BoardHost;
class TSystem;
class UiExecutor;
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
// The lamps behind reels first .. first + count - 1 as one bit pattern per reel.
void PushReelLamps(const BoardHost& host, int first, const uint8_t* bits, int count);

// The latest state of a board's displays: the board thread publishes it without waiting for
// or waking the main thread, and the main thread shows it once per frame (the executor's frame
// pull). Each publish consumes the store's change marks as the matching Push does; changes met
// between two frames are merged, so a frame shows the newest of each lamp, reel, digit and
// display. Published on the main thread (an inline executor, a parked board) it is shown at
// once, after what still waits, so that nothing older is drawn over it later.
class DisplayMailbox {
 public:
  explicit DisplayMailbox(const BoardHost& host);
  ~DisplayMailbox();
  DisplayMailbox(const DisplayMailbox&) = delete;
  DisplayMailbox& operator=(const DisplayMailbox&) = delete;

  void publish_lamps(lamps& store, int count);
  void publish_reels(reels& store);
  void publish_reel_bank(reel_bank& bank);
  void publish_leds(led& store);
  void publish_alpha(alpha* displays, int count);
  // A user character met while text waits is drawn in the order the board made them, so that
  // text is shown first (the board then waits for that frame, which is rare).
  void publish_bfm_alpha(BFMalpha& display);
  void publish_dotmatrix(const uint8_t* frame);
  void publish_reel_lamps(int first, const uint8_t* bits, int count);
  // Drops what waits (a loaded state is being shown directly).
  void discard();
  // Main thread: shows what was published since the last frame.
  void show();

 private:
  struct State;
  bool on_main_thread() const;
  // Board thread: the changed reels' display positions.
  template <std::size_t N, class Position>
  void publish_positions(std::array<uint8_t, N>& changed, Position position);
  const BoardHost& host_;
  std::unique_ptr<State> state_;
  UiExecutor* pulled_by_ = nullptr;
  int pull_ = 0;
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
// Pulses counted per source: meters and triacs 0-7, and the summed increments of SEC counters
// 0-9; each is worth its coin values times its count (the totals wrap).
struct CashPulses {
  std::array<uint32_t, 8> meters{}, triacs{};
  std::array<int64_t, 10> sec{};
};
void AccountPulses(const BoardHost& host, const CashPulses& pulses);
// What one refresh of these stores counts.
void CountMeterPulses(const meters& store, CashPulses& pulses);
void CountTriacPulses(const triacs& store, CashPulses& pulses);
// Also clears the SEC's change flag.
void CountSecPulses(sec_meter& sec, CashPulses& pulses);
void AccountMeters(const BoardHost& host, const meters& store);
void AccountTriacs(const BoardHost& host, const triacs& store);
void AccountSec(const BoardHost& host, sec_meter& sec);
// Board thread, at the write: the sense inputs follow the triacs and meters at once, as the
// game reads them back (MPU3).
void UpdateTriacSense(const triacs& store);
void UpdateMeterSense(const meters& store);

// Set-up from the layout before the first step.
void SetupReels(const BoardHost& host, reels& store, int count);
void SetupReelBank(const BoardHost& host, reel_bank& bank, int count, int display_offset);
void LinkReelLamps(TSystem& system);
