// TSystem: the thread base of every emulated board. It owns what the boards share (run
// state, breakpoint and watchpoints, trace ring, cycle total, refresh counters, game names)
// and its virtual operations are the contract between a board and the rest of the program.
#pragma once

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cpu/register_descriptor.h"
#include "machine/board_host.h"
#include "machine/display_refresh.h"
#include "machine/io_table.h"
#include "machine/output_mailbox.h"
#include "machine/settings.h"
#include "machine/system_type.h"
#include "platform/board_thread.h"
#include "platform/relaxed.h"
#include "platform/snapshot.h"
#include "sound/sample_done_sink.h"

namespace run_states {
constexpr uint8_t kRun = 0, kSingleStep = 1, kReadWatchHit = 2, kWriteWatchHit = 3, kStop = 4,
                  kReset = 5, kResume = 6, kParked = 7, kStopped = 10;
}

struct Watchpoint {
  Relaxed<int32_t> address{-1};  // -1 never matches
  Relaxed<int32_t> address_mask{0};
  Relaxed<int32_t> last_address{0};
  Relaxed<int32_t> last_value{0};
  Relaxed<int32_t> hits{0};
  Relaxed<uint8_t> enabled{0};
  Relaxed<int32_t> data{0};
  Relaxed<int32_t> data_mask{0};

  bool matches(uint32_t addr, uint32_t value) const {
    return (static_cast<int32_t>(addr) & address_mask) == address &&
           (static_cast<int32_t>(value) & data_mask) == data;
  }
  bool matches_address(uint32_t addr) const {
    return (static_cast<int32_t>(addr) & address_mask) == address;
  }
};

// One executed instruction: bytes 0-3 its address (bank in bits 16 and up on banked boards),
// bytes 4-15 register values after it, laid out by the board.
struct TraceEntry {
  std::array<uint8_t, 16> bytes{};

