#include "ui/x_keyboard.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
// The C header names a field `explicit`.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit
#endif

namespace x_keyboard {
namespace {

bool installed = false;
bool presses_only = false;

#if QT_CONFIG(xcb)
// Sees the server's key events before Qt makes them key events, in the order they came.
class RawKeys final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = ev->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
    if (kind == XCB_KEY_RELEASE) {
      down_.reset(k->detail);
    } else if (down_.test(k->detail)) {
      repeats_[next_++ % repeats_.size()] = {k->detail, k->time};
    } else {
      down_.set(k->detail);
    }
    return false;
  }
  // Qt hands its key events on after it has read what the server sent: a busy program may be
  // many raw events behind.
  bool repeated(uint32_t code, uint32_t time) const {
    for (const Press& p : repeats_)
      if (p.code == code && p.time == time && code != 0) return true;
    return false;
  }

 private:
  struct Press {
    uint32_t code = 0, time = 0;
  };
  std::bitset<256> down_;
  std::array<Press, 1024> repeats_{};
  size_t next_ = 0;
};

RawKeys* raw = nullptr;

bool ask_presses_only(xcb_connection_t* c) {
  constexpr uint32_t kDetectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
      c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, kDetectable, kDetectable, 0, 0, 0),
      nullptr);
  const bool on = reply && (reply->supported & kDetectable) && (reply->value & kDetectable);
  std::free(reply);
  return on;
}
#endif

}  // namespace

bool Install() {
  if (installed) return presses_only;
  installed = true;
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  presses_only = ask_presses_only(x11->connection());
  if (presses_only) {
    raw = new RawKeys;
    qGuiApp->installNativeEventFilter(raw);
  }
#endif
  return presses_only;
}

bool RepeatsPressesOnly() {
  return presses_only;
}

bool IsRepeat(const QKeyEvent& e) {
#if QT_CONFIG(xcb)
  // The server sends no release between repeats, so every release is real. Qt's own marking
  // takes a release followed soon by a press of the same key for a repeat pair, which on a busy
  // machine drops a real release and then the next real press.
  if (raw)
    return e.type() == QEvent::KeyPress &&
           raw->repeated(e.nativeScanCode(), static_cast<uint32_t>(e.timestamp()));
#endif
  return e.isAutoRepeat();
}

bool ScanCodesArePlaces() {
  const QString p = QGuiApplication::platformName();
  return p == "xcb" || p == "wayland";
}

}  // namespace x_keyboard
