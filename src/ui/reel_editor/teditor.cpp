/*
 * Lets the user edit reel strips as pictures: cells are dragged between columns and a preview,
 * loaded from or saved to bitmaps, and written back to the layout on Apply. The constructor builds
 * a working copy of the strips from the layout tables, and the edits go to that copy until
 * ApplyClick hands it back. Mouse events reach ColumnImage and PictureImage, which ask TEditor
 * whether to start or accept a drag; the drag carries a source number, while the pressed row stays
 * in the editor. Strip edits end in changed(), which enables Apply and repaints; preview and
 * overlay edits end in refresh() alone. The enabled state of Apply is also what closeEvent reads
 * to decide whether to ask before closing.
 */
#include "ui/reel_editor/teditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDrag>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <filesystem>

#include "components/picture_file.h"
#include "platform/qt/path_text.h"
#include "ui/layout_edit.h"
#include "ui/tool_host.h"
#include "ui/window_place.h"

namespace reel_editor {

namespace {

const char* const kMime = "application/x-tavo-reel-cell";

// Writes the source as decimal text: "2" for the third column, "-1" for the preview, "-2" for the
// overlay. The caller hands the object to a QDrag, which then owns it.
QMimeData* drag_data(int source) {
  auto* m = new QMimeData;
  m->setData(kMime, QByteArray::number(source));
  return m;
}

// The source of a drag that started in this editor, or nothing.
std::optional<int> source_of(const QDropEvent* e, const QWidget* editor) {
  // source() is null for a drag from another application, and the cast passes that null on. The
  // window comparison matters because the pressed row is kept per editor, so a column number means
  // nothing to a different one.
  const auto* from = qobject_cast<const QWidget*>(e->source());
  if (!from || from->window() != editor || !e->mimeData()->hasFormat(kMime)) return std::nullopt;
  bool ok = false;
  const int s = e->mimeData()->data(kMime).toInt(&ok);
  return ok ? std::optional<int>(s) : std::nullopt;
}

// exec() returns once the drag has ended, so the press handler is still running while the drop is
// handled. Qt disposes of the QDrag itself.
void start_drag(QWidget* from, int source) {
  auto* drag = new QDrag(from);
  drag->setMimeData(drag_data(source));
  drag->exec(Qt::CopyAction);
}

}  // namespace

// One strip shown 30 wide and 21 rows a cell.
class ColumnImage final : public QWidget {
 public:
  ColumnImage(TEditor& editor, int c, QWidget* parent) : QWidget(parent), editor_(editor), c_(c) {
    setAcceptDrops(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Looked up again at each paint, so a strip image that was replaced shows after a plain
    // update().
    const QImage& img = editor_.strips().strips[static_cast<size_t>(c_)].image;
    // Scales the whole strip to the widget. refresh() sets the height to cells times kScreenRow,
    // which is what keeps the drawn cells in line with the row arithmetic in ColumnPress and Drop.
    if (!img.isNull() && img.height() > 0) p.drawImage(rect(), img);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // ColumnPress has to come first: it records the pressed row that Drop later reads, since the
    // drag itself carries just the column.
    if (editor_.ColumnPress(c_, e->position().toPoint().y(), e->button())) start_drag(this, c_);
  }
  void dragEnterEvent(QDragEnterEvent* e) override { accept_if(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { accept_if(e); }
  void dropEvent(QDropEvent* e) override {
    auto s = source_of(e, window());
    // The action is accepted only after the copy succeeded; CanDrop may have agreed to a cell that
    // PutCell then refuses.
    if (s && editor_.Drop(*s, c_, e->position().toPoint().y())) e->acceptProposedAction();
  }

 private:
  // Serves both enter and move events, as QDragEnterEvent derives from QDragMoveEvent. The answer
  // is worked out anew on each move because the cell under the pointer changes within one column.
  void accept_if(QDragMoveEvent* e) {
    auto s = source_of(e, window());
    if (s && editor_.CanDrop(*s, c_, e->position().toPoint().y()))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  TEditor& editor_;
  int c_;
};

// The preview or the overlay, stretched over its control.
class PictureImage final : public QWidget {
 public:
  // The image is held by reference to the editor's own member, so assigning a new picture there
  // needs no call here beyond update().
  PictureImage(TEditor& editor, const QImage& img, int source, QWidget* parent)
      : QWidget(parent), editor_(editor), img_(img), source_(source) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (img_.isNull()) return;
    if (source_ == TEditor::kOverlay) {
      // Shown see-through, keyed by its bottom-left pixel like "Add Overlay" uses it.
      QImage clear(img_.size(), QImage::Format_ARGB32);
      // A new QImage has uninitialised pixels, so it must be cleared before the overlay is laid on
      // it.
      clear.fill(Qt::transparent);
      AddOverlay(clear, img_);
      p.drawImage(rect(), clear);
    } else {
      p.drawImage(rect(), img_);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (editor_.PicturePress(e->button(), e->modifiers() & Qt::ShiftModifier))
      start_drag(this, source_);
  }

 private:
  TEditor& editor_;
  const QImage& img_;
  int source_;
};

// A caption "A" in a font on a background colour; a click picks the colour.
class ColourPanel final : public QLabel {
 public:
  explicit ColourPanel(QWidget* parent) : QLabel("A", parent) {
    setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the palette's Window colour, and the chosen colour
    // would not show.
    setAutoFillBackground(true);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    set_colour(Qt::black);
  }
  QColor colour() const { return colour_; }
  QColor text_colour() const { return palette().color(QPalette::WindowText); }
  // Keeps the colour in two places: colour_ for callers and the palette for painting. The text is
  // set to white whatever the background, and text_colour() reads it back from the palette.
  void set_colour(QColor c) {
    colour_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    QColor c = QColorDialog::getColor(colour_, this);
    // A cancelled colour dialog returns an invalid colour, and the old one then stays.
    if (c.isValid()) set_colour(c);
  }

 private:
  QColor colour_;
};

}  // namespace reel_editor

using namespace reel_editor;

namespace {

QComboBox* combo(QWidget* parent, const QStringList& items, int x, int y) {
  auto* c = new QComboBox(parent);
  c->addItems(items);
  // Selecting the first item means currentIndex() is a valid index even if the user picks nothing.
  c->setCurrentIndex(0);
  c->setGeometry(x, y, 60, 22);
  return c;
}

// The handlers use the item's index as the column number, so the order matters: "3" has index 2
// and means column 2 counted from zero.
const QStringList kReelItems = {"1", "2", "3", "4", "5", "6", "7"};
// Callers pass the index, not the text, to StopsOfIndex, so this order must agree with that
// function.
const QStringList kStopItems = {"8", "12", "16", "20", "24", "25"};

QLabel* label(QWidget* parent, const QString& text, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->move(x, y);
  return l;
}

QPushButton* button(QWidget* parent, const QString& text, QRect r) {
  auto* b = new QPushButton(text, parent);
  b->setGeometry(r);
  return b;
}

QLineEdit* edit(QWidget* parent, const QString& text, int max, QRect r) {
  auto* e = new QLineEdit(text, parent);
  e->setMaxLength(max);
  e->setGeometry(r);
  return e;
}

}  // namespace

TLoadBandForm::TLoadBandForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Load Band");
  setFixedSize(200, 130);
  label(this, "Reel", 10, 12);
  Reel = combo(this, kReelItems, 70, 10);
  label(this, "Stops", 10, 42);
  Stops = combo(this, kStopItems, 70, 40);
  Horizontal = new QCheckBox("Horizontal", this);
  Horizontal->move(10, 70);
  ApplyButton = button(this, "&Apply", QRect(110, 95, 80, 25));
  // Apply closes the dialog with the Accepted result, which dialogs.run turns into true. Closing
  // it another way gives false and the command is dropped.
  connect(ApplyButton, &QPushButton::clicked, this, &QDialog::accept);
}

TCreateBandForm::TCreateBandForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Create Reel Band");
  setFixedSize(200, 190);
  label(this, "Reel", 10, 12);
  Reel = combo(this, kReelItems, 70, 10);
  label(this, "Stops", 10, 42);
  Stops = combo(this, kStopItems, 70, 40);
  label(this, "Height", 10, 72);
  BandHeight = edit(this, "56", 6, QRect(70, 70, 60, 22));
  label(this, "Width", 10, 102);
  BandWidth = edit(this, "80", 6, QRect(70, 100, 60, 22));
  Horizontal = new QCheckBox("Horizontal", this);
  Horizontal->move(10, 130);
  Horizontal->setChecked(false);
  ApplyButton = button(this, "&Apply", QRect(110, 155, 80, 25));
  connect(ApplyButton, &QPushButton::clicked, this, &QDialog::accept);
}

TEditor::TEditor(ToolHost& host, LayoutTables& tables, TLoadBandForm& load_band,
                 TCreateBandForm& create_band, QWidget* parent)
    : QMainWindow(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      host_(host),
      tables_(tables),
      load_band_(load_band),
      create_band_(create_band) {
  setWindowTitle("Reel Editor");
  // An accepted close deletes the editor, so whoever keeps a pointer to it must notice that;
  // install_reel_editor uses a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  preview_ = QImage(kCellWidth, kCellHeight, QImage::Format_RGB32);
  // The preview starts as a white cell, but preview_ready_ is still false, so this blank cannot be
  // dragged yet.
  preview_.fill(Qt::white);
  for (int c = 0; c < kColumns; ++c) {
    const ReelSlot& slot = tables_.ReelSlots[static_cast<size_t>(c)];
    // The slot stores an untyped const pointer. The cast is valid only if a TComponent pointer was
    // stored there, and the reel kind at the same index tells StripOfReel how to treat it.
    auto* control = static_cast<TComponent*>(const_cast<void*>(slot.control));
    strips_.strips[static_cast<size_t>(c)] =
        StripOfReel(static_cast<ReelKind>(tables_.ReelKinds[static_cast<size_t>(c)]), control);
  }
  // The dialog outlives the editor and keeps its fields, so sizes typed in an earlier session are
  // put back to the defaults here.
  create_band_.BandHeight->setText("56");
  create_band_.BandWidth->setText("80");

  // These file questions return plain strings, and the handlers take an empty path as a cancelled
  // dialog.
  dialogs.open_files = [this](const QString& filter) {
    std::vector<std::string> out;
    for (const std::filesystem::path& f : ask_open_files(this, "Open", {}, filter))
      out.push_back(f.string());
    return out;
  };
  dialogs.open_file = [this](const QString& filter) {
    return ask_open_file(this, "Open", {}, filter).string();
  };
  dialogs.save_file = [this](const QString& filter) {
    return ask_save_file(this, "Save As", {}, filter, "bmp").string();
  };
  dialogs.run = [](QDialog& d) { return run_dialog(d) == QDialog::Accepted; };
  dialogs.confirm_close = [this] {
    QMessageBox box(QMessageBox::Critical, "Confirm", "Symbols changed, Are you sure ?",
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // Cancel is the default button, so pressing Enter out of habit keeps the window and its
    // unapplied changes.
    box.setDefaultButton(QMessageBox::Cancel);
    return run_dialog(box) == QMessageBox::Ok;
  };
  dialogs.error = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, "Error", text, QMessageBox::Ok, this);
    run_dialog(box);
  };
  // Comes last because build() ends in refresh(), which reads the strips filled in above.
  build();
}

void TEditor::build() {
  auto* client = new QWidget(this);
  client->setFixedSize(637, 554);
  setCentralWidget(client);

  for (int i = 0; i < kSymbols; ++i) {
    // Row labels start at y = 20, the same top as the columns, and step by kScreenRow, so label i
    // stands beside cell i. The click passes a number counted from one.
    auto* b = button(client, QString::number(i + 1), QRect(0, 20 + i * kScreenRow, 22, kScreenRow));
    b->setFlat(true);
    connect(b, &QPushButton::clicked, this, [this, i] { RowLabelClick(i + 1); });
  }
  for (int c = 0; c < kColumns; ++c) {
    // Columns step by 34 units: the third one, c = 2, starts at 26 + 68 = 94. With a width of 30
    // that leaves a gap of 4.
    const int x = 26 + c * 34;
    auto* b = button(client, QString::number(c + 1), QRect(x, 0, kColumnWidth, 18));
    b->setFlat(true);
    connect(b, &QPushButton::clicked, this, [this, c] { ColumnLabelClick(c + 1); });
    columns_[static_cast<size_t>(c)] = new ColumnImage(*this, c, client);
    columns_[static_cast<size_t>(c)]->move(x, 20);
  }

  auto* pg = new QGroupBox(" Preview Image ", client);
  pg->setGeometry(380, 5, 250, 125);
  BigReel = new PictureImage(*this, preview_, kPreview, pg);
  BigReel->setGeometry(10, 25, 140, 90);
  connect(button(pg, "Add Overlay", QRect(158, 25, 85, 25)), &QPushButton::clicked, this,
          &TEditor::AddOverlayClick);
  connect(button(pg, "Load...", QRect(158, 60, 85, 25)), &QPushButton::clicked, this,
          &TEditor::LoadPreviewClick);

  auto* og = new QGroupBox(" Overlay Image ", client);
  og->setGeometry(380, 135, 250, 125);
  Overlay = new PictureImage(*this, overlay_, kOverlay, og);
  Overlay->setGeometry(10, 25, 140, 90);
  connect(button(og, "Load Overlay", QRect(158, 25, 85, 25)), &QPushButton::clicked, this,
          &TEditor::LoadOverlayClick);

  auto* bg = new QGroupBox(" Box ", client);
  bg->setGeometry(380, 265, 250, 60);
  label(bg, "Thickness", 8, 28);
  Thickness = edit(bg, "8", 2, QRect(70, 25, 30, 22));
  label(bg, "Offset", 108, 28);
  Offset = edit(bg, "10", 2, QRect(150, 25, 30, 22));
  connect(button(bg, "Add Box", QRect(185, 24, 60, 25)), &QPushButton::clicked, this,
          &TEditor::AddBoxClick);

  auto* sg = new QGroupBox(" Add Symbol ", client);
  sg->setGeometry(380, 330, 250, 60);
  Symbol = edit(sg, "", 2, QRect(8, 25, 40, 22));
  connect(button(sg, "Add", QRect(55, 24, 50, 25)), &QPushButton::clicked, this,
          &TEditor::AddSymbolClick);
  SymFont = new ColourPanel(sg);
  SymFont->setGeometry(190, 22, 50, 28);
  connect(button(sg, "Font...", QRect(110, 24, 70, 25)), &QPushButton::clicked, this, [this] {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, SymFont->font(), this);
    // The panel's own font is the stored setting: AddSymbolClick reads it from there. A cancelled
    // font dialog leaves it alone.
    if (ok) SymFont->setFont(f);
  });

