// The seams between a board and the rest of the program: what a board calls (its host, the
// main window's bridge, the dot-matrix bridge) and what a board may offer (its own input
// registers, the dot-matrix link). No Qt here; the front end and the tests implement them.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/views.h"

class UiExecutor;
struct LayoutTables;

// What the board's refreshes call on the main window, on the main thread.
struct MainBridge {
  virtual ~MainBridge() = default;
  virtual void UpdateMeters() = 0;
  virtual void ShowStatus(int bits) = 0;
  virtual void StartSample(int sample, int channel) = 0;
};

// A running board's own input registers (boards that keep their test, door and coin inputs
// outside InputMatrix offer them). Called on the main thread while the board runs.
struct BoardInputRegisters {
  virtual ~BoardInputRegisters() = default;
  virtual void SetTestSwitch(bool held) = 0;
  virtual void SetSwitchBits(int mask, bool set) = 0;  // door switches
  virtual void SetAuxBits(int mask, bool set) = 0;     // coin inputs
};

// A dot-matrix display board as the board beside it reaches it.
struct DotmatrixLink {
  virtual ~DotmatrixLink() = default;
  virtual void PushCommandByte(uint8_t byte) = 0;
  virtual uint32_t StatusWord() const = 0;
  virtual void ResetBoard() = 0;
};

// The main board's way to the dot-matrix board beside it, whichever is running. Safe to call
// from the main board's thread; does nothing while no dot-matrix board runs.
struct DotmatrixBridge {
  virtual ~DotmatrixBridge() = default;
  virtual void SendDotmatrixData(uint8_t byte) = 0;
  virtual void ResetDotmatrix() = 0;
  // 0x40 while the dot-matrix board takes data, else 0.
  virtual int DotmatrixReady() = 0;
};

// What a board needs of the running program's front end. Any pointer may be null (the
// board then skips that output); `ui` never is.
struct BoardHost {
  UiExecutor* ui = nullptr;
  DebuggerView* debugger_main = nullptr;       // role 1
  DebuggerView* debugger_dotmatrix = nullptr;  // any other role
  DiagnosticsLog* log = nullptr;
  SecView* sec = nullptr;
  LayoutTables* layout = nullptr;  // the main window's tables, touched on the main thread only
  MainBridge* main = nullptr;
  DotmatrixBridge* dotmatrix = nullptr;
  FileProblemView* files = nullptr;
  // Writes the memory that must not go over the NV-RAM `kept` of the game file `game_file`
  // beside it, under a free name as the played copy's NV-RAM takes one (claimed as it is
  // written); the file written, or empty with `why` set. Null: it is not kept.
  std::filesystem::path (*keep_beside)(const std::filesystem::path& kept,
                                       const std::string& game_file, const uint8_t* data,
                                       std::size_t size, std::string& why) = nullptr;

  DebuggerView* debugger_for(int role) const {
    return role == 1 ? debugger_main : debugger_dotmatrix;
  }
};
