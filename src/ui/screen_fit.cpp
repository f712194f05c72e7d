#include "ui/screen_fit.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// An X server without a window manager has no frames; the root window names the manager that
// runs (and a manager that quits takes the name with it).
bool x_window_manager_runs() {
  auto* x = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x ? x->connection() : nullptr;
  if (!c) return true;
  const char* name = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!atom) return true;
  const xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_ATOM_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* prop = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  if (!prop) return true;
  const bool named = xcb_get_property_value_length(prop) >= 4;
  std::free(prop);
  return named;
}

QSize measured_decoration(const QWidget& window) {
  QSize d = window.frameGeometry().size() - window.size();
  if (!d.isEmpty()) return d;
  const QWidget* other = window.parentWidget() ? window.parentWidget()->window() : nullptr;
  if (other && other->isVisible()) d = other->frameGeometry().size() - other->size();
  if (!d.isEmpty()) return d;
  if (!window_manager_frames()) return {0, 0};
  // Not framed yet (the frame comes when it is first mapped): assume a common title bar.
  return {8, 36};
}

// Before the window is mapped: the show event comes ahead of it.
class BaseSizeRule final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Show) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWindow()) return false;
    w->setBaseSize(0, 0);
    if (QWindow* h = w->windowHandle(); h && !h->baseSize().isValid()) h->setBaseSize({0, 0});
    return false;
  }
};

}  // namespace

void install_window_size_hints() {
  static BaseSizeRule* rule = nullptr;
  // Only X tells a window manager sizes; the others would warn at each window.
  if (rule || !qApp || QGuiApplication::platformName() != "xcb") return;
  rule = new BaseSizeRule(qApp);
  qApp->installEventFilter(rule);
}

bool window_manager_frames() {
  return QGuiApplication::platformName() != "xcb" || x_window_manager_runs();
}

QSize frame_decoration(const QWidget& window) {
  const QSize d = measured_decoration(window);
  // At a fractional scale the frame's margins are rounded to whole units, down as often as
  // up: one more keeps a window sized from them inside the screen's pixels.
  const qreal scale = window.devicePixelRatioF();
  return scale == std::floor(scale) ? d : d + QSize(1, 1);
}

QPoint client_inset(const QWidget& window) {
  const QPoint inset = window.geometry().topLeft() - window.frameGeometry().topLeft();
  if (inset.y() > 0) return inset;
  const QSize d = frame_decoration(window);
  return {d.width() / 2, d.height() - d.width() / 2};
}

std::optional<ServerFrame> server_frame(const QWidget& window) {
  if (!window.isVisible() || !window.testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  auto* x = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x ? x->connection() : nullptr;
  if (!c) return std::nullopt;
  const auto client = static_cast<xcb_window_t>(window.winId());
  // The frame is the window's ancestor that is a child of the root.
  xcb_window_t top = client;
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
    if (!tree) return std::nullopt;
    const xcb_window_t parent = tree->parent, root = tree->root;
    std::free(tree);
    if (parent == root || parent == XCB_NONE) break;
    top = parent;
  }
  // One reply holds where the frame is; the client's place in it does not change as it moves.
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
  xcb_get_geometry_reply_t* cg = xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr);
  xcb_translate_coordinates_reply_t* in =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, top, 0, 0), nullptr);
  const bool known = g && cg && in;
  QRect frame, inner;
  if (known) {
    frame = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    inner = QRect(top == client ? frame.topLeft()
                                : frame.topLeft() + QPoint(g->border_width + in->dst_x,
                                                           g->border_width + in->dst_y),
                  QSize(cg->width, cg->height));
  }
  std::free(g);
  std::free(cg);
  std::free(in);
  if (!known) return std::nullopt;
  const qreal scale = window.devicePixelRatioF();
  const auto logical = [scale](const QRect& r) {
    return QRect(qRound(r.x() / scale), qRound(r.y() / scale), qRound(r.width() / scale),
                 qRound(r.height() / scale));
  };
  // Where no window manager runs, a window stands as it will stay.
  return ServerFrame{logical(frame), logical(inner), top != client || !x_window_manager_runs()};
}

QRect frame_of(const QWidget& window) {
  const std::optional<ServerFrame> f = server_frame(window);
  return f ? f->frame : window.frameGeometry();
}

