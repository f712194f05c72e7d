/*
 * Feeds keyboard and pointer input to an X server, asks it about focus, windows and key state, and
 * runs whole programs on a virtual screen. The constructor looks up the Xlib and XTest functions
 * at run time in one table and opens the display last, so a non-null display_ means the table is
 * complete. The other XInput methods call through that table unchecked, so usable() must be true
 * before they are called. The two free functions need no XInput: they start child processes and
 * judge them by exit status, which run_on_x gets through a file that its generated session script
 * writes.
 */
#include "x_input.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "test_support.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {
// The few Xlib records used here, as the library lays them out.
struct KeyboardState {
  int key_click_percent, bell_percent;
  unsigned bell_pitch, bell_duration;
  unsigned long led_mask;
  int global_auto_repeat;
  // Nothing here reads this tail, but the library fills the whole record, so a shorter struct
  // would be written past its end.
  char auto_repeats[32];
};
// Order and widths fix the offset of locked_mods, the one field read here; XkbGetState writes all
// of them.
struct XkbState {
  unsigned char group, locked_group;
  unsigned short base_group, latched_group;
  unsigned char mods, base_mods, latched_mods, locked_mods, compat_state, grab_mods,
      compat_grab_mods, lookup_mods, compat_lookup_mods;
  unsigned short ptr_buttons;
};
constexpr unsigned kUseCoreKbd = 0x100;
constexpr unsigned long kAnyPropertyType = 0;
}  // namespace

// Xlib's types are flattened: the display is a void*, and windows, atoms and times are unsigned
// long. Each signature has to match the library's own, because the loader casts the looked-up
// address without any check.
struct XInput::Calls {
  void* (*open)(const char*);
  int (*close)(void*);
  int (*sync)(void*, int);
  unsigned long (*root)(void*);
  unsigned long (*atom)(void*, const char*, int);
  int (*get_property)(void*, unsigned long, unsigned long, long, long, int, unsigned long,
                      unsigned long*, int*, unsigned long*, unsigned long*, unsigned char**);
  int (*free)(void*);
  int (*repeat_on)(void*);
  int (*get_control)(void*, KeyboardState*);
  int (*set_rate)(void*, unsigned, unsigned, unsigned);
  int (*get_state)(void*, unsigned, XkbState*);
  int (*fake_key)(void*, unsigned, int, unsigned long);
  int (*fake_button)(void*, unsigned, int, unsigned long);
  int (*fake_motion)(void*, int, int, int, unsigned long);
  int (*get_focus)(void*, unsigned long*, int*);
  int (*fetch_name)(void*, unsigned long, char**);
  int (*query_tree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                    unsigned*);
  int (*query_pointer)(void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                       unsigned*);
};

XInput::XInput() {
  x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  // Leaves display_ null, so usable() is false; the destructor still closes whichever library did
  // load.
  if (!x11_ || !xtst_) return;
  calls_ = new Calls;
  // Takes the pointer type from the table entry itself, so a new function needs only a member in
  // Calls and a line in the chain below.
  auto load = [](void* lib, const char* name, auto& fn) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    return fn != nullptr;
  };
  Calls& c = *calls_;
  // The chain stops at the first missing name and leaves the later entries unset, which is why the
  // display is opened only when all were found.
  const bool all =
      load(x11_, "XOpenDisplay", c.open) && load(x11_, "XCloseDisplay", c.close) &&
      load(x11_, "XSync", c.sync) && load(x11_, "XDefaultRootWindow", c.root) &&
      load(x11_, "XInternAtom", c.atom) && load(x11_, "XGetWindowProperty", c.get_property) &&
      load(x11_, "XFree", c.free) && load(x11_, "XAutoRepeatOn", c.repeat_on) &&
      load(x11_, "XGetKeyboardControl", c.get_control) &&
      load(x11_, "XkbSetAutoRepeatRate", c.set_rate) && load(x11_, "XkbGetState", c.get_state) &&
      load(xtst_, "XTestFakeKeyEvent", c.fake_key) &&
      load(xtst_, "XTestFakeButtonEvent", c.fake_button) &&
      load(xtst_, "XTestFakeMotionEvent", c.fake_motion) &&
      load(x11_, "XGetInputFocus", c.get_focus) && load(x11_, "XFetchName", c.fetch_name) &&
      load(x11_, "XQueryTree", c.query_tree) && load(x11_, "XQueryPointer", c.query_pointer);
  // A null name means the display that the DISPLAY variable gives. Without a server this returns
  // null and the object stays unusable.
  if (all) display_ = c.open(nullptr);
}

