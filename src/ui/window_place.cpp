#include "ui/window_place.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/qt/path_text.h"
#include "ui/screen_fit.h"

namespace {

// Openbox, for one, leaves neighbouring frames sharing a column of border pixels.
constexpr int kSharedBorder = 2;

// Framed by the window manager, or standing as it will stay where no window manager runs: as
// the X server has it where it can say (`seen`), else by the toolkit's record.
bool framed(const QWidget& w, const std::optional<ServerFrame>& seen = std::nullopt) {
  if (seen) return seen->framed;
  return w.frameGeometry().size() != w.size() || !window_manager_frames();
}

int64_t overlap(const QRect& a, const QRect& b) {
  const QRect c = a & b;
  if (c.width() <= kSharedBorder || c.height() <= kSharedBorder) return 0;
  return int64_t{c.width()} * c.height();
}

int gap(int from, int length, int other_from, int other_length) {
  return std::max({0, other_from - (from + length), from - (other_from + other_length)});
}

// The room left between a frame and the main window, and how far its top is from the main
// window's: small for a window that opens beside the game.
int64_t distance(const QRect& r, const QRect& main) {
  if (main.isEmpty()) return 0;
  return gap(r.left(), r.width(), main.left(), main.width()) +
         gap(r.top(), r.height(), main.top(), main.height()) + std::abs(r.top() - main.top());
}

// The window whose game it is: the top of its parents.
QWidget* main_window_of(const QWidget& w) {
  QWidget* top = w.parentWidget() ? w.parentWidget()->window() : nullptr;
  while (top && top->parentWidget()) top = top->parentWidget()->window();
  return top;
}

bool counts_as_ours(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop &&
         type != Qt::SplashScreen;
}

// Another window's frame as its native window records it. The widget's own record can lag
// behind a window shown again (seen as a 1x1 frame at the old place).
QRect seen_frame(const QWidget& w) {
  const QWindow* native = w.windowHandle();
  return native && w.testAttribute(Qt::WA_WState_Created) ? native->frameGeometry()
                                                          : w.frameGeometry();
}

bool stays_on_top(const QWidget& w) {
  return (w.windowFlags() & Qt::WindowStaysOnTopHint) != 0;
}

// The main window's title and menu bar, for its frame where it is (by default where the toolkit
// records it).
QRect bar_of(const QWidget& main, std::optional<QRect> where = std::nullopt) {
  const QRect frame = where.value_or(main.frameGeometry());
  const int title = client_inset(main).y();
  int menu = 0;
  if (auto* m = qobject_cast<const QMainWindow*>(&main); m && m->menuWidget())
    menu = m->menuWidget()->mapTo(&main, QPoint(0, m->menuWidget()->height())).y();
  return QRect(frame.left(), frame.top(), frame.width(), title + menu);
}

PlaceScene scene_for(const QWidget& window, QWidget* main, const QRect& keep) {
  PlaceScene s;
  s.screen = available_area(main ? *main : window);
  s.keep = keep;
  if (main && main->isVisible()) {
    s.main = main->frameGeometry();
    s.bar = bar_of(*main);
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window && w != main && counts_as_ours(w)) s.others.push_back(seen_frame(*w));
  return s;
}

// Where the window goes, and whether it must stay on top to be seen there.
struct Spot {
  QPoint at;
  bool above = false;
  QRect main;  // where the main window was taken to stand, or to go
};

QRect game_of(const PlaceScene& scene) {
  return scene.main.isEmpty() ? QRect() : scene.main.adjusted(0, scene.bar.height(), 0, 0);
}

// What a frame there costs: the menu bar above all, then the part worked on, then the game,
// then our other windows.
int64_t cover(const QRect& r, const PlaceScene& scene) {
  int64_t cost = overlap(r, scene.bar) * 1000000 + overlap(r, scene.keep) * 1000 +
                 overlap(r, game_of(scene)) * 4;
  for (const QRect& o : scene.others) {
    cost += overlap(r, o);
    // Opened exactly on top of another, or wholly over it, it looks like part of that one.
    if (r.topLeft() == o.topLeft() || o.contains(r)) cost += int64_t{r.width()} * r.height();
  }
  return cost;
}

PlaceScene shifted(const PlaceScene& scene, QPoint by) {
  PlaceScene moved = scene;
  for (QRect* r : {&moved.main, &moved.bar, &moved.keep})
    if (!r->isEmpty()) r->translate(by);
  return moved;
}

// How far the main window goes sideways for a frame this size: to where the frame fits beside
// it, else to where the frame covers least of it, as little as that takes and never onto our
// other windows; none where it is best where it is.
std::optional<int> main_shift(const QSize& frame, const PlaceScene& scene) {
  const QRect& screen = scene.screen;
  const QRect& main = scene.main;
  const int lefts[] = {
      // The window to the right of the game, then to its left, then the game at either edge.
      std::min(main.left(), screen.right() + 1 - frame.width() - main.width()),
      std::max(main.left(), screen.left() + frame.width()),
      screen.left(),
      screen.right() + 1 - main.width(),
  };
  int best = 0;
  int64_t least = cover(QRect(place_frame(frame, scene), frame), scene);
  for (int left : lefts) {
    const int dx = left - main.left();
    const QRect moved = main.translated(dx, 0);
    if (dx == 0 || !screen.contains(moved)) continue;
    if (std::any_of(scene.others.begin(), scene.others.end(),
                    [&](const QRect& o) { return frames_overlap(moved, o); }))
      continue;
    const PlaceScene aside = shifted(scene, {dx, 0});
    const int64_t cost = cover(QRect(place_frame(frame, aside), frame), aside);
    if (cost < least || (cost == least && best != 0 && std::abs(dx) < std::abs(best))) {
      least = cost;
      best = dx;
    }
  }
  return best == 0 ? std::nullopt : std::optional<int>(best);
}

constexpr const char* kAsideName = "tavo_main_aside";
// Counts placements: the main window moved by a later one stands where that one chose.
int placements = 0;

// How long after it is asked a window manager's answer to a move may be a late one to an
// earlier move (or its own choice of place), to be asked again; later, the user moved it.
constexpr int kAnswerMs = 10000;
constexpr int kReasks = 8;

// How long a window manager may take over an answer before a look at the window, with no report
// since, asks again; twice as long after each time it was asked again.
constexpr int kQuietMs = 100;
constexpr int kFineTune = 2;

// Asks for a window to go somewhere and sees that it gets there: a window manager that answers
// with another place (late, to an earlier request, or a place of its own) before the window
// has been seen where it was asked to be is asked again. Where the window is comes from the X
// server where it can say: the toolkit's record holds a place as soon as it is asked, and takes
// every report on the way, an answer to an earlier request among them.
class Mover {
 public:
  explicit Mover(QWidget& w) : w_(w) {}
  void ask(QPoint to) {
    asked_ = to;
    seen_ = false;
    reasks_ = 0;
    since_.start();
    last_.start();
    w_.move(to);
  }
  // On a move the window manager reports (`reported`), or a look at where the window is: true
  // when it is asked again.
  bool answered(bool reported) {
    if (!asked_) return false;
    const std::optional<ServerFrame> now = server_frame(w_);
    const QRect frame = now ? now->frame : w_.frameGeometry();
    if (at_asked(frame)) {
      // Before it is framed its place is its client's, which the frame then moves; without the
      // server's word only a report proves anything.
      seen_ = seen_ || ((now || reported) && framed(w_, now));
      return false;
    }
    // A frame a pixel or two off is where the window manager's own sums put it (an answer to a
    // move asked again, say, even after the window was seen in place), and would again: the
    // client is asked to go by as much further. A frame further off once it was seen there was
    // moved by the user.
    const QPoint off = *asked_ - frame.topLeft();
    const bool fine =
        now && now->framed && std::abs(off.x()) <= kFineTune && std::abs(off.y()) <= kFineTune;
    if ((seen_ && !fine) || reasks_ >= kReasks || since_.elapsed() > kAnswerMs) return false;
    // Framed, it has had its answer to the first ask; after that each answer gets longer.
    const qint64 quiet = reasks_ == 0 && now && now->framed ? 0 : qint64{kQuietMs} << reasks_;
    if (!reported && last_.elapsed() < quiet) return false;
    ++reasks_;
    last_.start();
    if (fine)
      w_.setGeometry(QRect(now->client.topLeft() + off, w_.size()));
    else
      w_.move(*asked_);
    return true;
  }
  // Asked and not yet seen there, while an answer may still come.
  bool on_the_way() const {
    return asked_ && !seen_ && reasks_ < kReasks && since_.elapsed() <= kAnswerMs &&
           !at_asked(frame_of(w_));
  }
  bool seen() const { return seen_; }