  auto* tg = new QGroupBox(" Add Text ", client);
  tg->setGeometry(380, 395, 250, 60);
  Word = edit(tg, "", 10, QRect(8, 25, 90, 22));
  connect(button(tg, "Add", QRect(102, 24, 45, 25)), &QPushButton::clicked, this,
          &TEditor::AddTextClick);
  TextFont = new ColourPanel(tg);
  TextFont->setGeometry(205, 22, 40, 28);
  connect(button(tg, "Font", QRect(150, 24, 50, 25)), &QPushButton::clicked, this, [this] {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, TextFont->font(), this);
    if (ok) TextFont->setFont(f);
  });

  Apply = button(client, "Apply", QRect(380, 470, 100, 30));
  // Nothing differs from the layout yet. This enabled state doubles as the record of unapplied
  // changes, so enabling or disabling the button elsewhere would also change when closing asks.
  Apply->setEnabled(false);
  connect(Apply, &QPushButton::clicked, this, &TEditor::ApplyClick);

  QMenu* file = menuBar()->addMenu("File");
  file->addAction("Load Images", this, &TEditor::LoadImagesClick);
  file->addAction("Load  Band", this, &TEditor::LoadBandClick);
  file->addAction("Save Images", this, &TEditor::SaveImagesClick);
  file->addAction("Save Bands", this, &TEditor::SaveBandsClick);
  QMenu* editm = menuBar()->addMenu("Edit");
  editm->addAction("Clear", this, &TEditor::ClearClick);
  editm->addAction("Default", this, &TEditor::DefaultClick);
  // Gives the columns their first size, which depends on the number of cells in their strips.
  refresh();
}

