/*
 * Builds and runs a tabbed property window over a model. A binding ties a control to a model
 * field: push shows the field, pull stores the control's value, and an optional test decides
 * whether the control is enabled. A user's edit goes through changed(), which pulls that one
 * field, runs its live handler or marks a value as pending, and pushes all bindings so that
 * dependent controls follow. Pending values reach the model's OKClick() through the Apply button,
 * a loss of focus or the next Update(). While a push runs, pushing_ keeps the signals it raises
 * from counting as user edits. Colour and picture labels have nothing to pull: their press
 * handlers change the model and then push.
 */
#include "ui/inspector/tpropertiesform.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "components/gdi.h"
#include "components/picture_file.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tzcshapebitcolbtn.h"
#include "platform/qt/path_text.h"
#include "ui/key_codes.h"
#include "ui/window_place.h"
#include "ui/x_keyboard.h"

using namespace inspector;

namespace {

// A label that reports presses and double clicks (swatches, previews, indicators).
class PressLabel final : public QLabel {
 public:
  std::function<void(Qt::MouseButton, bool shift)> on_press;
  std::function<void()> on_double;

 protected:
  // The base handler is not called and the event stays accepted, so a press on the label does not
  // travel on to the parent widget.
  void mousePressEvent(QMouseEvent* e) override {
    if (on_press) on_press(e->button(), (e->modifiers() & Qt::ShiftModifier) != 0);
  }
  // Qt delivers the second press of a double click here and not to mousePressEvent(). Without
  // on_double the base handler passes it on to mousePressEvent(), so two quick clicks still count
  // as two presses. With on_double set, on_press has run once, for the first click, before
  // on_double runs.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (on_double)
      on_double();
    else
      QLabel::mouseDoubleClickEvent(e);
  }
};

// Holds only a virtual-key code written by a key press; typed characters go nowhere.
class KeyEdit final : public QLineEdit {
 public:
  std::function<void()> on_captured;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // The scan code and the keypad flag go along with the Qt key, so that VirtualKeyOf() has more
    // than the key's meaning to go by.
    const KeyStroke k{e->key(), e->nativeScanCode(), (e->modifiers() & Qt::KeypadModifier) != 0,
                      x_keyboard::ScanCodesArePlaces()};
    // A key for which CapturedKey() gives no text leaves the field as it was, and on_captured is
    // not called.
    if (auto text = CapturedKey(VirtualKeyOf(k))) {
      setText(QString::fromStdString(*text));
      if (on_captured) on_captured();
    }
    // Accepted even when nothing was captured. Otherwise Return and Escape would travel up to the
    // dialog, where they press the default button and close the window.
    e->accept();
  }
};

void paint_swatch(QLabel* l, TColor c) {
  const QColor q = gdi::qcolor(c);
  l->setStyleSheet(QString("background-color: %1; border: 1px solid black;").arg(q.name()));
}

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}
std::string ss(const QString& s) {
  return s.toStdString();
}

// Takes the old FontInfo by value and overwrites name, height and style, so whatever else it holds
// carries over from the font that was being edited.
FontInfo font_info(const QFont& q, FontInfo f) {
  f.name = ss(q.family());
  // Heights are stored as negative pixel counts. A font sized in points is converted at 96 dots
  // per inch, with 36 added to round to the nearest pixel: 11 pt gives 11 * 96 + 36 = 1092, and
  // -1092 / 72 truncates to -15. If neither size is set, the old height stays.
  if (q.pixelSize() > 0)
    f.height = -q.pixelSize();
  else if (q.pointSize() > 0)
    f.height = -(q.pointSize() * 96 + 36) / 72;
  // One bit per attribute: a bold, underlined font gives 1 | 4 = 5.
  f.style =
      (q.bold() ? 1 : 0) | (q.italic() ? 2 : 0) | (q.underline() ? 4 : 0) | (q.strikeOut() ? 8 : 0);
  return f;
}

}  // namespace

// Success is judged by the image alone: a null image is a failure, and error is written only then.
// The loader's own refusal text comes first; the general message, with just the file name, is used
// when the loader gave no reason.
std::optional<QImage> inspector::ReadBitmapFile(const std::filesystem::path& path, QString& error) {
  std::string refusal;
  QImage img = load_picture(path, refusal, "BMP");
  if (img.isNull()) {
    error = refusal.empty()
                ? QString("%1 is not a bitmap that can be read.").arg(path_text(path.filename()))
                : QString::fromStdString(refusal);
    return std::nullopt;
  }
  return img;
}