 private:
  bool at_asked(const QRect& frame) const { return near(frame, QRect(*asked_, frame.size()), w_); }

  QWidget& w_;
  std::optional<QPoint> asked_;
  bool seen_ = false;
  int reasks_ = 0;
  QElapsedTimer since_;
  QElapsedTimer last_;  // since the last ask
};

// Where the main window stood before our windows moved it aside, and the windows it stands
// aside for: once the last of them has closed it goes back there, unless it has been moved
// since by someone else. Still wider than it was there (the game manager shows), it goes as
// near as the screen allows, and the rest of the way once it has its old width again.
class MainAside : public QObject {
 public:
  static MainAside* of(const QWidget& main) {
    return main.findChild<MainAside*>(kAsideName, Qt::FindDirectChildrenOnly);
  }
  static MainAside& make(QWidget& main) {
    if (MainAside* a = of(main)) {
      a->returning_ = false;
      a->homing_ = false;
      return *a;
    }
    return *new MainAside(main);
  }
  void move_for(QWidget* window, QPoint to) {
    if (window && std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
      windows_.emplace_back(window);
      window->installEventFilter(this);
    }
    ask(to);
  }
  bool on_the_way() const { return mover_.on_the_way(); }
  bool look() { return mover_.answered(false); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (watched == &main_) {
      if (t == QEvent::Move && event->spontaneous())
        QTimer::singleShot(0, this, [this] {
          mover_.answered(true);
          if (homing_ && mover_.seen()) finish();
        });
      if (t == QEvent::Resize && returning_) QTimer::singleShot(0, this, [this] { go_home(); });
    } else if (t == QEvent::Hide && !event->spontaneous()) {
      // At once, so that a window placed next sees the main window where it goes.
      watched->removeEventFilter(this);
      released(static_cast<QWidget*>(watched));
    }
    return false;
  }