bool near(const QRect& a, const QRect& b, const QWidget& window) {
  const qreal scale = window.devicePixelRatioF();
  const int slack = scale == std::floor(scale) ? 0 : 1;
  return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack &&
         std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
}

QRect available_area(const QWidget& window) {
  const QWidget* main = window.parentWidget() ? window.parentWidget()->window() : &window;
  QScreen* s = main->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void fit_to_screen(QWidget& window, QSize wanted) {
  const QRect avail = available_area(window);
  const QSize decoration = frame_decoration(window);
  window.resize(wanted.boundedTo(avail.size() - decoration).expandedTo(window.minimumSize()));
}

void move_inside_screen(QWidget& window) {
  const QRect avail = available_area(window);
  const QSize frame = window.size() + frame_decoration(window);
  QPoint at = window.frameGeometry().topLeft();
  at.setX(
      std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - frame.width())));
  at.setY(
      std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - frame.height())));
  window.move(at);
}

namespace {

QPoint centred(const QWidget& window, QSize client) {
  const QRect avail = available_area(window);
  const QSize frame = client + frame_decoration(window);
  return {avail.x() + std::max(0, (avail.width() - frame.width()) / 2),
          avail.y() + std::max(0, (avail.height() - frame.height()) / 2)};
}

}  // namespace

void centre_on_screen(QWidget& window, std::optional<QSize> client) {
  if (!client) {
    window.move(centred(window, window.size()));
    return;
  }
  // Size and place in one ask: a move asked after a resize carries the size the window has until
  // the window manager answers, and a busy one takes that last.
  const QSize size = client->expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
  window.setGeometry(QRect(centred(window, size) + client_inset(window), size));
}

void fit_scrolling_panel(QWidget& window, QWidget& panel, QSize layout) {
  const QSize room = available_area(window).size() - frame_decoration(window);
  const bool fits = window.width() <= room.width() && window.height() <= room.height();
  panel.setMinimumSize(fits ? QSize(0, 0) : layout);
  QScrollArea* area = nullptr;
  for (QWidget* p = panel.parentWidget(); p && !area; p = p->parentWidget())
    area = qobject_cast<QScrollArea*>(p);
  if (area) {
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    // A layout read places the panel where its file says; the area shows it from its corner.
    panel.move(0, 0);
  }
  if (fits) return;
  centre_on_screen(window, window.size().boundedTo(room));
}

namespace {

// How long after a size is asked a window manager's late answer to an earlier ask may still
// come, and how often the size is asked again.
constexpr int kLateAnswerMs = 10000;
constexpr int kReasks = 4;
constexpr const char* kKeeperName = "tavo_size_keeper";

class SizeKeeper final : public QObject {
 public:
  SizeKeeper(QWidget& window, QRect undone, QSize asked, std::function<void()> again)
      : QObject(&window),
        window_(window),
        undone_(undone),
        asked_(asked),
        again_(std::move(again)) {
    setObjectName(kKeeperName);
    window.installEventFilter(this);
    QTimer::singleShot(kLateAnswerMs, this, [this] { deleteLater(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if ((e->type() == QEvent::Resize || e->type() == QEvent::Move) && e->spontaneous() &&
        undone() && reasks_ < kReasks) {
      ++reasks_;
      QTimer::singleShot(0, this, [this] {
        if (!undone()) return;
        if (again_)
          again_();
        else
          window_.resize(asked_);
      });
    }
    return false;
  }

 private:
  bool undone() const {
    return (window_.size() == undone_.size() && asked_ != undone_.size()) ||
           (again_ && window_.pos() == undone_.topLeft());
  }
  QWidget& window_;
  QRect undone_;
  QSize asked_;
  std::function<void()> again_;
  int reasks_ = 0;
};

}  // namespace

void forget_asked_size(QWidget& window) {
  delete window.findChild<QObject*>(kKeeperName, Qt::FindDirectChildrenOnly);
}

void keep_asked_size(QWidget& window, QRect undone, QSize asked, std::function<void()> again) {
  forget_asked_size(window);
  if (undone.size() != asked || again) new SizeKeeper(window, undone, asked, std::move(again));
}