bool TEditor::ApplyEnabled() const {
  return Apply->isEnabled();
}

QWidget* TEditor::ColumnWidget(int c) const {
  return c >= 0 && c < kColumns ? columns_[static_cast<size_t>(c)] : nullptr;
}

void TEditor::refresh() {
  for (int c = 0; c < kColumns; ++c) {
    auto* w = columns_[static_cast<size_t>(c)];
    // Loading a band can change the number of cells, so the height is set again each time: 12
    // cells of 21 rows make 252.
    w->resize(kColumnWidth, strips_.strips[static_cast<size_t>(c)].cells * kScreenRow);
    w->update();
  }
  BigReel->update();
  Overlay->update();
}

// For changes to the strips. Handlers that touch just the preview or overlay call refresh(), as
// those pictures are not part of what Apply writes.
void TEditor::changed() {
  Apply->setEnabled(true);
  refresh();
}

bool TEditor::ColumnPress(int c, int y, Qt::MouseButton button) {
  // The test for a negative y is needed because integer division rounds toward zero: with 21 rows
  // a cell, -5 / 21 would give cell 0.
  if (c < 0 || c >= kColumns || y < 0) return false;
  const int cell = y / kScreenRow;
  // Any button other than the left one clears the cell, and the false result means no drag
  // follows.
  if (button != Qt::LeftButton) {
    strips_.ClearCell(c, cell);
    changed();
    return false;
  }
  const QImage pic = strips_.GetCell(c, cell);
  // A cell without a picture starts no drag and leaves the preview and the remembered row as they
  // were.
  if (pic.isNull()) return false;
  // The preview becomes a picture of its own: drawing on it later does not alter the strip, since
  // QImage copies shared pixels on write.
  preview_ = pic.convertToFormat(QImage::Format_RGB32);
  preview_ready_ = true;
  refresh();
  pressed_row_ = cell;
  return true;
}