 private:
  explicit MainAside(QWidget& main) : QObject(&main), main_(main), home_(main.pos()), mover_(main) {
    setObjectName(kAsideName);
    main.installEventFilter(this);
  }
  void ask(QPoint to) {
    asked_.push_back(to);
    mover_.ask(to);
  }
  // Where we have put it: a window that put it back to one of those (the game manager's
  // restore) did not move it away from us.
  bool ours() const {
    const QRect seen = frame_of(main_);
    return std::any_of(asked_.begin(), asked_.end(), [&](QPoint p) {
      return p == main_.pos() || near(QRect(p, seen.size()), seen, main_);
    });
  }
  void released(QWidget* w) {
    std::erase_if(windows_, [w](const QPointer<QWidget>& p) { return !p || p == w; });
    if (!windows_.empty() || returning_) return;
    if (!ours()) {
      finish();
      return;
    }
    returning_ = true;
    go_home();
  }
  void go_home() {
    if (!returning_) return;
    if (!ours() && !mover_.on_the_way()) {
      finish();  // moved by the user meanwhile
      return;
    }
    const QRect screen = available_area(main_);
    const QSize frame = main_.size() + frame_decoration(main_);
    QPoint to = home_;
    to.setX(std::clamp(to.x(), screen.left(),
                       std::max(screen.left(), screen.right() + 1 - frame.width())));
    to.setY(std::clamp(to.y(), screen.top(),
                       std::max(screen.top(), screen.bottom() + 1 - frame.height())));
    const bool asked = to != main_.pos() || to != frame_of(main_).topLeft();
    if (asked) ask(to);
    if (to == home_) asked ? wait_home() : finish();
  }
  // Kept until the window manager has put it home: a late answer to a move aside would
  // otherwise leave it aside.
  void wait_home() {
    returning_ = false;
    homing_ = true;
    QTimer::singleShot(kAnswerMs, this, [this] {
      if (homing_) finish();
    });
  }
  void finish() {
    returning_ = false;
    homing_ = false;
    setObjectName({});
    deleteLater();
  }