  uint32_t address() const { return u16(0) | (static_cast<uint32_t>(u16(2)) << 16); }
  void set_address(uint32_t a) {
    set_u16(0, static_cast<uint16_t>(a));
    set_u16(2, static_cast<uint16_t>(a >> 16));
  }
  uint8_t u8(int off) const { return bytes[off]; }
  uint16_t u16(int off) const { return static_cast<uint16_t>(bytes[off] | (bytes[off + 1] << 8)); }
  void set_u8(int off, uint8_t v) { bytes[off] = v; }
  void set_u16(int off, uint16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&bytes[off], &v, 2);  // one store on the per-step path
    } else {
      bytes[off] = static_cast<uint8_t>(v);
      bytes[off + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
};

// What a board's run-state handling should do in this step.
enum class StepAction { Run, SingleStep, Idle };

// A file that goes with a game file: the game file's name up to and including its first '.',
// then the extension ("ram" names the NV-RAM file).
std::string GameCompanionName(const std::string& game_file, const std::string& extension);

// What a board refreshes, which its own thread and devices call and the machine state load
// calls after it has put a record in (nothing else does). ShowStatus, ShowReelLamps,
// CountMeters, CountTriacs, PlaySample and CountSec run on the board thread and publish what
// they hand over (the status bits, the reel-unit lamps, the meter pulse just ended, the triacs
// just switched, the latched sample request, the SEC's increment) to the mailboxes; the other
// Show operations run on the main thread, while the board is parked.
class BoardRefreshes {
 public:
  virtual ~BoardRefreshes() = default;
  virtual void ShowStatus() {}
  virtual void ShowAlpha() {}
  virtual void ShowReels() {}
  virtual void ShowReelLamps() {}
  virtual void ShowLamps() {}
  virtual void CountMeters() {}
  virtual void CountTriacs() {}
  virtual void ShowLeds() {}
  virtual void PlaySample() {}
  virtual void CountSec() {}
};

class TSystem : public BoardThread, public SampleDoneSink, public BoardRefreshes {
 public:
  static constexpr int kTraceEntries = 4000;

  enum UpdateCount { kLampUpdates, kLedUpdates, kAlphaUpdates, kReelUpdates, kSoundUpdates };

  TSystem(BoardHost& host, std::string game_file, std::string game_path,
          std::vector<std::string> rom_list);
  ~TSystem() override;

  // fields, in the order the debugger and the boards know them
  int32_t system_type = kSystemNone;
  // The park handshake: what one side did before it changed these is seen by the other.
  Handshake<uint8_t> run_state{run_states::kRun};
  Relaxed<int32_t> break_address{-1};
  Watchpoint read_watch;
  Watchpoint write_watch;
  int32_t trace_index = 0;
  Relaxed<uint8_t> stop_on_unmapped{0};
  std::array<TraceEntry, kTraceEntries> trace_ring{};
  Handshake<uint8_t> state_ack{0};
  // Counted unsigned so that it wraps without undefined behaviour; shown as int32.
  Relaxed<uint32_t> cycle_total{0};
  std::array<Relaxed<int32_t>, 5> update_counts{};
  Relaxed<uint8_t> step_repeat{0};  // non-zero: a single step stays in state 1
  // Where the board's display refreshes go; the main thread shows them at its frame rate.
  DisplayMailbox display_mailbox;
  // Where its cash pulses, status and sample requests go, taken at the same frames.
  OutputMailbox output_mailbox;
  std::string game_path;
  std::string game_file;
  std::vector<std::string> rom_list;
  // The game file's "RAM" name for the NV-RAM (no folder), set before the thread starts; empty:
  // the name the game file's own gives.
  std::string nvram_name;

  int32_t cycle_total_shown() const { return static_cast<int32_t>(cycle_total.load()); }

  // What the thread runs (Execute), in order; a caller that steps a held board itself (tests,
  // benches, fuzz targets) calls LoadRoms and ResetBoard first.
  virtual void RunLoop() {}
  virtual void LoadRoms() {}
  virtual void SaveNvram() {}
  // The operations the rest of the program calls; the refreshes are BoardRefreshes'.
  virtual void ShowDebugger();
  virtual void ShowTrace() {}
  virtual void ResetBoard() {}
  virtual int32_t GetPC() = 0;
  // The byte as the debugger sees it (no device side effects), or -1 where nothing is mapped.
  virtual int32_t ReadMemory(uint32_t address) = 0;
  virtual void WriteMemory(uint32_t address, uint8_t value) = 0;
  // One instruction at the address into text; returns its length in bytes.
  virtual int32_t Disassemble(uint32_t address, std::string& text) = 0;
  void SampleDone(int channel) override {}
  virtual void ClearNvram() = 0;
  virtual void SaveState(SnapshotWriter& out) {}
  virtual void LoadState(SnapshotReader& in) {}
  // The length of the board's record without its CPU and chip state (memory and device stores
  // only, as earlier versions wrote it), which LoadState takes as well; 0 where it has none.
  virtual std::size_t ShortStateSize() { return 0; }
  virtual bool ReelLampPosition(int lamp, int& reel, int& row) { return false; }
  // What the board offers beyond these slots; null where it has none.
  virtual BoardInputRegisters* input_registers() { return nullptr; }
  virtual DotmatrixLink* dotmatrix_link() { return nullptr; }
  // The debugger's register page rows; read and written only while the board cannot run.
  virtual RegisterTable DebugRegisters() { return {}; }
  // The IO monitor's rows; read only while the board cannot run. Empty: the board shows none.
  virtual IoTable IoMonitorTable() { return {}; }

  // synchronising wrappers: board thread -> main thread, waiting until it has run
  void SyncShowDebugger() {
    Synchronize([this] { ShowDebugger(); });
  }
  // Also the debugger's trace button; on the main thread it runs at once, so the caller
  // parks the board first (see WithBoardParked).
  void SyncShowTrace() {
    Synchronize([this] { ShowTrace(); });
  }
  // publishing wrappers: board thread -> display mailbox, shown at the main thread's next frame
  // without waiting; `with_leds` goes with the lamps where the board refreshes both at once.
  void PublishLamps(lamps& store, int count, led* with_leds = nullptr) {
    update_counts[kLampUpdates] += 1;
    display_mailbox.publish_lamps(store, count);
    if (with_leds) display_mailbox.publish_leds(*with_leds);
  }
  void PublishLeds(led& store) {
    update_counts[kLedUpdates] += 1;
    display_mailbox.publish_leds(store);
  }
  void PublishReels(reels& store) {
    update_counts[kReelUpdates] += 1;
    display_mailbox.publish_reels(store);
  }
  void PublishReelBank(reel_bank& bank) {
    update_counts[kReelUpdates] += 1;
    display_mailbox.publish_reel_bank(bank);
  }
  void PublishAlpha(alpha* displays, int count) {
    update_counts[kAlphaUpdates] += 1;
    display_mailbox.publish_alpha(displays, count);
  }
  void PublishBfmAlpha(BFMalpha& display) {
    update_counts[kAlphaUpdates] += 1;
    display_mailbox.publish_bfm_alpha(display);
  }
  // Runs any other window call on the main thread and waits (SEC window ...).
  void RunOnMain(FunctionRef<void()> fn) { Synchronize(fn); }

  // A diagnostics line, queued to the main thread in order.
  void Log(const std::string& text, uint8_t category = log_category::kMisc);

  // NV-RAM
  // game_path / nvram_name, or GameCompanionName(game_file, "ram") without one; empty when the
  // board has no game folder, and then no NV-RAM file is read or written.
  std::filesystem::path NvramPath() const;
  // Writes through a temporary file; a failure goes to the diagnostics log. True on success.
  // Nothing is written after a run that lacked a ROM of its set or used only part of one: its
  // memory is not the game's.
  // A file that stood there and was not read stays, and the memory goes beside it.
  bool SaveNvramFile(const uint8_t* memory, std::size_t size);
  // Any thread: where this run's NV-RAM was written, and what it wrote; empty until it is.
  std::filesystem::path NvramSavedAt() const;
  std::vector<uint8_t> NvramSaved() const;
  // Before the thread starts: the game's ROM set lacks a file, so no run is the game's program.
  void SetRomSetIncomplete() { roms_unread_ = true; }
  // Reads the NV-RAM file into memory (at most size bytes); a missing file leaves it as it is.
  bool LoadNvramFile(uint8_t* memory, std::size_t size);
  // A file of the game read into dst (at most size bytes); nothing when it is missing or is
  // not a regular file, and the latter is told to the user.
  std::optional<std::size_t> ReadGameData(const std::filesystem::path& path, uint8_t* dst,
                                          std::size_t size) const;
  // A file of the game written in full or not at all; a failure goes to the diagnostics log
  // and to WriteFailures. `what` names the file's kind in the log.
  bool WriteGameData(const std::filesystem::path& path, const uint8_t* data, std::size_t size,
                     const char* what);
  // Board thread, or any thread once it has ended: what the user must hear of this run's
  // writes, one a line (failures, and memory kept under another name).
  const std::string& WriteFailures() const { return write_failures_; }
  // Tells the user of a file the board could not use (and logs it).
  void ReportFileProblem(const std::string& text) const;
  // A ROM of the list did not open (`refusal` told when not empty): the run lacks part of its
  // program.
  void RomNotRead(const std::string& refusal) const;
  // A ROM list entry resolved in the game folder.
  std::filesystem::path RomPath(const std::string& name) const;
  // A ROM file's bytes, at most `room` of them (as the board cuts a ROM that does not fit). One
  // larger, or one that grows while it is read, is told as too large: the board runs on only
  // the part that landed.
  std::optional<std::vector<uint8_t>> ReadRomFile(const std::filesystem::path& path,
                                                  std::size_t room) const;
  // The same into dst: the number of bytes, nothing when the file did not open.
  std::optional<std::size_t> ReadRomInto(const std::filesystem::path& path, uint8_t* dst,
                                         std::size_t room) const;

  // debugger binding
  void AttachDebugger(int role);
  DebuggerView* debugger() const { return debugger_; }
  BoardHost& host() const { return host_; }

  // the shared run-state handling of a board step
  struct StepPolicy {
    uint8_t park_state = run_states::kParked;  // MPU3: 10
    uint8_t breakpoint_state = run_states::kStop;
  };
  void set_step_policy(StepPolicy p) { policy_ = p; }

  // First thing of every step after the board's step counter: handles the states that
  // execute nothing and says whether to run an instruction (and how).
  StepAction begin_step() { return begin_step(run_state); }
  // The same for a run state the step has already read.
  StepAction begin_step(uint8_t s) {
    if (s == run_states::kRun) {
      if (state_ack.load() != 0) state_ack = 0;
      return StepAction::Run;
    }
    return begin_step_slow(s);
  }
  // A parked board stands still: no step count, no device, no sound refill, only the
  // acknowledgement, so that a snapshot taken meanwhile sees one consistent machine. True
  // while parked; the board's step then returns at once.
  bool hold_if_parked(uint8_t s) {
    if (s <= run_states::kResume) return false;
    hold();
    return true;
  }
  // After an instruction in state 0: the breakpoint test.
  void check_breakpoint(uint32_t pc) {
    if (static_cast<int32_t>(pc) == break_address.load()) run_state = policy_.breakpoint_state;
  }
  // After the instruction of a single step: park, unless step_repeat keeps stepping.
  void end_single_step();
  // Stops the board and shows the debugger stopped (states 2, 3, 4).
  void park();

  // New trace entry for the instruction about to execute.
  TraceEntry& next_trace_entry(uint32_t address) {
    if (++trace_index >= kTraceEntries) trace_index = 0;
    TraceEntry& e = trace_ring[trace_index];
    e.set_address(address);
    return e;
  }
  // Registers of a 6809-family CPU after the instruction.
  static void trace_6809_registers(TraceEntry& e, uint8_t a, uint8_t b, uint16_t x, uint16_t y,
                                   uint16_t u, uint16_t s) {
    e.set_u8(5, a);
    e.set_u8(6, b);
    e.set_u16(8, x);
    e.set_u16(10, y);
    e.set_u16(12, u);
    e.set_u16(14, s);
  }
  template <class Cpu>
  static void trace_6809_registers(TraceEntry& e, const Cpu& c) {
    trace_6809_registers(e, c.a, c.b, static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y),
                         static_cast<uint16_t>(c.u), static_cast<uint16_t>(c.s));
  }

  // The read and write watchpoint tests after a CPU access. Returns true on a match.
  bool test_read_watch(uint32_t address, uint32_t value, bool count_hits = false) {
    return test_watch(read_watch, address, value, run_states::kReadWatchHit, count_hits);
  }
  bool test_write_watch(uint32_t address, uint32_t value, bool count_hits = false) {
    return test_watch(write_watch, address, value, run_states::kWriteWatchHit, count_hits);
  }
  // An access to an address the board does not decode.
  void unmapped_access() {
    if (stop_on_unmapped.load()) run_state = run_states::kStop;
  }

  // trace listing
  // 4000 lines, oldest first. 6809-family boards append their register columns after the
  // disassembly padded to `width`.
  std::vector<std::string> TraceListing(bool with_6809_registers, std::size_t width = 35);
  // Puts the listing into the attached debugger's code list (main thread).
  void ListTrace(bool with_6809_registers, std::size_t width = 35);
  // Disassembles a trace entry's address; banked boards decode the bank from bits 16 up
  // without touching the running board's bank.
  virtual int32_t DisassembleTrace(uint32_t entry_address, std::string& text) {
    return Disassemble(entry_address, text);
  }

  // main thread: act on a parked board
  // Parks the board (run_state 7), waits for state_ack while processing hand-overs, runs fn,
  // and puts run_state back to `after` (or leaves it parked when after < 0). False when the
  // board did not stop in time; fn is then not run. A stop the board comes to meanwhile
  // (a breakpoint, a watchpoint, the debugger's Stop) stands: `after` kRun does not undo it.
  bool WithBoardParked(FunctionRef<void()> fn, int after = run_states::kRun,
                       std::chrono::milliseconds timeout = std::chrono::seconds(2));

 protected:
  void Execute() override;
  // The run loop shared by every board: sleep 10 ms, then `delay` steps, testing the
  // terminate flag before each; with no steps to run it still handles the run state, so a
  // park request is answered.
  template <class Board>
  void RunSteps(Board& board, const Relaxed<int32_t>& delay) {
    while (!Terminated()) {
      sleep_between_passes();
      int32_t n = delay;
      if (n <= 0) {
        begin_step();
        continue;
      }
      // The steps a park held run once it ends: a tool that reads the board twenty times a
      // second must not cost the machine its pace.
      held_steps_ = 0;
      while (n > 0) {
        for (int32_t i = 0; i < n && !Terminated(); ++i) board.execute();
        n = held_steps_;
        held_steps_ = 0;
        if (n > 0) wait_while_parked();
      }
    }
  }
  virtual void sleep_between_passes();
  // Answers the park until the state changes: yields first, since a tool's read takes
  // microseconds, then sleeps longer and longer up to a pass, for a debugger stop.
  void wait_while_parked();

 private:
  StepAction begin_step_slow(uint8_t s);
  // The store hands everything the board wrote before it stopped to the waiting thread.
  // A step that stood still; the run loop gives it back to the pass.
  void hold() {
    acknowledge_park();
    ++held_steps_;
  }
  void acknowledge_park() {
    if (state_ack.load() != 1) state_ack = 1;
  }
  bool test_watch(Watchpoint& w, uint32_t address, uint32_t value, uint8_t hit_state,
                  bool count_hits) {
    if (!w.matches(address, value)) return false;
    w.last_address = static_cast<int32_t>(address);
    w.last_value = static_cast<int32_t>(value);
    if (count_hits) w.hits += 1;
    if (w.enabled.load()) run_state = hit_state;
    return true;
  }
  void resume();

  void tell_at_end(const std::string& line);
  bool saved_at(const std::filesystem::path& path, const uint8_t* memory, std::size_t size);

  BoardHost& host_;
  std::string write_failures_;
  // Board thread only: set as the ROMs and the NV-RAM are read, read as the NV-RAM is written.
  mutable bool roms_unread_ = false;
  bool nvram_unread_ = false;  // a file stood at the NV-RAM's name and was not read whole
  mutable std::mutex nvram_saved_mutex_;
  std::filesystem::path nvram_saved_at_;  // where this run's NV-RAM was written
  std::vector<uint8_t> nvram_saved_;
  DebuggerView* debugger_ = nullptr;
  StepPolicy policy_;
  int32_t held_steps_ = 0;  // board thread: this pass's steps a park held
  // Times the board stopped itself (breakpoint, watchpoint, Stop, end of a single step); a tool
  // that parked the board in between leaves such a stop standing.
  Relaxed<uint32_t> stops_{0};
};