bool TEditor::PicturePress(Qt::MouseButton button, bool shift) const {
  // One flag gates both pictures. It is set by picking up a cell, loading a preview or adding a
  // box.
  return button == Qt::LeftButton && !shift && preview_ready_;
}

bool TEditor::CanDrop(int source, int c, int y) const {
  if (c < 0 || c >= kColumns || y < 0) return false;
  // Refuses a drop on the very cell the drag came from: source 2 with pressed row 3 may go to
  // column 2, row 4, but not to row 3. The preview and overlay numbers are negative and so never
  // match a column.
  return !(source == c && y / kScreenRow == pressed_row_);
}

bool TEditor::Drop(int source, int c, int y) {
  // Checked again here because Drop is public and can be called without the drag events that ask
  // CanDrop.
  if (!CanDrop(source, c, y)) return false;
  // Negative sources pick one of the two pictures; otherwise the source is a column, and its row
  // is the one ColumnPress stored.
  const QImage pic = source == kPreview   ? preview_
                     : source == kOverlay ? overlay_
                                          : strips_.GetCell(source, pressed_row_);
  // A refused cell leaves the strips unchanged, so Apply is not enabled for it.
  if (!strips_.PutCell(c, y / kScreenRow, pic)) return false;
  changed();
  return true;
}