// build() stores pointers into model_ and lambdas that reach the pickers through this. The pickers
// are looked up at the moment of a click, so replacing one after construction takes effect at
// once.
TPropertiesForm::TPropertiesForm(LayoutEdit& layout, QWidget* parent)
    : QDialog(parent), layout_(layout), model_(layout) {
  setWindowTitle("Properties");
  setObjectName("PropertiesForm");
  resize(380, 640);
  pick_file = [this](bool save) {
    const QString filter = "Bitmaps (*.bmp)";
    // An empty path stands for a cancelled dialog; load_into() and save_image() both stop on it.
    if (!save) return ask_open_file(this, QString(), {}, filter);
    return ask_save_file(this, QString(), {}, filter, "bmp");
  };
  pick_colour = [this](TColor c) -> std::optional<TColor> {
    QColor q = QColorDialog::getColor(gdi::qcolor(c), this);
    if (!q.isValid()) return std::nullopt;
    // TColor keeps red in the low byte, then green, then blue: red 255, green 128, blue 0 gives
    // 255 + 128 * 256 = 33023.
    return static_cast<TColor>(q.red() | (q.green() << 8) | (q.blue() << 16));
  };
  pick_font = [this](const FontInfo& f) -> std::optional<FontInfo> {
    bool ok = false;
    QFont q = QFontDialog::getFont(&ok, gdi::qfont(f), this);
    if (!ok) return std::nullopt;
    return font_info(q, f);
  };
  show_error = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, "Error", text, QMessageBox::Ok, this);
    run_dialog(box);
  };
  build();
  layout_.inspector = this;
  // The layout may outlive the window at shutdown.
  QPointer<TPropertiesForm> self(this);
  // The hook stays in the layout's list after this window is gone. The QPointer then reads as null
  // and the hook does nothing, where a captured this would dangle.
  layout_.forget_hooks.push_back([self](TComponent* c) {
    if (self) self->model_.Forget(c);
  });
}

// Empty until the first Update() has chosen a page.
QString TPropertiesForm::ShownTabCaption() const {
  return shown_page_ >= 0 ? pages_->tabText(shown_page_) : QString();
}

void TPropertiesForm::Update() {
  // Reading the component again would drop a value typed and not yet applied.
  if (pending_) OKClick();
  model_.Update();
  // The Tab value is used directly as the index in the tab widget, which is why build() has to add
  // the pages in the order of the enum.
  const int page = static_cast<int>(model_.ShownTab());
  // Just one tab is visible at a time. The old page is hidden only if it differs from the new one,
  // so updating for a component of the same kind does not make the tab vanish and return.
  if (shown_page_ >= 0 && shown_page_ != page) pages_->setTabVisible(shown_page_, false);
  pages_->setTabVisible(page, true);
  pages_->setCurrentIndex(page);
  shown_page_ = page;
  push_all();
}

// Works out the screen rectangle of the shown component for open_tool_window(). Left and Top are
// relative to MainPanel: with the panel's corner at (100, 50) on screen, a component at (20, 30)
// starts at (120, 80). With no component, or with the panel itself shown, the rectangle stays
// empty.
void TPropertiesForm::Show() {
  QRect keep;
  if (const TComponent* c = model_.ShownComponent(); c && c != &layout_.MainPanel)
    keep =
        QRect(layout_.MainPanel.mapToGlobal(QPoint(c->Left, c->Top)), QSize(c->Width, c->Height));
  open_tool_window(*this, keep);
}

// Pushes without applying or dropping anything typed: changed() has already pulled each edit into
// the model, so the push writes the same text back, and pending_ keeps its value.
void TPropertiesForm::ShowBounds(int left, int top, int right, int bottom) {
  model_.ShowBounds(left, top, right, bottom);
  push_all();
}

// Applies all fields at once: pulls every control into the model, lets the model apply them and
// report a refusal, then pushes so that the controls show what the model holds afterwards.
void TPropertiesForm::OKClick() {
  // Cleared before anything else because the error box takes the focus from the field. With
  // pending_ still set, eventFilter() would see that as a field being left and call OKClick()
  // again from inside this call.
  pending_ = false;
  for (auto& b : bindings_) b.pull();
  if (auto error = model_.OKClick()) show_error(qs(*error));
  push_all();
}

// Refreshes every control from the model and then its enabled state. Controls without an enabled
// test are left as they are.
void TPropertiesForm::push_all() {
  // Setting a control's value emits the same signal as a user's edit. changed() returns early
  // while this is set; otherwise each push would pull, mark values as pending and start another
  // push.
  pushing_ = true;
  for (auto& b : bindings_) {
    b.push();
    if (b.enabled) b.widget->setEnabled(b.enabled());
  }
  pushing_ = false;
}

// The common path for an edit. With a live handler the model acts at once, on every keystroke in a
// text field; without one the value waits in the model with pending_ set. A live handler does not
// clear pending_, so values waiting from other fields stay due.
void TPropertiesForm::changed(Binding& b, const std::function<void()>& live) {
  if (pushing_) return;
  b.pull();
  if (live)
    live();
  else
    pending_ = true;
  // Everything is pushed, not just the edited field, because a live handler may change other
  // fields and the enabled tests may depend on the one just pulled.
  push_all();
}

