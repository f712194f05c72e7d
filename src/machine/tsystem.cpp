/*
 * Carries a board through its life: it loads the ROMs, resets, runs, and saves the NV-RAM at the
 * end. The run state links the board to the main thread: values above kResume hold the board, and
 * the lower ones are handled at the start of a step. Debugger calls made while the board runs go
 * through the main thread, and log lines are posted to it. Read failures met while loading are
 * remembered, because they decide later whether and where the NV-RAM may be saved.
 */
#include "machine/tsystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/file_util.h"
#include "platform/own_files.h"

TSystem::TSystem(BoardHost& host, std::string game_file_, std::string game_path_,
                 std::vector<std::string> rom_list_)
    : BoardThread(*host.ui),
      display_mailbox(host),
      output_mailbox(host),
      game_path(std::move(game_path_)),
      game_file(std::move(game_file_)),
      rom_list(std::move(rom_list_)),
      host_(host) {}

TSystem::~TSystem() {
  // A board whose thread never started (the system gave none) detaches here, on the main
  // thread that built it; a started one did so as its thread ended.
  if (!Started() && debugger_) debugger_->Detach();
}

void TSystem::Execute() {
  break_address = -1;
  read_watch.address = -1;
  read_watch.address_mask = 0;
  write_watch.address = -1;
  try {
    LoadRoms();
    ResetBoard();
    RunLoop();
  } catch (const std::exception& e) {
    Log(std::string("Board stopped: ") + e.what());
  }
  Synchronize([this] {
    if (debugger_) debugger_->Detach();
    debugger_ = nullptr;
  });
  // Outside the try block, so a board stopped by an exception still reaches its save;
  // SaveNvramFile then decides from the remembered read failures.
  SaveNvram();
}

void TSystem::sleep_between_passes() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Yields for the first 200 passes so that a short park ends quickly, then sleeps 50, 100, 200
// microseconds and so on, doubling up to 10 ms, so that a long park costs little processor time.
void TSystem::wait_while_parked() {
  using std::chrono::microseconds;
  constexpr int kYields = 200;
  constexpr microseconds kLongest{10000};
  int spins = 0;
  microseconds pause{50};
  while (run_state.load() > run_states::kResume && !Terminated()) {
    // Repeated on every pass, because WithBoardParked may clear the acknowledgement while the
    // board is already waiting here and then needs a new one.
    acknowledge_park();
    if (spins < kYields) {
      ++spins;
      std::this_thread::yield();
      continue;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongest);
  }
}

void TSystem::ShowDebugger() {
  if (debugger_) debugger_->UpdateView();
}

void TSystem::AttachDebugger(int role) {
  debugger_ = host_.debugger_for(role);
  if (debugger_) debugger_->Attach(this, role);
}

void TSystem::Log(const std::string& text, uint8_t category) {
  if (!host_.log) return;
  DiagnosticsLog* log = host_.log;
  // Captures the log and a copy of the text but not the board, which may be gone when the main
  // thread runs this.
  ui().post([log, text, category] { log->Log(text, category); });
}

// Takes the run state the caller has read. The first test relies on the numbering: every state
// that holds the board must lie above kResume.
StepAction TSystem::begin_step_slow(uint8_t s) {
  using namespace run_states;
  if (s > kResume) {
    hold();
    return StepAction::Idle;
  }
  switch (s) {
    case kSingleStep:
      return StepAction::SingleStep;
    case kReadWatchHit:
    case kWriteWatchHit:
    case kStop:
      park();
      return StepAction::Idle;
    case kReset:
      ResetBoard();
      // Stores kRun, without which the next step would reset the board again.
      resume();
      return StepAction::Idle;
    case kResume:
      resume();
      return StepAction::Idle;
    default:
      return StepAction::Idle;
  }
}

void TSystem::park() {
  // Counted first, so that WithBoardParked can notice a stop made while it waits. The park state
  // is stored last, after the debugger has been shown the stop.
  ++stops_;
  SyncShowDebugger();
  Synchronize([this] {
    if (debugger_) debugger_->ShowStopped();
  });
  run_state = policy_.park_state;
}

void TSystem::end_single_step() {
  // With repeats left the state stays as it is, and the board goes on stepping without a park.
  if (step_repeat.load() != 0) return;
  park();
}

void TSystem::resume() {
  run_state = run_states::kRun;
  Synchronize([this] {
    if (debugger_) debugger_->RunClick();
  });
}

// Cuts at the first dot and keeps it, so the extension is passed without one: "game.v2.dat" with
// "ram" gives "game.ram". A name with no dot gives the extension alone.
std::string GameCompanionName(const std::string& game_file, const std::string& extension) {
  auto dot = game_file.find('.');
  std::string stem = dot == std::string::npos ? std::string() : game_file.substr(0, dot + 1);
  return stem + extension;
}

std::filesystem::path TSystem::NvramPath() const {
  // Without a game folder the name would land wherever the process happens to run.
  if (game_path.empty()) return {};
  return std::filesystem::path(game_path) /
         (nvram_name.empty() ? GameCompanionName(game_file, "ram") : nvram_name);
}