  QWidget& main_;
  QPoint home_;
  Mover mover_;
  std::vector<QPoint> asked_;
  std::vector<QPointer<QWidget>> windows_;
  bool returning_ = false;
  bool homing_ = false;
};

// The main window's title and menu bar, and below it the strip `clear` that stays reachable
// with it where one is given.
QRect bar_with(const QWidget& main, const QWidget* clear,
               std::optional<QRect> where = std::nullopt) {
  QRect bar = bar_of(main, where);
  if (clear && clear->isVisible()) {
    const QPoint by = where ? where->topLeft() - main.frameGeometry().topLeft() : QPoint();
    const QRect c(clear->mapToGlobal(QPoint(0, 0)) + by, clear->size());
    bar.setBottom(std::max(bar.bottom(), c.bottom()));
  }
  return bar;
}

Spot spot_for(QWidget& window, const QRect& keep, bool may_move_main, const QWidget* clear) {
  ++placements;
  window.ensurePolished();
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  QWidget* main = main_window_of(window);
  const QSize decoration = frame_decoration(window);
  PlaceScene scene = scene_for(window, main, keep);
  if (!scene.bar.isEmpty()) scene.bar = bar_with(*main, clear);
  QSize frame = window.size() + decoration;
  // Too tall for anywhere but over the menu bar: as short as the room below it, where the
  // window can be that short.
  const auto fit_below_bar = [&] {
    if (!frames_overlap(QRect(place_frame(frame, scene), frame), scene.bar)) return;
    const int room = scene.screen.bottom() - scene.bar.bottom() - decoration.height();
    const int least = std::max(window.minimumHeight(), window.minimumSizeHint().height());
    if (room >= least && room < window.height()) {
      window.resize(window.width(), room);
      frame = window.size() + decoration;
    }
  };
  std::optional<QPoint> main_to;
  // Over the game: the main window moves aside, as little as that takes, to where the window
  // fits beside it or else covers least of it.
  if (may_move_main && main && !scene.main.isEmpty()) {
    fit_below_bar();
    if (frames_overlap(QRect(place_frame(frame, scene), frame), game_of(scene)))
      if (const std::optional<int> dx = main_shift(frame, scene)) {
        main_to = main->pos() + QPoint(*dx, 0);
        scene = shifted(scene, {*dx, 0});
      }
  }
  fit_below_bar();
  Spot s;
  s.at = place_frame(frame, scene);
  // Still over it: the main window goes up by what the room below its menu bar lacks, where the
  // screen has that much above it.
  if (main && frames_overlap(QRect(s.at, frame), scene.bar)) {
    const int lack = scene.bar.bottom() + 1 + frame.height() - (scene.screen.bottom() + 1);
    if (lack > 0 && scene.main.top() - lack >= scene.screen.top()) {
      const PlaceScene raised = shifted(scene, {0, -lack});
      const QPoint at = place_frame(frame, raised);
      if (!frames_overlap(QRect(at, frame), raised.bar)) {
        main_to = main_to.value_or(main->pos()) - QPoint(0, lack);
        s.at = at;
      }
    }
  }
  s.main = scene.main;
  if (main_to) MainAside::make(*main).move_for(&window, *main_to);
  // Raising does not lift a window over one of a higher layer.
  const QRect placed(s.at, frame);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &window && counts_as_ours(w) && stays_on_top(*w) &&
        frames_overlap(placed, seen_frame(*w)))
      s.above = true;
  return s;
}