// Watches the controls that installed it, which are the text, key, check and combo fields and the
// caption memo. The event is passed on and never swallowed, so the controls still handle their own
// loss of focus.
bool TPropertiesForm::eventFilter(QObject* watched, QEvent* event) {
  // A field left with a value not yet applied is applied, whether the focus goes to the next
  // field or to another window (the main window's Save Layout among them). A combo box's own
  // list takes the focus for a moment only.
  if (event->type() == QEvent::FocusOut && pending_ &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
    OKClick();
  return QDialog::eventFilter(watched, event);
}

// Adds a text row bound to *field, which must live as long as the form. An empty live makes the
// edit wait for Apply; an empty enabled leaves the control's state alone.
QLineEdit* TPropertiesForm::edit(QFormLayout* f, const char* caption, const char* name,
                                 std::string* field, std::function<void()> live,
                                 std::function<bool()> enabled) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  e->installEventFilter(this);
  f->addRow(caption, e);
  bindings_.push_back({e,
                       [e, field] {
                         // Text that is already equal is not set again: setText() moves the cursor
                         // to the end and clears the undo history, and this push runs after every
                         // character typed.
                         if (e->text() != qs(*field)) e->setText(qs(*field));
                       },
                       [e, field] { *field = ss(e->text()); }, enabled});
  // The handler keeps an index, not a reference, because bindings_ grows as later rows are added
  // and may move its elements. The index is taken right after the push_back, before another row
  // can follow.
  const size_t i = bindings_.size() - 1;
  connect(e, &QLineEdit::textChanged, this, [this, i, live] { changed(bindings_[i], live); });
  return e;
}

// Unlike edit(), this does not listen to textChanged. Only a captured key reports a change, so
// pressing the same key again still marks the value as pending.
QLineEdit* TPropertiesForm::key_edit(QFormLayout* f, const char* caption, const char* name,
                                     std::string* field) {
  auto* e = new KeyEdit;
  e->setObjectName(name);
  e->installEventFilter(this);
  f->addRow(caption, e);
  bindings_.push_back(
      {e, [e, field] { e->setText(qs(*field)); }, [e, field] { *field = ss(e->text()); }, {}});
  const size_t i = bindings_.size() - 1;
  e->on_captured = [this, i] { changed(bindings_[i], {}); };
  return e;
}

QCheckBox* TPropertiesForm::check(QFormLayout* f, const char* caption, const char* name,
                                  bool* field, std::function<void()> live) {
  auto* c = new QCheckBox(caption);
  c->setObjectName(name);
  c->installEventFilter(this);
  f->addRow(c);
  bindings_.push_back(
      {c, [c, field] { c->setChecked(*field); }, [c, field] { *field = c->isChecked(); }, {}});
  const size_t i = bindings_.size() - 1;
  connect(c, &QCheckBox::toggled, this, [this, i, live] { changed(bindings_[i], live); });
  return c;
}

QComboBox* TPropertiesForm::combo(QFormLayout* f, const char* caption, const char* name, int* field,
                                  const std::vector<std::string>& items, std::function<void()> live,
                                  std::function<bool()> enabled) {
  auto* c = new QComboBox;
  c->setObjectName(name);
  c->installEventFilter(this);
  for (const auto& s : items) c->addItem(qs(s));
  f->addRow(caption, c);
  // The index in the item list is the stored value, so the order of the items matters. With
  // nothing selected currentIndex() is -1, which is stored as 0.
  bindings_.push_back({c, [c, field] { c->setCurrentIndex(*field); },
                       [c, field] { *field = std::max(0, c->currentIndex()); }, enabled});
  const size_t i = bindings_.size() - 1;
  connect(c, &QComboBox::currentIndexChanged, this,
          [this, i, live] { changed(bindings_[i], live); });
  return c;
}

void TPropertiesForm::swatch(QFormLayout* f, const char* caption, const char* name, TColor* field,
                             bool right_resets) {
  auto* l = new PressLabel;
  l->setObjectName(name);
  l->setFixedSize(40, 20);
  f->addRow(caption, l);
  // The pull is empty because the press handler writes *field itself; a label has no value to read
  // back.
  bindings_.push_back({l, [l, field] { paint_swatch(l, *field); }, [] {}, {}});
  // A chosen colour is only marked as pending. The label does not take part in the focus watch, so
  // the colour is applied by the Apply button, by the next Update() or when a watched field loses
  // the focus. Cancelling the picker leaves the field unchanged.
  l->on_press = [this, field, right_resets](Qt::MouseButton b, bool) {
    if (b == Qt::RightButton && right_resets) {
      *field = colors::clBtnFace;
      pending_ = true;
    } else if (b == Qt::LeftButton) {
      if (auto c = pick_colour(*field)) {
        *field = *c;
        pending_ = true;
      }
    }
    push_all();
  };
}