void TEditor::RowLabelClick(int n) {
  // Labels count from one, the strips from zero.
  strips_.ClearRow(n - 1);
  changed();
}

void TEditor::ColumnLabelClick(int n) {
  strips_.ClearColumn(n - 1);
  changed();
}

void TEditor::ClearClick() {
  strips_.ClearAll();
  changed();
}

void TEditor::DefaultClick() {
  strips_.Default();
  changed();
}

bool TEditor::load_picture(const std::string& path, QImage& into) {
  std::string refusal;
  // Reads into a local image so that a failure leaves the caller's picture untouched. The reader's
  // own reason is shown if it gives one, otherwise a general message with the path.
  QImage img = ReadPicture(path, &refusal);
  if (img.isNull()) {
    dialogs.error(refusal.empty() ? QString("Cannot load the picture %1.").arg(path_text(path))
                                  : QString::fromStdString(refusal));
    return false;
  }
  into = img;
  return true;
}

void TEditor::LoadImagesClick() {
  for (const std::string& path : dialogs.open_files("Reel Images (*.bmp)")) {
    // The file name alone decides which column and row the picture goes to. Names that give no
    // cell are skipped without a message, before the file is read.
    auto cell = CellOfFileName(path);
    if (!cell) continue;
    QImage img;
    // The first unreadable file ends the whole load, but pictures placed before it stay.
    if (!load_picture(path, img)) break;
    if (strips_.PutCell(cell->first, cell->second, img)) changed();
  }
}