void put(QWidget& window, const Spot& s) {
  // Whether the window stays on top of its own accord, remembered before it is first changed.
  const char* own = "tavo_own_on_top";
  if (!window.property(own).isValid()) window.setProperty(own, stays_on_top(window));
  const bool above = window.property(own).toBool() || s.above;
  if (stays_on_top(window) != above) window.setWindowFlag(Qt::WindowStaysOnTopHint, above);
  window.move(s.at);
}

// How long after a window is framed the window manager may still be carrying out the moves
// asked of it; on a busy machine the framing itself may come late, within the second limit.
constexpr int kSettleMs = 3000;
constexpr int kFramedWithinMs = 30000;
constexpr const char* kWatchName = "tavo_place_watch";
constexpr int kFramingPollMs = 40;

constexpr const char* kAgainName = "tavo_placed_again";
// How often one opening is placed again for a main window come to rest elsewhere: enough for a
// late answer and a move after it, never a tug of war.
constexpr int kAgains = 3;

// Watches a tool window just placed while the window manager settles it and the main window:
// it is asked again to where it was put until it is seen there, and one that ends up over the
// main window's title or menu bar once both have arrived (a move answered late, or taken as the
// client's place rather than the frame's) is placed again from where the frames then are. Where
// the main window comes to rest elsewhere than the placement took it to stand (a report on the
// way read as its place), the window is placed again by its own rule, `again`, a few times over.
class PlaceWatch : public QObject {
 public:
  PlaceWatch(QWidget& window, QWidget* main, const QRect& keep, const QWidget* clear,
             const QRect& main_taken, std::function<void()> again, int agains)
      : QObject(&window),
        window_(window),
        main_(main),
        clear_(clear),
        mover_(window),
        main_taken_(main_taken),
        again_(std::move(again)),
        agains_(agains),
        placement_(placements) {
    setObjectName(kWatchName);
    if (main_) keep_ = keep.isEmpty() ? QRect() : keep.translated(-main_->pos());
    mover_.ask(window.pos());
    planned_ = window.size() + frame_decoration(window);
    settling_.start();
    window.installEventFilter(this);
    if (main_) main_->installEventFilter(this);
    // Also where no event comes: the framing, which moves the frame of a window whose place
    // was taken as its client's without moving the client, and the last word of a window
    // manager that answered first. Often until it is framed, since a user sees it from then.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
      if (!settling()) poll->stop();
      check();
      if (framed_) poll->setInterval(kSettleMs / 30);
    });
    poll->start(kFramingPollMs);
  }
  ~PlaceWatch() override {
    if (main_) main_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (watched == &window_ && t == QEvent::Hide && !event->spontaneous()) {
      deleteLater();
    } else if ((t == QEvent::Move || t == QEvent::Resize) && settling()) {
      if (watched == &window_ && t == QEvent::Move && event->spontaneous()) answered_ = true;
      if (!queued_) {
        queued_ = true;
        QTimer::singleShot(0, this, [this] { check(); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool settling() const { return settling_.elapsed() < (framed_ ? kSettleMs : kFramedWithinMs); }

  void check() {
    queued_ = false;
    const bool reported = std::exchange(answered_, false);
    if (!main_ || !window_.isVisible() || !main_->isVisible()) return;
    // Until it is on the screen and framed its frame is not yet known (and asking for it then
    // may leave the toolkit with no frame at all); the framing moves it again.
    if (!window_.windowHandle() || !window_.windowHandle()->isExposed()) return;
    const std::optional<ServerFrame> own = server_frame(window_), main = server_frame(*main_);
    if (!framed(window_, own) || !framed(*main_, main)) return;
    const QRect frame = own ? own->frame : window_.frameGeometry();
    if (!framed_) {
      framed_ = true;
      settling_.start();
    }
    // Decided from where both end up, never from a place either is only passing through.
    if (mover_.answered(reported) || mover_.on_the_way()) return;
    if (MainAside* a = MainAside::of(*main_); a && (a->look() || a->on_the_way())) return;
    // Either window still on its way to a size or place the toolkit asked (a size step, a
    // layout's size): until the server has it where the toolkit says, they are not at rest.
    if ((main && !near(main->frame, main_->frameGeometry(), *main_)) ||
        (own && !near(own->frame, window_.frameGeometry(), window_)))
      return;
    const QRect main_frame = main ? main->frame : main_->frameGeometry();
    if (again_ && agains_ > 0 && placement_ == placements && !main_taken_.isEmpty() &&
        !near(main_frame, main_taken_, *main_)) {
      // Where the rule leaves the main window be, this watch goes on from where it now stands.
      main_taken_ = main_frame;
      --agains_;
      QTimer::singleShot(
          0, &window_,
          [w = QPointer<QWidget>(&window_), self = QPointer(this), again = again_, left = agains_] {
            if (!w || !w->isVisible()) return;
            w->setProperty(kAgainName, left);
            again();
            w->setProperty(kAgainName, {});
            if (self) self->placement_ = placements;
          });
      return;
    }
    const QRect bar = bar_with(*main_, clear_, main_frame);
    // Placed for the frame it was thought to get: placed again for the one it got (with the
    // same allowance for rounding at a fractional scale).
    const QSize framed = window_.size() + frame_decoration(window_);
    const bool reframed = std::exchange(planned_, framed) != framed;
    if (!reframed && !frames_overlap(frame, bar)) return;
    const QRect keep = keep_.isEmpty() ? QRect() : keep_.translated(main_->pos());
    PlaceScene scene = scene_for(window_, main_, keep);
    scene.main = main_frame;
    scene.bar = bar;
    const QPoint to = place_frame(framed, scene);
    // Where it stands is the best there is: asking it again would only keep the watch going.
    if (to == frame.topLeft()) return;
    mover_.ask(to);
    settling_.start();
  }

  QWidget& window_;
  QPointer<QWidget> main_;
  QPointer<const QWidget> clear_;
  Mover mover_;
  QRect keep_;  // the part of the layout the window works on, from the main window's corner
  QSize planned_;
  QElapsedTimer settling_;
  bool queued_ = false;
  bool framed_ = false;
  bool answered_ = false;
  QRect main_taken_;
  std::function<void()> again_;
  int agains_;
  int placement_;
};

void watch(QWidget& window, const QRect& keep, const QWidget* clear, const QRect& main_taken,
           std::function<void()> again) {
  delete window.findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly);
  // Placed again: what is left of the opening's count goes on.
  const QVariant left = window.property(kAgainName);
  new PlaceWatch(window, main_window_of(window), keep, clear, main_taken, std::move(again),
                 left.isValid() ? left.toInt() : kAgains);
}

// Placed by the rule once more, where it stands now: its layer is left as it is, since changing
// it would hide and show the window.
void place_again(QWidget& window, const QRect& keep, const QWidget* clear);
std::function<void()> again_for(QWidget& window, const QRect& keep, const QWidget* clear) {
  return [&window, keep, c = QPointer<const QWidget>(clear)] { place_again(window, keep, c); };
}

}  // namespace

void move_main_window(QWidget& main, QPoint to, QWidget& for_window) {
  ++placements;
  MainAside::make(main).move_for(&for_window, to);
}

bool frames_overlap(const QRect& a, const QRect& b) {
  return overlap(a, b) > 0;
}

QPoint place_frame(const QSize& frame, const PlaceScene& scene) {
  const QRect& screen = scene.screen;
  const QRect& main = scene.main;
  const int fw = frame.width(), fh = frame.height();
  std::vector<int> xs, ys;
  auto add_around = [&](const QRect& r) {
    if (r.isEmpty()) return;
    xs.insert(xs.end(), {r.right() + 1, r.left() - fw, r.left(), r.right() + 1 - fw});
    ys.insert(ys.end(), {r.top(), r.bottom() + 1, r.top() - fh, r.bottom() + 1 - fh});
  };
  // The game's right side first: the first of equally good places wins.
  add_around(main);
  if (!scene.bar.isEmpty()) ys.push_back(scene.bar.bottom() + 1);
  if (!main.isEmpty()) xs.push_back(main.center().x() - fw / 2);
  add_around(scene.keep);
  for (const QRect& o : scene.others) add_around(o);
  xs.insert(xs.end(), {screen.left(), screen.right() + 1 - fw});
  ys.insert(ys.end(), {screen.top(), screen.bottom() + 1 - fh});
  for (int& x : xs)
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - fw));
  for (int& y : ys)
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - fh));

  QPoint best = screen.topLeft();
  int64_t least = std::numeric_limits<int64_t>::max();
  for (int y : ys)
    for (int x : xs) {
      const QRect r(QPoint(x, y), frame);
      const int64_t cost = cover(r, scene) + distance(r, main);
      if (cost < least) {
        least = cost;
        best = r.topLeft();
      }
    }
  return best;
}