XInput::~XInput() {
  // The display goes first, while the table and the library code behind it still exist; the
  // libraries are closed last.
  if (display_) calls_->close(display_);
  delete calls_;
  if (xtst_) ::dlclose(xtst_);
  if (x11_) ::dlclose(x11_);
}

void XInput::key(unsigned code, bool press) {
  // The final 0 asks for no delay. The sync after it waits until the server has processed the
  // request, and its 0 keeps events already queued.
  calls_->fake_key(display_, code, press ? 1 : 0, 0);
  calls_->sync(display_, 0);
}

void XInput::button(unsigned button, bool press) {
  calls_->fake_button(display_, button, press ? 1 : 0, 0);
  calls_->sync(display_, 0);
}

void XInput::move_to(int x, int y) {
  // Screen -1 stands for the screen the pointer is already on.
  calls_->fake_motion(display_, -1, x, y, 0);
  calls_->sync(display_, 0);
}

bool XInput::set_autorepeat(unsigned delay_ms, unsigned interval_ms) {
  // Setting the rate does not switch repeating on, so that is a request of its own.
  calls_->repeat_on(display_);
  const bool set = calls_->set_rate(display_, kUseCoreKbd, delay_ms, interval_ms) != 0;
  calls_->sync(display_, 0);
  return set;
}

bool XInput::autorepeat_on() {
  KeyboardState s{};
  calls_->get_control(display_, &s);
  return s.global_auto_repeat != 0;
}

bool XInput::num_lock() {
  XkbState s{};
  // This call reports success as 0, unlike the others tested here. A failure reads as Num Lock
  // off.
  if (calls_->get_state(display_, kUseCoreKbd, &s) != 0) return false;
  return (s.locked_mods & 0x10) != 0;  // Mod2, where every layout puts Num Lock
}

// Gives the window's number, followed by its quoted name if one is found within three levels.
// Focus values 0 (none) and 1 (pointer root) are no real windows, so they skip the search and come
// back as the bare number.
std::string XInput::focus_owner() {
  unsigned long w = 0;
  int revert = 0;
  calls_->get_focus(display_, &w, &revert);
  std::string out = std::to_string(w);
  // The name is on the window or on the frame's client below it.
  for (int depth = 0; depth < 3 && w > 1; ++depth) {
    char* name = nullptr;
    if (calls_->fetch_name(display_, w, &name) && name) {
      out += std::string(" \"") + name + "\"";
      calls_->free(name);
      break;
    }
    unsigned long root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!calls_->query_tree(display_, w, &root, &parent, &children, &count)) break;
    // The children are listed from the bottom of the stack up, so this follows the lowest. With no
    // children w becomes 0, which ends the loop.
    w = count ? children[0] : 0;
    if (children) calls_->free(children);
  }
  return out;
}

unsigned long XInput::window_at_pointer() {
  unsigned long w = calls_->root(display_);
  // Down through the frames to the innermost window the pointer is over.
  for (int depth = 0; depth < 16; ++depth) {
    unsigned long root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!calls_->query_pointer(display_, w, &root, &child, &rx, &ry, &wx, &wy, &mask) || !child)
      break;
    w = child;
  }
  return w;
}

