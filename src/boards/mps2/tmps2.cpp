#include "boards/mps2/tmps2.h"

#include <algorithm>

#include "boards/board_system.h"
#include "cpu/tms99xx/tms99xx_disasm.h"
#include "cpu/tms99xx/tms99xx_registers.h"
#include "machine/display_refresh.h"
#include "platform/file_util.h"
#include "platform/views.h"

TMPS2::TMPS2(BoardHost& host, std::string game_file, std::string game_path,
             std::vector<std::string> rom_list, bool start)
    : TSystem(host, std::move(game_file), std::move(game_path), std::move(rom_list)) {
  system_type = kSystemMPS2;
  set_step_policy({run_states::kStopped, run_states::kReadWatchHit});
  AttachDebugger(1);
  board.owner = this;
  if (start) Resume();
}

TMPS2::~TMPS2() {
  Shutdown();
}

IoMonitorView* TMPS2::io_monitor() const {
  return host().io_monitor;
}

void TMPS2::RunLoop() {
  // The layout belongs to the main thread.
  RunOnMain([this] { SetupReelBank(host(), board.reels, MPS2::kReels, MPS2::kReelDisplayOffset); });
  RunSteps(board, settings.machine_options.Delay);
}

void TMPS2::LoadRoms() {
  load_rom_files_in_order(open_rom_files(*this), board.memory.data(), board.memory.size());
  LoadNvramFile(board.memory.data() + MPS2::kNvramStart, MPS2::kNvramSize);
}

void TMPS2::SaveNvram() {
  SaveNvramFile(board.memory.data() + MPS2::kNvramStart, MPS2::kNvramSize);
}

void TMPS2::ShowReels() {
  PushReelBank(host(), board.reels);
}

void TMPS2::ShowLamps() {
  PushLamps(host(), board.lamp_store, MPS2::kLamps);
}

void TMPS2::CountMeters() {
  AccountMeters(host(), board.meter_store);
}

void TMPS2::CountTriacs() {
  AccountTriacs(host(), board.triac_store);
}

void TMPS2::ShowTrace() {
  ListTrace(true, 40);  // the register columns carry ST, WP and R13
}

void TMPS2::ShowLeds() {
  PushLeds(host(), board.leds);
}

void TMPS2::MonitorMeters() {
  if (IoMonitorView* m = io_monitor()) m->ShowMeters(board.ppi[0].pins[PPI8255::kPortC]);
}

int32_t TMPS2::ReadMemory(uint32_t address) {
  return board.peek(address);
}

void TMPS2::WriteMemory(uint32_t address, uint8_t value) {
  if (address < MPS2::kImageSize && MPS2::is_memory(address)) board.memory[address] = value;
}

int32_t TMPS2::Disassemble(uint32_t address, std::string& text) {
  return disassemble99xx(
      [this](uint32_t a) {
        const int32_t v = board.peek(a & 0xFFFF);
        return static_cast<uint8_t>(v < 0 ? 0 : v);
      },
      address, text);
}

void TMPS2::ClearNvram() {
  std::fill_n(board.memory.begin() + MPS2::kNvramStart, MPS2::kNvramSize, 0);
}

void TMPS2::SaveState(SnapshotWriter& out) {
  out.bytes(board.memory.data(), board.memory.size());
  out.i32(board.step_counter);
  board.leds.save_state(out);
  board.meter_store.save_state(out);
  board.lamp_store.save_state(out);
  board.triac_store.save_state(out);
  board.save_state(out);
}

void TMPS2::LoadState(SnapshotReader& in) {
  // A short or foreign record must not leave the board half loaded.
  SnapshotWriter backup(MPS2::kImageSize + 4096);
  SaveState(backup);
  try {
    load_records(in);
  } catch (...) {
    SnapshotReader restore(backup.data());
    load_records(restore);
    throw;
  }
}

void TMPS2::load_records(SnapshotReader& in) {
  in.bytes(board.memory.data(), board.memory.size());
  board.step_counter = in.i32();
  board.leds.load_state(in);
  board.meter_store.load_state(in);
  board.lamp_store.load_state(in);
  board.triac_store.load_state(in);
  board.load_state(in);
}

RegisterTable TMPS2::DebugRegisters() {
  using F = RegisterDescriptor::Format;
  RegisterTable t = tms99xx_registers(
      board,
      [this](uint32_t a) {
        const int32_t v = board.peek(a & 0xFFFF);
        return static_cast<uint8_t>(v < 0 ? 0 : v);
      },
      [this](uint32_t a, uint8_t v) { WriteMemory(a & 0xFFFF, v); });
  // Controller A, the reel link, is the first.
  const tms9902* serial[2] = {&board.serial_a, &board.serial_b};
  for (int i = 0; i < 2; ++i) {
    const tms9902* s = serial[i];
    const std::string n = std::to_string(i + 1);
    t.push_back({"DuartTimer" + n, "Timer " + n, 6, F::Hex,
                 [s] { return static_cast<uint32_t>(s->timer_accumulator) & 0xFFFFFF; }, nullptr});
    t.push_back({"Count" + n, "Count " + n, 2, F::Hex, [s] { return uint32_t{s->timer_countdown}; },
                 nullptr});
    t.push_back({"Pending" + n, "Pending " + n, 2, F::Hex,
                 [s] { return uint32_t{s->interrupt_bits}; }, nullptr});
  }
  return t;
}
