// The narrow interfaces through which a board reaches the front end. The core calls them only
// on the main thread (through the hand-over); the Qt windows and the tests' fakes implement them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TSystem;

// Diagnostics categories: 0x00-0x0F multiplexer units, 0x10-0x1F reel units, 0xA0-0xAF PIC
// units, 0xB0-0xBF everything else.
namespace log_category {
constexpr uint8_t kMux = 0x00;
constexpr uint8_t kReel = 0x10;
constexpr uint8_t kPic = 0xA0;
constexpr uint8_t kMisc = 0xB0;
}  // namespace log_category

struct DebuggerView {
  virtual ~DebuggerView() = default;
  virtual void Attach(TSystem* system, int role) = 0;
  virtual void Detach() = 0;
  virtual void UpdateView() = 0;
  virtual void ShowStopped() = 0;
  // Puts the buttons into the running state (the board has already set run_state 0).
  virtual void RunClick() = 0;
  // Replaces the code list (the trace listing).
  virtual void SetCodeLines(std::vector<std::string> lines) = 0;
};

struct DiagnosticsLog {
  virtual ~DiagnosticsLog() = default;
  virtual void Log(const std::string& text, uint8_t category) = 0;
};

struct SecView {
  virtual ~SecView() = default;
  virtual void SetCounterText(int index, const std::string& text) = 0;
  virtual void SetCounterValue(int index, int value) = 0;
};

// A file of the game that a board could not read (a pipe or folder in its place): the user is
// told, and the board goes on as if the file were missing.
struct FileProblemView {
  virtual ~FileProblemView() = default;
  virtual void ShowFileProblem(const std::string& text) = 0;
};