bool XInput::window_manager_running() {
  // The 1 asks for the atom only if it already exists; 0 then means that no client has ever used
  // the name on this server.
  const unsigned long check = calls_->atom(display_, "_NET_SUPPORTING_WM_CHECK", 1);
  if (check == 0) return false;
  unsigned long type = 0, items = 0, after = 0;
  int format = 0;
  unsigned char* data = nullptr;
  calls_->get_property(display_, calls_->root(display_), check, 0, 1, 0, kAnyPropertyType, &type,
                       &format, &items, &after, &data);
  // A property that is not set returns no items, so the count has to be tested as well as the
  // pointer.
  const bool found = data && items == 1;
  if (data) calls_->free(data);
  return found;
}

bool set_keyboard_layout(const std::string& layout) {
  const char* tool = "/usr/bin/setxkbmap";
  if (::access(tool, X_OK) != 0) return false;
  const pid_t pid = ::fork();
  // The child must not return into the test program: either execl replaces it or _exit ends it
  // without running the parent's exit handlers, and 127 then counts as failure below.
  if (pid == 0) {
    ::execl(tool, tool, "-layout", layout.c_str(), "-option", "", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::optional<int> run_on_x(const std::string& wm, const std::string& screen,
                            const std::vector<std::string>& program,
                            const std::vector<std::string>& env, std::chrono::seconds limit) {
  std::vector<std::string> command = xvfb_command(screen);
  const std::string wm_path = wm.empty() ? std::string() : "/usr/bin/" + wm;
  if (command.empty() || (!wm.empty() && ::access(wm_path.c_str(), X_OK) != 0)) return std::nullopt;
  TempDir dir;
  // The window manager keeps its settings in its own home; the program's status is written
  // before the window manager is ended, and the session ends with the program. Openbox runs
  // the program once it is ready; another window manager is started beside it, and the program
  // waits until it has claimed the screen.
  fs::create_directories(dir / "home");
  // Fluxbox sets its wallpaper with a helper that, finding no tool for it, says so in a window
  // of its own, which takes the keyboard's focus: here the helper does nothing.
  fs::create_directories(dir / "bin");
  // The temporary stream is closed at the end of the statement, so the script is complete before
  // it is made executable.
  std::ofstream(dir / "bin" / "fbsetbg") << "#!/bin/sh\nexit 0\n";
  fs::permissions(dir / "bin" / "fbsetbg", fs::perms::owner_all);
  const fs::path script = dir / "session.sh";
  const bool openbox = wm == "openbox";
  {
    std::ofstream s(script);
    if (!wm.empty() && !openbox)
      s << "HOME='" << (dir / "home").string() << "' PATH='" << (dir / "bin").string()
        << "':\"$PATH\" " << wm_path << " 2>/dev/null & wm=$!\n";
    // The status has to be saved straight after the program, before another command replaces $?.
    s << "\"$@\"\necho $? > '" << (dir / "status").string() << "'\n";
    if (openbox) s << "exec " << wm_path << " --exit\n";
    if (!wm.empty() && !openbox) s << "kill $wm; wait $wm\n";
  }
  if (openbox) {
    // Openbox takes its startup command as one string, so every argument is quoted separately; the
    // other branch passes them on as separate words.
    std::string startup = "/bin/sh '" + script.string() + "'";
    for (const std::string& a : program) startup += " '" + a + "'";
    command.insert(command.end(), {wm_path, "--sm-disable", "--startup", startup});
  } else {
    command.insert(command.end(), {"/bin/sh", script.string()});
    command.insert(command.end(), program.begin(), program.end());
  }
  std::vector<std::string> all = window_manager_environment(dir.path());
  all.insert(all.end(), env.begin(), env.end());
  const int runner = spawn_process_group(command, all);
  if (runner <= 0) return -1;
  // A false result gives -1 whatever the status file may hold by then.
  if (!reap_or_kill(runner, limit)) return -1;
  return window_manager_run_status(dir.path());
}

}  // namespace testing_support
