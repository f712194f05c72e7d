// The operations that move device state into the layout and the cash totals, and the reel
// set-up from the layout. They touch the main window's tables and components, so a board
// runs every one of them on the main thread (through its synchronising wrappers or
// TSystem::RunOnMain); a host without tables or bridge makes them do nothing visible.
#pragma once

#include <cstdint>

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