// Shows a thumbnail of *image, read afresh at each push, so the pointer must stay good for the
// life of the form. The caller's on_press decides what the buttons do, and the push after it
// redraws the thumbnail.
void TPropertiesForm::preview(QFormLayout* f, const char* caption, const char* name,
                              const QImage* image,
                              std::function<void(Qt::MouseButton, bool)> on_press) {
  auto* l = new PressLabel;
  l->setObjectName(name);
  l->setFixedSize(64, 64);
  l->setFrameShape(QFrame::Box);
  l->setAlignment(Qt::AlignCenter);
  f->addRow(caption, l);
  bindings_.push_back({l,
                       [l, image] {
                         if (image->isNull()) {
                           l->clear();
                           return;
                         }
                         // The picture keeps its proportions inside the 64 by 64 label: one of 200
                         // by 100 is shown as 64 by 32.
                         l->setPixmap(QPixmap::fromImage(image->scaled(
                             l->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
                       },
                       [] {},
                       {}});
  l->on_press = [this, on_press](Qt::MouseButton b, bool shift) {
    on_press(b, shift);
    push_all();
  };
}

// Three labels act as a selector for the states 0, 1 and 2, and the one equal to *state is red. A
// left press passes the number to on_click, which has to change *state itself, since the push
// afterwards only reads it.
void TPropertiesForm::state_labels(QFormLayout* f, const int* state,
                                   std::function<void(int)> on_click) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  const char* captions[3] = {"Off", "On", "On"};
  for (int s = 0; s < 3; ++s) {
    auto* l = new PressLabel;
    l->setText(captions[s]);
    // The lamp and button pages both use this row, so the names State0 to State2 each occur twice
    // in the form; search from the page, not from the form.
    l->setObjectName(QString("State%1").arg(s));
    h->addWidget(l);
    bindings_.push_back(
        {l,
         [l, state, s] { l->setStyleSheet(*state == s ? "color: red;" : "color: black;"); },
         [] {},
         {}});
    l->on_press = [this, on_click, s](Qt::MouseButton b, bool) {
      if (b != Qt::LeftButton) return;
      on_click(s);
      push_all();
    };
  }
  f->addRow(row);
}

// take runs before this returns and gets a reference to a local image, so it has to copy what it
// wants to keep. It is not called on a cancelled dialog or a failed read.
void TPropertiesForm::load_into(const std::function<void(const QImage&)>& take) {
  const std::filesystem::path path = pick_file(false);
  if (path.empty()) return;
  QString error;
  if (auto img = ReadBitmapFile(path, error))
    take(*img);
  else
    show_error(error);
}

void TPropertiesForm::save_image(const QImage& img) {
  const std::filesystem::path path = pick_file(true);
  if (path.empty()) return;
  // An empty string means that the file was written.
  const std::string error = save_picture(img, path);
  if (!error.empty()) show_error(QString::fromStdString(error));
}

// Shift is tested first, since a plain left press would match as well. The null pointer given to
// SetPreview() on a right press stands for no picture.
std::function<void(Qt::MouseButton, bool)> TPropertiesForm::image_picker(PreviewTag tag,
                                                                         const QImage* shown) {
  return [this, tag, shown](Qt::MouseButton b, bool shift) {
    if (b == Qt::LeftButton && shift) {
      save_image(*shown);
    } else if (b == Qt::LeftButton) {
      load_into([this, tag](const QImage& img) { model_.SetPreview(tag, &img); });
    } else if (b == Qt::RightButton) {
      model_.SetPreview(tag, nullptr);
    }
  };
}

// Creates all controls and their bindings, once. Bindings are pushed and pulled in the order in
// which the rows are added here.
void TPropertiesForm::build() {
  auto* top = new QVBoxLayout(this);
  auto* bounds = new QFormLayout;
  top->addLayout(bounds);
  // m and the references made for each page below name parts of model_, not locals, so lambdas
  // that capture them by reference stay valid after build() returns.
  auto& m = model_;
  // The four bounds fields have live handlers, so the model acts on them while the user types.
  edit(bounds, "X", "Px", &m.Px, [&m] { m.PxChange(); });
  edit(bounds, "Y", "Py", &m.Py, [&m] { m.PyChange(); });
  edit(bounds, "W", "PWidth", &m.PWidth, [&m] { m.PWidthChange(); });
  edit(bounds, "H", "PHeight", &m.PHeight, [&m] { m.PHeightChange(); });

  memo_ = new QPlainTextEdit;
  memo_->setObjectName("Caption");
  memo_->installEventFilter(this);
  memo_->setMaximumHeight(60);
  top->addWidget(memo_);
  bindings_.push_back({memo_,
                       [this] {
                         // As with the line edits, equal text is not set again, because
                         // setPlainText() would put the cursor back at the start. The font is set
                         // on each push, so a newly picked one shows at once.
                         if (memo_->toPlainText() != qs(model_.Caption))
                           memo_->setPlainText(qs(model_.Caption));
                         memo_->setFont(gdi::qfont(model_.CaptionFont));
                       },
                       [this] { model_.Caption = ss(memo_->toPlainText()); },
                       {}});
  {
    const size_t i = bindings_.size() - 1;
    connect(memo_, &QPlainTextEdit::textChanged, this, [this, i] { changed(bindings_[i], {}); });
  }
  auto* buttons = new QHBoxLayout;
  auto* font = new QPushButton("Font");
  font->setObjectName("FontButton");
  auto* apply = new QPushButton("Apply");
  apply->setObjectName("OK");
  // Return in a field applies it, as the Apply button does.
  font->setAutoDefault(false);
  apply->setDefault(true);
  buttons->addWidget(font);
  buttons->addWidget(apply);
  top->addLayout(buttons);
  connect(font, &QPushButton::clicked, this, [this] {
    if (auto f = pick_font(model_.CaptionFont)) model_.CaptionFont = *f;
    push_all();
  });
  connect(apply, &QPushButton::clicked, this, [this] { OKClick(); });

  pages_ = new QTabWidget;
  pages_->setObjectName("PageControl");
  top->addWidget(pages_);
  // Appends a page and returns its form layout. The new tab's index is its place in the order of
  // these calls, and Update() relies on that index being equal to the Tab value.
  auto page = [this](Tab t) {
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(w);
    pages_->addTab(scroll, TabCaption(t));
    return f;
  };

  {
    QFormLayout* f = page(Tab::kLamp);
    auto& l = m.lamp;
    combo(f, "Shape", "GShape", &l.shape, LampShapeItems(), [&m] { m.ShapeChange(); });
    swatch(f, "Off", "GColourOff", &l.off);
    swatch(f, "On 1", "GColour1", &l.colour1);
    swatch(f, "On 2", "GColour2", &l.colour2);
    edit(f, "Points", "Points", &l.points, [&m] { m.PointsChange(); });
    edit(f, "Round", "Round", &l.round, [&m] { m.RoundnessChange(); });
    edit(f, "Angle", "Angle", &l.angle, [&m] { m.RoundnessChange(); });
    check(f, "Transparent", "Transparent", &l.transparent, [&m] { m.TransparentClick(); });
    check(f, "No Outline", "NoOutline", &l.no_outline);
    check(f, "Graphic", "Graphic", &l.graphic, [&m] { m.GraphicClick(); });
    check(f, "Auto Size", "AutoSize", &l.auto_size);
    edit(f, "Lamp 1", "Glamp1", &l.lamp1);
    edit(f, "Lamp 2", "Glamp2", &l.lamp2);
    // The number and the coin share one handler, and both enabled tests are read again in the push
    // that follows it, so an edit in one can switch the other on or off.
    edit(
        f, "Button", "LButton", &l.button, [&m] { m.LButtonChange(); },
        [&l] { return l.button_enabled; });
    combo(
        f, "Coin", "ComboBox1", &l.coin, CoinItems(), [&m] { m.LButtonChange(); },
        [&l] { return l.coin_enabled; });
    key_edit(f, "Shortcut Key", "Edit4", &l.key);
    preview(f, "Off", "OffImage", &l.off_image, image_picker(kOffImage, &l.off_image));
    preview(f, "On", "OnImage1", &l.on_image1, image_picker(kOnImage1, &l.on_image1));
    preview(f, "On", "OnImage2", &l.on_image2, image_picker(kOnImage2, &l.on_image2));
    state_labels(f, &l.state, [&m](int s) { m.OnLabel1MouseDown(s); });
  }
  {
    QFormLayout* f = page(Tab::kLabel);
    check(f, "Transparent", "TransLabel", &m.label.transparent);
    swatch(f, "Background", "LabelBackground", &m.label.background);
    swatch(f, "Text", "LabelText", &m.label.text);
    edit(f, "Lamp", "LabelLamp", &m.label.lamp);
  }
  {
    QFormLayout* f = page(Tab::kCheckBox);
    edit(f, "Button", "CheckBox", &m.check.number);
  }
  {
    QFormLayout* f = page(Tab::kBitmap);
    auto& b = m.bitmap;
    // Differs from the other previews: every button except the left one saves the picture, and
    // Shift is ignored.
    preview(f, "Picture", "BitmapImage", &b.picture, [this, &b](Qt::MouseButton btn, bool) {
      if (btn == Qt::LeftButton)
        load_into([this](const QImage& img) { model_.SetBitmapPicture(img); });
      else
        save_image(b.picture);
    });
    check(f, "Transparent", "TransBitmap", &b.transparent);
    check(f, "Auto Size", "BitmapAutoSize", &b.auto_size);
  }
  {
    QFormLayout* f = page(Tab::kLedDigit);
    auto& d = m.digit;
    check(f, "Left DP", "LeftDP", &d.left_dp);
    // These three boxes run the same handler. The push after it rereads seg_enabled, so the
    // segment fields below follow the boxes at once.
    check(f, "16 Seg", "Seg16", &d.seg16, [&m] { m.Seg16Click(); });
    check(f, "DP On", "DPOn", &d.dp_on, [&m] { m.Seg16Click(); });
    check(f, "Programmable", "Programmable", &d.programmable, [&m] { m.Seg16Click(); });
    swatch(f, "Colour", "DigitColour", &d.colour);
    edit(f, "Thickness", "Thickness", &d.thickness);
    edit(f, "H Spacing", "HSpacing", &d.hspacing);
    edit(f, "V Spacing", "VSpacing", &d.vspacing);
    edit(f, "Spacing", "Spacing", &d.spacing);
    // Always disabled: the number is shown but cannot be edited here.
    edit(f, "Digit", "Digit", &d.digit, {}, [] { return false; });
    static const char* const kSegNames[16] = {"Seg0",  "Seg1",  "Seg2",  "Seg3", "Seg4",  "Seg5",
                                              "Seg6",  "Seg7",  "Seg8",  "Seg9", "Seg10", "Seg11",
                                              "Seg12", "Seg13", "Seg14", "Seg15"};
    for (size_t i = 0; i < 16; ++i)
      edit(f, kSegNames[i], kSegNames[i], &d.seg[i], {}, [&d, i] { return d.seg_enabled[i]; });
  }
  {
    QFormLayout* f = page(Tab::kLedLamp);
    edit(f, "Lamp", "LED1", &m.led_lamp.lamp);
    auto* l = new PressLabel;
    l->setObjectName("LEDColour");
    l->setFixedSize(20, 20);
    f->addRow("Colour", l);
    bindings_.push_back({l, [l, &m] { paint_swatch(l, m.led_lamp.colour); }, [] {}, {}});
    // The handler ignores which button was pressed and leaves it to the model to change the
    // colour.
    l->on_press = [this, &m](Qt::MouseButton, bool) {
      m.LEDColourMouseDown();
      push_all();
    };
  }
  {
    QFormLayout* f = page(Tab::kLedSeg);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    for (int s = 0; s < 8; ++s) {
      auto* l = new PressLabel;
      // The names run from SegA to SegH and the captions from a to h, which keeps them apart from
      // Seg0 to Seg15 on the digit page.
      l->setObjectName(QString("Seg%1").arg(QChar('A' + s)));
      l->setText(QString(QChar('a' + s)));
      l->setFixedSize(20, 20);
      l->setAlignment(Qt::AlignCenter);
      h->addWidget(l);
      const auto i = static_cast<size_t>(s);
      bindings_.push_back({l,
                           [l, &m, i] {
                             // A lit indicator shows its colour, the others a dim one.
                             QColor c = gdi::qcolor(m.led_seg.colour[i]);
                             // A factor of 300 divides the brightness by three, so a full 255
                             // becomes 85.
                             if (!m.led_seg.enabled[i]) c = c.darker(300);
                             l->setStyleSheet(QString("background-color: %1;").arg(c.name()));
                           },
                           [] {},
                           {}});
      l->on_press = [this, &m, s](Qt::MouseButton b, bool) {
        if (b != Qt::LeftButton) return;
        m.SegClick(s);
        push_all();
      };
      // The first click of the pair has already run SegClick() for this segment, so SegDblClick()
      // starts from the state which that left behind.
      l->on_double = [this, &m, s] {
        m.SegDblClick(s);
        push_all();
      };
    }
    f->addRow("Segment", row);
    edit(f, "Digit", "LEDdigit", &m.led_seg.digit);
  }
  {
    QFormLayout* f = page(Tab::kAlpha);
    auto& a = m.alpha;
    preview(f, "Characters", "AlphaImage", &a.preview, [this](Qt::MouseButton b, bool shift) {
      if (b != Qt::LeftButton) return;
      if (shift) {
        // Saves the component's own bitmap rather than the preview. If the shown component is not
        // a TAlpha, or there is none, the cast gives null and nothing happens.
        if (auto* alpha = dynamic_cast<TAlpha*>(model_.ShownComponent()))
          save_image(alpha->GetBitmap());
      } else {
        load_into([this](const QImage& img) { model_.SetAlphaBitmap(img); });
      }
    });
    edit(f, "Number", "AlphaNumber", &a.number, {}, [] { return false; });
    swatch(f, "Colour", "AlphaColour", &a.colour);
    check(f, "Rev'd", "AlphaReversed", &a.reversed);
    edit(f, "Width", "AlphaWidth", &a.width);
  }
  {
    QFormLayout* f = page(Tab::kDotAlpha);
    auto& a = m.dot_alpha;
    edit(f, "Number", "DotNumber", &a.number, {}, [] { return false; });
    swatch(f, "Colour", "DotColour", &a.colour);
    edit(f, "SizeX", "DotSizeX", &a.size_x);
    edit(f, "SizeY", "DotSizeY", &a.size_y);
  }
  {
    QFormLayout* f = page(Tab::kBfmLed);
    auto& b = m.bfm;
    swatch(f, "Colour", "BFMColour", &b.colour);
    edit(f, "SizeX", "BFMSizeX", &b.size_x);
    edit(f, "SizeY", "BFMSizeY", &b.size_y);
    edit(f, "Spacing", "BFMSpacing", &b.spacing);
  }
  {
    QFormLayout* f = page(Tab::kReel);
    auto& r = m.reel;
    auto plain = [&r] { return !r.fancy; };
    edit(f, "Number", "ReelNumber", &r.number);
    edit(f, "Stops", "ReelStops", &r.stops);
    auto* size = new QSpinBox;
    size->setObjectName("ReelSize");
    size->setRange(0, kMaxBitmapSide);
    f->addRow("Reel Size", size);
    // The model keeps this number as text, so it is parsed on push and written back as text on
    // pull. The spin box limits it to 0 through kMaxBitmapSide, and a pull stores the limited
    // value.
    bindings_.push_back({size,
                         [size, &r] { size->setValue(ReadInt(r.rheight, 3)); },
                         [size, &r] { r.rheight = std::to_string(size->value()); },
                         {}});
    {
      const size_t i = bindings_.size() - 1;
      connect(size, &QSpinBox::valueChanged, this,
              [this, i, &m] { changed(bindings_[i], [&m] { m.HeightAdjustClick(); }); });
    }
    edit(f, "Offset", "ReelOffset", &r.offset);
    edit(f, "Border Size", "ReelBorder", &r.border);
    edit(f, "Flag", "ReelFlag", &r.flag);
    edit(f, "Winlines", "Winlines", &r.winlines);
    edit(f, "Winline Size", "WinlineSize", &r.winline_size);
    // Can be edited only while fancy is off.
    edit(f, "Winline Width", "WinlineWidth", &r.coverage, {}, plain);
    swatch(f, "Border Colour", "ReelBorderColour", &r.border_colour);
    check(f, "Toggle", "Toggle", &r.toggle);
    check(f, "Smooth", "Smooth", &r.smooth);
    check(f, "Lamps", "ReelLamps", &r.lamps);
    check(f, "Opto Invert", "OptoInvert", &r.invert);
    check(f, "Horizontal", "Horizontal", &r.horizontal);
    check(f, "Reverse Spin", "ReverseSpin", &r.reverse);
    edit(f, "Motor Steps", "MotorSteps", &r.motor_steps);
    preview(f, "Mask", "LampMask", &r.mask, [this, &r](Qt::MouseButton b, bool shift) {
      if (b != Qt::LeftButton) return;
      if (shift)
        save_image(r.mask);
      else
        load_into([&r](const QImage& img) { r.mask = img; });
    });
    check(f, "Custom", "Custom", &r.custom);
    // The Custom box has no live handler, yet the three lamp fields react at once: changed() pulls
    // the box into r.custom before the push evaluates this test. The component itself changes only
    // when the value is applied.
    auto custom = [&r] { return r.custom; };
    edit(f, "Lamp T", "LampT", &r.lamp[0], {}, custom);
    edit(f, "Lamp M", "LampM", &r.lamp[1], {}, custom);
    edit(f, "Lamp B", "LampB", &r.lamp[2], {}, custom);
  }
  {
    QFormLayout* f = page(Tab::kBandReel);
    auto& b = m.band;
    edit(f, "Number", "BandNumber", &b.number);
    edit(f, "Stops", "BandStops", &b.stops);
    edit(f, "Offset", "BandOffset", &b.offset);
    edit(f, "Border Size", "BandBorder", &b.border);
    swatch(f, "Border Colour", "BandBorderColour", &b.border_colour);
    edit(f, "Motor Steps", "BandSteps", &b.motor_steps);
    preview(f, "Mask", "BandMask", &b.mask, [this, &b](Qt::MouseButton btn, bool) {
      if (btn == Qt::LeftButton) load_into([&b](const QImage& img) { b.mask = img; });
    });
    check(f, "Lamps", "BRlamps", &b.lamps);
    check(f, "Vertical", "Vertical", &b.vertical);
    check(f, "Reverse Spin", "BandReverse", &b.reverse);
    auto lamps = [&b] { return b.lamps; };
    static const char* const kNames[5] = {"Lamp 1", "Lamp 2", "Lamp 3", "Lamp 4", "Lamp 5"};
    static const char* const kObjects[5] = {"BLamp1", "BLamp2", "BLamp3", "BLamp4", "BLamp5"};
    for (size_t i = 0; i < 5; ++i) edit(f, kNames[i], kObjects[i], &b.lamp[i], {}, lamps);
  }
  {
    QFormLayout* f = page(Tab::kFrame);
    check(f, "Raised", "FrameRaised", &m.frame.raised, [&m] { m.FrameRaisedClick(); });
    combo(f, "Shape", "FrameShape", &m.frame.shape, FrameShapeItems(), [&m] { m.ShapeChange(); });
  }
  {
    QFormLayout* f = page(Tab::kBackground);
    auto& b = m.background;
    preview(f, "Background", "BackgroundImage", &b.picture,
            [this, &b](Qt::MouseButton btn, bool shift) {
              if (btn == Qt::LeftButton && shift)
                save_image(b.picture);
              else if (btn == Qt::LeftButton)
                load_into([&b](const QImage& img) { b.picture = img; });
              else if (btn == Qt::RightButton)
                b.picture = QImage();
            });
    // The one swatch for which a right press resets the colour to clBtnFace.
    swatch(f, "Colour", "PanelColour", &b.colour, true);
  }
  {
    QFormLayout* f = page(Tab::kButton);
    auto& b = m.button;
    edit(
        f, "Button", "ButtonNumber", &b.number, [&m] { m.NumberChange(); },
        [&b] { return b.number_enabled; });
    combo(
        f, "Coin", "CoinNumber", &b.coin, CoinItems(), [&m] { m.NumberChange(); },
        [&b] { return b.coin_enabled; });
    edit(f, "Lamp 1", "ButtonLamp1", &b.lamp1);
    edit(f, "Lamp 2", "ButtonLamp2", &b.lamp2);
    swatch(f, "On", "ButtonOn", &b.on);
    swatch(f, "Off", "ButtonOff", &b.off);
    auto* sample = new QPushButton;
    sample->setObjectName("TestButton");
    f->addRow("Shape", sample);
    bindings_.push_back({sample,
                         [sample, &b] {
                           static const char* const kShapes[] = {"Rectangle", "Up Triangle",
                                                                 "Down Triangle", "Left Triangle",
                                                                 "Right Triangle"};
                           // The table is indexed by the shape value, so 1 reads "Up Triangle". It
                           // has to hold a name for each value from 0 through sbRTriangle; a new
                           // shape in that range needs an entry here.
                           sample->setText(b.shape >= 0 && b.shape <= sbRTriangle ? kShapes[b.shape]
                                           : b.shape == sbCircle                  ? "Circle"
                                                                                  : "Other");
                         },
                         [] {},
                         {}});
    // The button is also the display: a press lets the model act, and the push then writes the
    // name of the current shape on it.
    connect(sample, &QPushButton::pressed, this, [this, &m] {
      m.TestButtonMouseDown();
      push_all();
    });
    preview(f, "Off", "ButtonOffBMP", &b.off_bitmap, image_picker(kOffBitmap, &b.off_bitmap));
    preview(f, "On", "ButtonOn1BMP", &b.on_bitmap, image_picker(kOnBitmap, &b.on_bitmap));
    preview(f, "On", "ButtonOn2BMP", &b.on_bitmap2, image_picker(kOnBitmap2, &b.on_bitmap2));
    state_labels(f, &b.state, [&m](int s) { m.BitmapButtonMouseDown(s); });
    key_edit(f, "Shortcut Key", "Edit12", &b.key);
    auto* clear = new QPushButton("Clear");
    clear->setObjectName("Clear");
    f->addRow(clear);
    // The key field takes every key press as a possible shortcut and never edits its text, so
    // Backspace cannot empty it. This button does.
    connect(clear, &QPushButton::clicked, this, [this, &b] {
      b.key.clear();
      push_all();
    });
    check(f, "Lock", "Lock", &b.lock);
    check(f, "Graphic", "ButtonGraphic", &b.graphic, [&m] { m.CheckBox3Click(); });
  }
  {
    QFormLayout* f = page(Tab::kDiscReel);
    auto& d = m.disc;
    edit(f, "Outer", "OuterH", &d.outer_h);
    edit(f, "", "OuterL", &d.outer_l);
    edit(f, "Inner", "InnerH", &d.inner_h);
    edit(f, "", "InnerL", &d.inner_l);
    edit(f, "Lamp Sz", "LampSize", &d.lamp_size);
    edit(f, "Outline", "Outline", &d.outline);
    edit(f, "Offset", "DiscOffset", &d.offset);
    edit(f, "LOffset", "LOffset", &d.lamp_offset);
    edit(f, "Darkness", "Darkness", &d.darkness);
    edit(f, "Stops", "DiscStops", &d.stops);
    edit(f, "Steps", "DiscSteps", &d.steps);
    check(f, "Opto Invert", "DiscInvert", &d.invert);
    // Makes a press handler that loads a file into the given image. The target is held as a
    // pointer, so it must be a field of the model; only left presses count, with or without Shift.
    auto loader = [this](QImage* target) {
      return [this, target](Qt::MouseButton b, bool) {
        if (b == Qt::LeftButton) load_into([target](const QImage& img) { *target = img; });
      };
    };
    preview(f, "Image", "Image", &d.source, loader(&d.source));
    preview(f, "Overlay", "Overlay", &d.overlay, loader(&d.overlay));
    preview(f, "Mask", "Mask", &d.lamp_mask, loader(&d.lamp_mask));
    edit(f, "Number", "DiscNumber", &d.number);
    auto* seg = new QSpinBox;
    seg->setObjectName("SegNum");
    seg->setRange(1, 24);
    f->addRow("Seg num", seg);
    bindings_.push_back({seg,
                         [seg, &d] { seg->setValue(d.seg_num); },
                         [seg, &d] { d.seg_num = seg->value(); },
                         {}});
    // Does not go through changed(), so it needs its own pushing_ check. UpDownClick() gets the
    // new number while d.seg_num still holds the old one, and it must store the new one, or the
    // push sets the box back.
    connect(seg, &QSpinBox::valueChanged, this, [this, &m](int v) {
      if (pushing_) return;
      m.UpDownClick(v);
      push_all();
    });
    edit(f, "Lamp", "DiscLamp", &d.lamp, [&m] { m.LampChange(); });
    auto* test = new QPushButton("Test");
    test->setObjectName("Test");
    f->addRow(test);
    // The test lasts as long as the button is held down, so the two signals have to stay paired:
    // TestDown() on press, TestUp() on release.
    connect(test, &QPushButton::pressed, this, [&m] { m.TestDown(); });
    connect(test, &QPushButton::released, this, [&m] { m.TestUp(); });
  }
  {
    QFormLayout* f = page(Tab::kDotMatrix);
    edit(f, "Size", "DotmatrixSize", &m.dot_matrix.size);
  }
  page(Tab::kNone)->addRow(new QLabel("No Properties"));
  // All tabs start hidden. Update() shows the one it needs, and as shown_page_ is still -1 the
  // first time, there is no earlier page to hide.
  for (int i = 0; i < kTabCount; ++i) pages_->setTabVisible(i, false);
}
