// The X server's own input devices, as a user's hands reach a program: keys by X key code,
// the pointer and its buttons (4 and 5 the wheel), through the server's test extension; the
// keyboard's autorepeat and layout. Loaded where the X libraries are installed.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class XInput {
 public:
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;
  bool usable() const { return display_ != nullptr; }

  void key(unsigned code, bool press);
  void button(unsigned button, bool press);
  void click(unsigned button) {
    this->button(button, true);
    this->button(button, false);
  }
  void move_to(int x, int y);
  // The server's autorepeat on, starting after `delay_ms` and repeating every `interval_ms`.
  bool set_autorepeat(unsigned delay_ms, unsigned interval_ms);
  // The server's own word on it.
  bool autorepeat_on();
  // Num Lock as the server's keyboard state has it.
  bool num_lock();
  // The window that has the keyboard's focus, with its name where it has one.
  std::string focus_owner();
  // The innermost window under the pointer, as the server stacks them.
  unsigned long window_at_pointer();
  // A window manager has said it runs (its check window on the root).
  bool window_manager_running();

 private:
  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  struct Calls;
  Calls* calls_ = nullptr;
};

// Sets the X server's keyboard layout ("us", "gb", "de", "fr") with setxkbmap; false where it
// is not installed or failed.
bool set_keyboard_layout(const std::string& layout);

// Runs `program` on a new Xvfb screen ("1366x768") under the window manager `wm` ("openbox",
// "fluxbox"; empty for none), with its own settings folder, and waits for it, killing it after
// `limit`. The exit status it wrote, or -1 where it wrote none; nothing where xvfb-run or the
// window manager is not installed. Openbox starts the program once it is ready; beside another
// window manager the program waits for it itself (XInput::window_manager_running).
std::optional<int> run_on_x(const std::string& wm, const std::string& screen,
                            const std::vector<std::string>& program,
                            const std::vector<std::string>& env,
                            std::chrono::seconds limit = std::chrono::seconds(600));

}  // namespace testing_support