namespace {

void place_again(QWidget& window, const QRect& keep, const QWidget* clear) {
  const Spot s = spot_for(window, keep, true, clear);
  window.move(s.at);
  watch(window, keep, clear, s.main, again_for(window, keep, clear));
}

}  // namespace

void place_tool_window(QWidget& window, const QRect& keep, const QWidget* clear) {
  const Spot s = spot_for(window, keep, true, clear);
  put(window, s);
  watch(window, keep, clear, s.main, again_for(window, keep, clear));
}

void open_tool_window(QWidget& window, const QRect& keep) {
  if (!window.isVisible()) place_tool_window(window, keep);
  window.show();
  window.raise();
  window.activateWindow();
}

void watch_placement(QWidget& window, const QRect& main_taken, std::function<void()> again) {
  watch(window, {}, nullptr, main_taken, std::move(again));
}

int run_dialog(QDialog& dialog) {
  put(dialog, spot_for(dialog, {}, false, nullptr));
  return dialog.exec();
}

void open_box(QDialog& box, const QRect& keep) {
  put(box, spot_for(box, keep, false, nullptr));
  box.open();
}

namespace {

namespace fs = std::filesystem;

// Qt cannot open a folder whose name it cannot read: the dialog opens it through a link, of a
// name Qt can read, in a folder of its own, and what is chosen there is named by the folder's
// own bytes.
class FolderAlias {
 public:
  explicit FolderAlias(const fs::path& folder) : folder_(folder) {
    text_ = path_text(folder);
    if (folder.empty() || text_keeps(folder)) return;
    temp_ = std::make_unique<QTemporaryDir>();
    if (!temp_->isValid()) return;
    const QString link_text = temp_->path() + u'/' + path_text(folder.filename());
    std::error_code ec;
    fs::create_directory_symlink(folder, file_path(link_text), ec);
    if (ec) return;
    text_ = link_text;
    link_ = file_path(link_text);
  }
  ~FolderAlias() {
    // The link alone, before its folder goes.
    std::error_code ec;
    if (!link_.empty()) fs::remove(link_, ec);
  }
  FolderAlias(const FolderAlias&) = delete;
  FolderAlias& operator=(const FolderAlias&) = delete;
  const QString& text() const { return text_; }
  // The bytes of a name the dialog gives.
  fs::path chosen(const QString& name) const {
    if (!link_.empty()) {
      if (name == text_) return folder_;
      if (name.startsWith(text_ + u'/')) return file_path(folder_, name.mid(text_.size() + 1));
    }
    return file_path(name);
  }