void TEditor::LoadBandClick() {
  const std::string path = dialogs.open_file("Reel Band (*.bmp)");
  // The file is asked for first; the short-circuit keeps the band dialog from opening after a
  // cancelled file choice.
  if (path.empty() || !dialogs.run(load_band_)) return;
  QImage band;
  if (!load_picture(path, band)) return;
  const int c = load_band_.Reel->currentIndex();
  const int stops = StopsOfIndex(load_band_.Stops->currentIndex());
  // A refused band shows a message and returns before changed(), so Apply keeps its state.
  if (!strips_.LoadBand(c, stops, band)) {
    dialogs.error(QString("The band has fewer rows than %1 stops.").arg(stops));
    return;
  }
  changed();
}

void TEditor::SaveImagesClick() {
  const std::string name = dialogs.save_file("BMP files (*.bmp)");
  if (name.empty()) return;
  // Only the folder of the chosen name is used; the file names come from CellFileName. Choosing
  // "out/x.bmp" writes the cells into "out", and no x.bmp is made unless a cell has that name.
  const std::filesystem::path folder = std::filesystem::path(name).parent_path();
  QImage blank(kCellWidth, kCellHeight, QImage::Format_RGB32);
  blank.fill(Qt::white);
  for (int c = 0; c < kColumns; ++c)
    for (int i = 0; i < kSymbols; ++i) {
      const QImage cell = strips_.GetCell(c, i);
      const std::filesystem::path file = folder / CellFileName(c, i);
      // Empty cells are saved as white pictures, so a complete run writes kColumns times kSymbols
      // files. An empty string means success; the first error stops the run and leaves the files
      // already written.
      const std::string error = save_picture(cell.isNull() ? blank : cell, file);
      if (!error.empty()) {
        dialogs.error(QString::fromStdString(error));
        return;
      }
    }
}

