#include "ui/x_keyboard.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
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
// Sees the server's key events before Qt makes them key events, and each key event Qt makes as
// it reaches its window, before any widget.
class RawKeys final : public QObject, public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = ev->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
    sent_.Sent(kind == XCB_KEY_PRESS, k->detail, k->time);
    return false;
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    const bool press = e->type() == QEvent::KeyPress;
    if ((press || e->type() == QEvent::KeyRelease) && e->spontaneous() && o->isWindowType()) {
      auto* k = static_cast<QKeyEvent*>(e);
      const uint32_t code = k->nativeScanCode();
      const auto time = static_cast<uint32_t>(k->timestamp());
      const bool repeat = code < 256 && sent_.TakeRepeat(press, static_cast<uint8_t>(code), time);
      // Widgets see the same event after its window, within its delivery; one delivered inside
      // another's is a later entry.
      seen_[next_++ % seen_.size()] = {k, e->type(), code, time, repeat};
    }
    return false;
  }
  void all_up() { sent_.AllUp(); }
  bool repeated(const QKeyEvent& e) const {
    for (size_t i = 1; i <= seen_.size(); ++i) {
      const Seen& s = seen_[(next_ - i) % seen_.size()];
      if (s.event == &e && s.type == e.type() && s.code == e.nativeScanCode() &&
          s.time == static_cast<uint32_t>(e.timestamp()))
        return s.repeat;
    }
    return false;
  }

 private:
  struct Seen {
    const QKeyEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    uint32_t code = 0, time = 0;
    bool repeat = false;
  };
  SentKeys sent_;
  std::array<Seen, 8> seen_{};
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
    qGuiApp->installEventFilter(raw);
    // Keys let go while another program has the keyboard are let go unseen.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, raw, [](QWindow* now) {
      if (!now) raw->all_up();
    });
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
  if (raw) return e.type() == QEvent::KeyPress && raw->repeated(e);
#endif
  return e.isAutoRepeat();
}

bool ScanCodesArePlaces() {
  const QString p = QGuiApplication::platformName();
  return p == "xcb" || p == "wayland";
}

void SentKeys::Sent(bool press, uint8_t code, uint32_t time) {
  const bool repeat = press && down_.test(code);
  down_.set(code, press);
  if (sent_.size() == kKept) sent_.pop_front();
  sent_.push_back({press, repeat, code, time});
}

void SentKeys::AllUp() {
  down_.reset();
}

bool SentKeys::TakeRepeat(bool press, uint8_t code, uint32_t time) {
  for (auto it = sent_.begin(); it != sent_.end(); ++it)
    if (it->press == press && it->code == code && it->time == time) {
      const bool repeat = it->repeat;
      sent_.erase(sent_.begin(), it + 1);
      return repeat;
    }
  return false;
}

}  // namespace x_keyboard