 private:
  fs::path folder_;
  std::unique_ptr<QTemporaryDir> temp_;
  QString text_;
  fs::path link_;
};

bool entry_exists(const fs::path& p) {
  std::error_code ec;
  // A link that leads nowhere is replaced as well.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

class FileDialog final : public QFileDialog {
 public:
  FileDialog(QWidget* parent, const QString& caption, const FolderAlias& folder,
             const QString& filter, bool save, const QString& suffix)
      : QFileDialog(parent, caption, folder.text(), filter),
        folder_(folder),
        save_(save),
        suffix_(suffix) {
    setOption(QFileDialog::DontUseNativeDialog);
    // The question is asked here, of the name that is written.
    if (save) setOption(QFileDialog::DontConfirmOverwrite);
  }
  std::vector<fs::path> chosen;

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || fileMode() == QFileDialog::Directory) return QFileDialog::accept();
    std::vector<fs::path> paths;
    for (const QString& f : files) paths.push_back(folder_.chosen(f));
    std::error_code ec;
    if (!save_) {
      // Qt looks for the files by their text: one whose name it cannot read it would not find.
      bool found = true, unread = false;
      for (std::size_t i = 0; i < paths.size(); ++i) {
        found = found && fs::is_regular_file(paths[i], ec);
        unread = unread || !QFileInfo::exists(files[static_cast<qsizetype>(i)]);
      }
      chosen = paths;
      if (found && unread) return QDialog::accept();
      return QFileDialog::accept();
    }
    // A folder's name goes into that folder, as Qt does.
    if (QFileInfo(files.front()).isDir()) return QFileDialog::accept();
    if (fs::is_directory(paths.front(), ec)) return;
    const fs::path target = with_suffix(paths.front(), suffix_);
    if (entry_exists(target)) {
      QMessageBox box(QMessageBox::Warning, windowTitle(),
                      QString("%1 already exists.\nDo you want to replace it?")
                          .arg(path_text(target.filename())),
                      QMessageBox::Yes | QMessageBox::No, this);
      box.setDefaultButton(QMessageBox::No);
      if (run_dialog(box) != QMessageBox::Yes) return;
    }
    chosen = {target};
    QFileDialog::accept();
  }