void TEditor::SaveBandsClick() {
  if (!dialogs.run(create_band_)) return;
  const int c = create_band_.Reel->currentIndex();
  const int stops = StopsOfIndex(create_band_.Stops->currentIndex());
  // Zero is the fallback for text that is not a number, so such text ends in the same message as
  // zero or a negative size.
  const int ch = NumberOr(create_band_.BandHeight->text(), 0);
  const int bw = NumberOr(create_band_.BandWidth->text(), 0);
  if (ch <= 0 || bw <= 0) {
    dialogs.error("The band's height and width must be positive numbers.");
    return;
  }
  // The band is composed before a file name is asked for, so a size that is too large is refused
  // without troubling the user with the save dialog.
  const QImage band = strips_.ComposeBand(c, stops, ch, bw);
  if (band.isNull()) {
    dialogs.error(QString("A band may be at most %1 pixels either way.").arg(kMaxBandSide));
    return;
  }
  const std::string name = dialogs.save_file("BMP files (*.bmp)");
  if (name.empty()) return;
  const std::string error = save_picture(band, name);
  if (!error.empty()) dialogs.error(QString::fromStdString(error));
}

void TEditor::LoadPreviewClick() {
  const std::string path = dialogs.open_file("Bitmaps (*.bmp)");
  // load_picture changes the preview only on success, so after a cancel or an error the old
  // picture and its ready flag still belong together.
  if (path.empty() || !load_picture(path, preview_)) return;
  preview_ready_ = true;
  refresh();
}

void TEditor::LoadOverlayClick() {
  const std::string path = dialogs.open_file("Bitmaps (*.bmp)");
  if (path.empty() || !load_picture(path, overlay_)) return;
  refresh();
}

void TEditor::AddOverlayClick() {
  // Draws into the preview itself. The strips change only when the result is dragged onto a
  // column.
  AddOverlay(preview_, overlay_);
  refresh();
}

void TEditor::AddBoxClick() {
  // The raw field text is passed on, so reading the numbers is left to AddBox. A boxed preview
  // counts as ready, which makes even the white starting cell draggable.
  AddBox(preview_, Thickness->text(), Offset->text());
  preview_ready_ = true;
  refresh();
}

void TEditor::AddSymbolClick() {
  AddSymbol(preview_, SymFont->font(), SymFont->colour(), SymFont->text_colour(), Symbol->text());
  refresh();
}

void TEditor::AddTextClick() {
  AddText(preview_, TextFont->font(), TextFont->colour(), TextFont->text_colour(), Word->text());
  refresh();
}

void TEditor::ApplyClick() {
  host_.layout().SetEdited();
  for (int c = 0; c < kColumns; ++c) {
    const ReelSlot& slot = tables_.ReelSlots[static_cast<size_t>(c)];
    // Pairs strip, kind and control by the same index as the constructor did. Kinds and controls
    // are read from the tables again at this moment, not remembered from when the editor opened.
    ApplyStrip(strips_, c, static_cast<ReelKind>(tables_.ReelKinds[static_cast<size_t>(c)]),
               static_cast<TComponent*>(const_cast<void*>(slot.control)));
  }
  // With the button disabled, closing no longer asks, until the next strip change enables it
  // again.
  Apply->setEnabled(false);
}

void TEditor::closeEvent(QCloseEvent* e) {
  // The question appears only with unapplied changes. Ignoring the event keeps the window open;
  // accepting it leads to deletion through WA_DeleteOnClose.
  if (Apply->isEnabled() && !dialogs.confirm_close()) {
    e->ignore();
    return;
  }
  e->accept();
}

void install_reel_editor(ToolHost& host) {
  QWidget* form = &host.main_window();
  // Both dialogs are children of the main window rather than of an editor, so they survive each
  // editor and are used again by the next.
  auto* load_band = new TLoadBandForm(form);
  auto* create_band = new TCreateBandForm(form);
  // The pointer is shared so that copies of the command's callback see the same editor. The
  // QPointer inside turns null when the closed editor is deleted, which lets the command open a
  // new one.
  auto editor = std::make_shared<QPointer<TEditor>>();
  host.EnableCommand(MenuCommand::kReelEditor, [&host, form, load_band, create_band, editor] {
    // While an editor exists the command does nothing, so two editors cannot hold separate working
    // copies of the same reels.
    if (*editor) return;
    auto* e = new TEditor(host, host.layout().tables, *load_band, *create_band, form);
    *editor = e;
    open_tool_window(*e);
  });
}