namespace {

// Up to size bytes, fewer only at the end of the file or on an error (`err` then set).
std::size_t read_up_to(int fd, uint8_t* dst, std::size_t size, int& err) {
  // One read may return less than was asked for, so it repeats until the buffer is full or the
  // file ends. The error is written only on failure; callers must start it at 0.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, dst + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

// Returns true only when the memory has reached a file, either its own or one beside it. After an
// incomplete ROM load nothing is written, so the game's existing file stays untouched.
bool TSystem::SaveNvramFile(const uint8_t* memory, std::size_t size) {
  if (roms_unread_) {
    Log("NV-RAM not saved: a ROM file of the game was missing, unreadable or used only in part, "
        "so this run was not the game's program");
    return false;
  }
  const std::filesystem::path path = NvramPath();
  // An empty path also goes this way, because WriteGameData reports it. The saved copy is recorded
  // only after a successful write.
  if (!nvram_unread_ || path.empty())
    return WriteGameData(path, memory, size, "NV-RAM") && saved_at(path, memory, size);
  // Whatever stood there may be the only copy of the game's memory.
  std::string told = path.string() + " could not be read when the game started: it is kept";
  std::string why;
  // An empty result means that the copy could not be made, with the reason in why.
  const std::filesystem::path beside = host_.keep_beside
                                           ? host_.keep_beside(path, game_file, memory, size, why)
                                           : std::filesystem::path();
  if (!host_.keep_beside) {
    told += " and this session's NV-RAM is not saved";
  } else if (!beside.empty()) {
    saved_at(beside, memory, size);
    told += " and this session's NV-RAM is saved as " + beside.filename().string();
  } else {
    told += " and this session's NV-RAM could not be saved beside it: " + why;
  }
  Log(told);
  tell_at_end(told);
  return !beside.empty();
}

bool TSystem::LoadNvramFile(uint8_t* memory, std::size_t size) {
  const std::filesystem::path path = NvramPath();
  if (path.empty()) return false;
  std::string refusal;
  // A name the program derives: never read through another user's link.
  const FileDescriptor fd(own_files::open_found(path, O_RDONLY, refusal));
  if (fd.get() < 0) {
    // False is returned both for a file that is not there and for one that cannot be read. Only
    // the second gives a refusal, and the flag then keeps SaveNvramFile from overwriting that
    // file. A file shorter than size still counts as loaded and leaves the rest of the memory as
    // it was.
    nvram_unread_ = !refusal.empty();
    if (nvram_unread_) ReportFileProblem(file_failure("cannot read", path, refusal));
    return false;
  }
  int err = 0;
  read_up_to(fd.get(), memory, size, err);
  if (err != 0) {
    nvram_unread_ = true;
    ReportFileProblem(file_failure("cannot read", path, std::strerror(err)));
    return false;
  }
  return true;
}

std::optional<std::size_t> TSystem::ReadGameData(const std::filesystem::path& path, uint8_t* dst,
                                                 std::size_t size) const {
  if (path.empty()) return std::nullopt;
  std::string refusal;
  const FileDescriptor fd(own_files::open_found(path, O_RDONLY, refusal));
  if (fd.get() < 0) {
    if (!refusal.empty()) ReportFileProblem(file_failure("cannot read", path, refusal));
    return std::nullopt;
  }
  int err = 0;
  return read_up_to(fd.get(), dst, size, err);
}

bool TSystem::WriteGameData(const std::filesystem::path& path, const uint8_t* data,
                            std::size_t size, const char* what) {
  // Without a game folder there is nowhere of the game's own to keep it.
  if (path.empty()) {
    Log(std::string(what) + " not saved: the board has no game folder");
    return false;
  }
  std::string err = write_file_replacing(path, data, size);
  if (err.empty()) return true;
  Log(std::string(what) + " not saved: " + err);
  tell_at_end(err);
  return false;
}

// Keeps the path and a copy of the bytes last written, under the lock that the two getters take.
// It always returns true so that it can end the && chain in SaveNvramFile.
bool TSystem::saved_at(const std::filesystem::path& path, const uint8_t* memory, std::size_t size) {
  const std::lock_guard<std::mutex> hold(nvram_saved_mutex_);
  nvram_saved_at_ = path;
  nvram_saved_.assign(memory, memory + size);
  return true;
}

std::vector<uint8_t> TSystem::NvramSaved() const {
  const std::lock_guard<std::mutex> hold(nvram_saved_mutex_);
  return nvram_saved_;
}

std::filesystem::path TSystem::NvramSavedAt() const {
  const std::lock_guard<std::mutex> hold(nvram_saved_mutex_);
  return nvram_saved_at_;
}

void TSystem::tell_at_end(const std::string& line) {
  if (!write_failures_.empty()) write_failures_ += '\n';
  write_failures_ += line;
}

void TSystem::RomNotRead(const std::string& refusal) const {
  // Set even when there is no refusal to report, since any unread ROM must block the NV-RAM save.
  roms_unread_ = true;
  if (!refusal.empty()) ReportFileProblem(refusal);
}

void TSystem::ReportFileProblem(const std::string& text) const {
  if (DiagnosticsLog* log = host_.log)
    ui().post([log, text] { log->Log(text, log_category::kMisc); });
  if (FileProblemView* view = host_.files) ui().post([view, text] { view->ShowFileProblem(text); });
}

std::filesystem::path TSystem::RomPath(const std::string& name) const {
  return resolve_in(game_path, name);
}

std::optional<std::vector<uint8_t>> TSystem::ReadRomFile(const std::filesystem::path& path,
                                                         std::size_t room) const {
  InputFile f(path);
  if (!f.is_open()) {
    RomNotRead(f.refusal());
    return std::nullopt;
  }
  // Never larger than the room, then cut to what was really read. With room for 65536 bytes, a
  // file of 70000 gives 65536 and one of 32768 gives 32768.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(f.size(), room)));
  bytes.resize(f.read(bytes.data(), bytes.size()));
  // One more byte is tried to find out whether anything lies beyond the buffer. This also catches
  // a file that grew after its size was taken.
  uint8_t more = 0;
  if (f.read(&more, 1) == 1) {
    roms_unread_ = true;
    ReportFileProblem("ROM file too large: " + path.string() + ": " +
                      (f.size() > room ? larger_than(room) + ", the board's room for it"
                                       : std::string("it grew while it was read")) +
                      "; only its first " + std::to_string(bytes.size()) + " bytes are used");
  }
  return bytes;
}

// The destination must hold room bytes. It is left untouched when the file cannot be opened, and
// bytes past the returned count keep their old values.
std::optional<std::size_t> TSystem::ReadRomInto(const std::filesystem::path& path, uint8_t* dst,
                                                std::size_t room) const {
  auto bytes = ReadRomFile(path, room);
  if (!bytes) return std::nullopt;
  std::copy(bytes->begin(), bytes->end(), dst);
  return bytes->size();
}

std::vector<std::string> TSystem::TraceListing(bool with_6809_registers, std::size_t width) {
  std::vector<std::string> lines;
  lines.reserve(kTraceEntries);
  // The index names the newest entry, so stepping before each read starts at the oldest and ends
  // at the newest. In a ring of four with the index at 1 the order is 2, 3, 0, 1.
  int index = trace_index;
  std::string text;
  char regs[64];
  for (int n = 0; n < kTraceEntries; ++n) {
    index = (index + 1) % kTraceEntries;
    const TraceEntry& e = trace_ring[index];
    text.clear();
    DisassembleTrace(e.address(), text);
    if (with_6809_registers) {
      // Short lines are padded so that the register columns line up; longer ones are not cut.
      if (text.size() < width) text.resize(width, ' ');
      std::snprintf(regs, sizeof regs, "   %02x %02x %04x %04x %04X %04X", e.u8(5), e.u8(6),
                    e.u16(8), e.u16(10), e.u16(12), e.u16(14));
      text += regs;
    }
    lines.push_back(text);
  }
  return lines;
}

void TSystem::ListTrace(bool with_6809_registers, std::size_t width) {
  auto lines = TraceListing(with_6809_registers, width);
  if (debugger_) debugger_->SetCodeLines(std::move(lines));
}

// Runs fn while the board is held, then stores the state given by after, or leaves the state alone
// when after is negative. On a timeout fn is not run and the result is false, yet after is still
// applied. A board that has not started or has finished is not waited for.
bool TSystem::WithBoardParked(FunctionRef<void()> fn, int after,
                              std::chrono::milliseconds timeout) {
  using namespace run_states;
  // fn and the wait process events, where the board's end would otherwise free it.
  EndHold hold(*this);
  const uint32_t stops = stops_.load();
  // A running board may store a stop at any moment: park only over the state just seen, and
  // wait for a stop on its way rather than overwrite it.
  const bool running = Started() && !Finished();
  bool stopping = false;
  uint8_t s = run_state.load();
  while (s <= kResume) {
    if (running && (s == kStop || s == kReadWatchHit || s == kWriteWatchHit)) {
      stopping = true;
      break;
    }
    // Cleared before the park is stored; an acknowledgement left from an earlier park would
    // otherwise end the wait while the board still runs. If the exchange fails, s receives the
    // current state and the loop judges it again.
    state_ack = 0;
    if (run_state.compare_exchange(s, kParked)) break;
  }
  // A board that ends while it is waited for counts as settled. When a stop was on its way, the
  // acknowledgement alone is not enough: park() must also have stored its state.
  auto settled = [&] {
    return Finished() || (state_ack.load() != 0 && (!stopping || run_state.load() > kResume));
  };
  const bool parked = !running || ui().wait_until(settled, timeout);
  if (parked) fn();
  // A stop reached in the meantime shows in the debugger and keeps the board there. The
  // store hands what fn changed to the board before it runs on.
  const bool stopped = stopping || stops_.load() != stops;
  // Only a plain return to kRun gives way to a stop; any other requested state, such as a reset,
  // is stored even then.
  if (after >= 0 && !(stopped && after == kRun)) run_state = static_cast<uint8_t>(after);
  return parked;
}