 private:
  const FolderAlias& folder_;
  bool save_;
  QString suffix_;
};

std::vector<fs::path> ask(QWidget* parent, const QString& caption, const fs::path& folder,
                          const QString& filter, QFileDialog::FileMode mode, bool save,
                          const QString& suffix = {}, const fs::path& name = {}) {
  const FolderAlias start(existing_folder(folder));
  FileDialog d(parent, caption, start, filter, save, suffix);
  d.setFileMode(mode);
  if (mode == QFileDialog::Directory) d.setOption(QFileDialog::ShowDirsOnly);
  if (save) d.setAcceptMode(QFileDialog::AcceptSave);
  // A save dialog adds its suffix itself, to what was typed and to the name asked about alike.
  if (!save && !suffix.isEmpty()) d.setDefaultSuffix(suffix);
  if (!name.empty()) d.selectFile(path_text(name.filename()));
  if (run_dialog(d) != QDialog::Accepted) return {};
  if (!d.chosen.empty()) return d.chosen;
  std::vector<fs::path> out;
  for (const QString& f : d.selectedFiles()) out.push_back(start.chosen(f));
  return out;
}

fs::path first(const std::vector<fs::path>& l) {
  return l.empty() ? fs::path() : l.front();
}

}  // namespace

fs::path with_suffix(const fs::path& path, const QString& suffix) {
  if (suffix.isEmpty() || path.empty()) return path;
  const QString name = path_text(path.filename());
  if (name.endsWith(u'.' + suffix, Qt::CaseInsensitive)) return path;
  fs::path out = path;
  out += file_path(u'.' + suffix);
  return out;
}

fs::path existing_folder(const fs::path& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  fs::path at = fs::absolute(folder, ec);
  if (ec) at = folder;
  at = at.lexically_normal();
  while (!fs::is_directory(at, ec)) {
    if (!at.has_relative_path()) return at;
    at = at.parent_path();
  }
  return at;
}

fs::path ask_open_file(QWidget* parent, const QString& caption, const fs::path& folder,
                       const QString& filter) {
  return first(ask(parent, caption, folder, filter, QFileDialog::ExistingFile, false));
}

std::vector<fs::path> ask_open_files(QWidget* parent, const QString& caption,
                                     const fs::path& folder, const QString& filter,
                                     const QString& suffix) {
  return ask(parent, caption, folder, filter, QFileDialog::ExistingFiles, false, suffix);
}

fs::path ask_save_file(QWidget* parent, const QString& caption, const fs::path& folder,
                       const QString& filter, const QString& suffix, const fs::path& name) {
  return first(ask(parent, caption, folder, filter, QFileDialog::AnyFile, true, suffix, name));
}

fs::path ask_directory(QWidget* parent, const QString& caption, const fs::path& folder) {
  return first(ask(parent, caption, folder, {}, QFileDialog::Directory, false));
}
