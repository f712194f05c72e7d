// ctest-labels: reel-editor
#include "ui/reel_editor/teditor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>

#include "components/tbandreel.h"
#include "components/tcanvaspanel.h"
#include "components/treel.h"
#include "machine/settings.h"
#include "panel_controls.h"
#include "reel_pictures.h"
#include "test_support.h"
#include "ui/main_play.h"
#include "ui/main_window.h"
#include "ui/settings_store.h"

namespace {

using namespace reel_editor;

// Fixture for the reel editor run inside a real main window whose settings live in memory. Each
// test starts from a layout of two reels, a 12-stop one on column 0 and an 8-stop one on column 1,
// and opens the editor through its menu command. Every question the editor would put to a user
// goes through its replaceable dialogs functions, so the tests answer at once and note what was
// asked.
class ReelEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    form = std::make_unique<TForm1>(std::make_unique<MemorySettingsStore>());
    TCanvasPanel& panel = *form->play()->panel();
    reel = testing_support::add_control<TReel>(panel, 0, QRect(0, 0, 80, 140));
    reel->SetStops(12);
    band = testing_support::add_control<TBandReel>(panel, 1, QRect(100, 0, 80, 280));
    band->SetStops(8);
    // Comes after both reels have their stops, so the layout is registered with the counts the
    // tests expect.
    form->play()->layout().RegisterLayout();
  }
  void TearDown() override {
    if (TEditor* e = editor()) {
      // confirm_answer starts as false, so a question raised while the editor goes away gets a
      // plain yes here. The editor is deleted before the form it is a child of.
      e->dialogs.confirm_close = [] { return true; };
      delete e;
    }
    form.reset();
    reset_settings();
  }
  // Looked up afresh on each call, so a destroyed editor shows as null and no stale pointer is
  // kept.
  TEditor* editor() const { return form->findChild<TEditor*>(); }
  // Triggers the command, then installs the recording dialogs on the editor it finds. Text boxes
  // for errors end up in errors, close questions in confirms. The result is null if no editor
  // appeared.
  TEditor* open() {
    QAction* a = form->command(MenuCommand::kReelEditor);
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    TEditor* e = editor();
    if (e) {
      e->dialogs.error = [this](const QString& t) { errors << t; };
      e->dialogs.confirm_close = [this] {
        ++confirms;
        return confirm_answer;
      };
    }
    return e;
  }

  std::unique_ptr<TForm1> form;
  // Plain pointers to controls on the form's panel: the fixture never deletes them, and they are
  // not to be used after form.reset().
  TReel* reel = nullptr;
  TBandReel* band = nullptr;
  QStringList errors;
  int confirms = 0;
  bool confirm_answer = false;
  testing_support::TempDir dir;
};

TEST_F(ReelEditorWindow, TheCommandOpensOneEditorFromTheLayout) {
  TEditor* e = open();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->windowTitle(), "Reel Editor");
  EXPECT_TRUE(e->isVisible());
  EXPECT_FALSE(e->ApplyEnabled());
  // A cell is 21 pixels high, so 12 stops give 252 and 8 give 168. A column without a reel shows
  // 25 rows, 525 pixels.
  EXPECT_EQ(e->ColumnWidget(0)->height(), 12 * 21) << "the TReel's 12 stops";
  EXPECT_EQ(e->ColumnWidget(1)->height(), 8 * 21);
  EXPECT_EQ(e->ColumnWidget(2)->height(), 25 * 21) << "no reel";
  // A second trigger while the editor is open must not create another one.
  form->command(MenuCommand::kReelEditor)->trigger();
  EXPECT_EQ(form->findChildren<TEditor*>().size(), 1u);
  auto* create = form->findChild<TCreateBandForm*>();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->BandHeight->text(), "56");
  EXPECT_EQ(create->BandWidth->text(), "80");
}

TEST_F(ReelEditorWindow, PressesAndDropsCopyAndClearCells) {
  TEditor* e = open();
  ReelStrips& s = e->strips();
  s.PutCell(2, 3, filled(80, 56, Qt::red));
  // The press is given in pixels: 3 * 21 + 5 is 68, and 68 / 21 falls in row 3.
  ASSERT_TRUE(e->ColumnPress(2, 3 * 21 + 5, Qt::LeftButton));
  EXPECT_TRUE(e->PreviewReady());
  EXPECT_EQ(e->preview(), s.GetCell(2, 3)) << "the pressed cell is in the preview";

  // Arguments are the source column, the target column and the y position. Here y is 83, the last
  // pixel of row 3 (63 to 83), so the target is still the cell the drag began in.
  EXPECT_FALSE(e->CanDrop(2, 2, 3 * 21 + 20)) << "its own cell";
  EXPECT_FALSE(e->Drop(2, 2, 3 * 21));
  EXPECT_FALSE(e->ApplyEnabled());
  EXPECT_TRUE(e->Drop(2, 2, 7 * 21)) << "another cell of the same column";
  EXPECT_EQ(s.GetCell(2, 7), s.GetCell(2, 3));
  EXPECT_TRUE(e->ApplyEnabled());
  EXPECT_TRUE(e->Drop(2, 5, 0));
  EXPECT_EQ(s.GetCell(5, 0), s.GetCell(2, 3));

  QImage pic = filled(80, 56, Qt::blue);
  // The overlay is a drag source of its own, named by kOverlay in place of a column. The drop at y
  // 21 lands in row 1.
  e->overlay() = pic;
  EXPECT_TRUE(e->CanDrop(TEditor::kOverlay, 2, 3 * 21));
  EXPECT_TRUE(e->Drop(TEditor::kOverlay, 4, 21));
  EXPECT_EQ(s.GetCell(4, 1), pic);

  // A right press clears the cell to white and returns false, so no drag begins.
  EXPECT_FALSE(e->ColumnPress(2, 3 * 21, Qt::RightButton));
  EXPECT_EQ(s.GetCell(2, 3), filled(80, 56, Qt::white));
  EXPECT_EQ(s.GetCell(2, 7), filled(80, 56, Qt::red)) << "the drop made a copy";

  EXPECT_TRUE(e->PicturePress(Qt::LeftButton, false));
  EXPECT_FALSE(e->PicturePress(Qt::LeftButton, true)) << "Shift";
  EXPECT_FALSE(e->PicturePress(Qt::RightButton, false));

  s.PutCell(6, 2, pic);
  // Sent to the widget itself, so the mouse handling is covered as well as ColumnPress. The y of
  // 45 lies in row 2.
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 2 * 21 + 3), QPointF(5, 2 * 21 + 3),
                    QPointF(5, 2 * 21 + 3), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(e->ColumnWidget(6), &right);
  EXPECT_EQ(s.GetCell(6, 2), filled(80, 56, Qt::white)) << "a right press on the column";

  // Labels count from 1 and cells from 0: row label 1 clears row 0, and column label 5 clears
  // column 4. Cell (4, 1) is outside row 0, so it still held the blue picture until the column
  // click.
  e->RowLabelClick(1);
  EXPECT_EQ(s.GetCell(5, 0), filled(80, 56, Qt::white));
  e->ColumnLabelClick(5);
  EXPECT_EQ(s.GetCell(4, 1), filled(80, 56, Qt::white));
}

TEST_F(ReelEditorWindow, SavedImagesLoadBackIntoEveryCell) {
  TEditor* e = open();
  e->DefaultClick();
  std::array<QImage, kColumns> before;
  for (int c = 0; c < kColumns; ++c) before[c] = e->strips().strips[c].image;
  // One answer from the save dialog leads to 250 files in its folder.
  e->dialogs.save_file = [this](const QString& filter) {
    EXPECT_EQ(filter, "BMP files (*.bmp)");
    return (dir / "ignored.bmp").string();
  };
  e->SaveImagesClick();
  std::vector<std::string> files;
  // Directory order is unspecified, so loading can't depend on the order of the files in the list.
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    files.push_back(f.path().string());
  EXPECT_EQ(files.size(), 250u);

  // Empties the strips, so a match below can only come from the files.
  e->ClearClick();
  files.push_back((dir / "notes.txt").string());  // named no cell: skipped unread
  e->dialogs.open_files = [&](const QString& filter) {
    EXPECT_EQ(filter, "Reel Images (*.bmp)");
    return files;
  };
  e->LoadImagesClick();
  EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
  for (int c = 0; c < kColumns; ++c)
    EXPECT_EQ(e->strips().strips[c].image.convertToFormat(QImage::Format_RGB32), before[c])
        << "column " << c;
}

TEST_F(ReelEditorWindow, BandsGoThroughTheirDialogs) {
  TEditor* e = open();
  QImage src(100, 1000, QImage::Format_RGB32);
  src.fill(Qt::darkCyan);
  ASSERT_TRUE(src.save(QString::fromStdString((dir / "band.bmp").string()), "BMP"));
  e->dialogs.open_file = [this](const QString&) { return (dir / "band.bmp").string(); };
  bool ok = false;
  // ok is captured by reference: the same function first cancels and then accepts. The fields are
  // filled both times, so a cancel has to be ignored even with valid choices in the dialog.
  e->dialogs.run = [&](QDialog& d) {
    auto* f = dynamic_cast<TLoadBandForm*>(&d);
    if (f) {
      f->Reel->setCurrentIndex(2);
      f->Stops->setCurrentIndex(3);  // 20
    }
    return ok;
  };
  e->LoadBandClick();
  EXPECT_EQ(e->ColumnWidget(2)->height(), 25 * 21) << "a cancelled dialog changes nothing";
  ok = true;
  e->LoadBandClick();
  EXPECT_EQ(e->ColumnWidget(2)->height(), 20 * 21);
  // Row 19 is the last of the 20 stops, so the band was spread over the whole column, in cells of
  // 80 x 56 whatever the source's size.
  EXPECT_EQ(e->strips().GetCell(2, 19), filled(80, 56, Qt::darkCyan));
  EXPECT_TRUE(e->ApplyEnabled());

  // Stays empty unless the save dialog is reached, which shows that bad sizes are refused before a
  // file name is asked for.
  std::string saved_to;
  e->dialogs.save_file = [&](const QString&) {
    saved_to = (dir / "out.bmp").string();  // the dialog adds the suffix
    return saved_to;
  };
  struct Sizes {
    const char *height, *width;
    bool written;
  } sizes[] = {{"abc", "80", false}, {"56", "-3", false}, {"0", "80", false}, {"30", "40", true}};
  for (auto sz : sizes) {
    // Both records are emptied for each case, so an earlier error or file name can't count for a
    // later one.
    errors.clear();
    saved_to.clear();
    e->dialogs.run = [&](QDialog& d) {
      auto* f = dynamic_cast<TCreateBandForm*>(&d);
      if (!f) return false;
      f->Reel->setCurrentIndex(2);
      f->Stops->setCurrentIndex(3);
      f->BandHeight->setText(sz.height);
      f->BandWidth->setText(sz.width);
      return true;
    };
    e->SaveBandsClick();
    EXPECT_EQ(!saved_to.empty(), sz.written) << sz.height << " x " << sz.width;
    EXPECT_EQ(errors.isEmpty(), sz.written) << sz.height << " x " << sz.width;
  }
  QImage out(QString::fromStdString((dir / "out.bmp").string()));
  // 20 stops of height 30 make 600 rows, at width 40. Row 590 below belongs to stop 19, since 590
  // / 30 is 19.
  EXPECT_EQ(out.size(), QSize(40, 600));
  EXPECT_EQ(out.pixelColor(20, 590), QColor(Qt::darkCyan));
}

TEST_F(ReelEditorWindow, ApplyWritesTheReelsAndMarksTheLayoutEdited) {
  TEditor* e = open();
  e->DefaultClick();
  e->strips().PutCell(0, 0, filled(80, 56, Qt::red));
  e->strips().PutCell(1, 7, filled(80, 56, Qt::green));
  ASSERT_TRUE(e->ApplyEnabled());
  e->ApplyClick();
  EXPECT_FALSE(e->ApplyEnabled());
  EXPECT_TRUE(form->model().LayoutEdited);
  EXPECT_EQ(reel->GetByIndex(0).convertToFormat(QImage::Format_RGB32), filled(80, 56, Qt::red));
  // A band reel holds its stops in one tall image, so stop 7 starts at 7 * 56 = 392.
  EXPECT_EQ(band->Band().copy(0, 7 * 56, 80, 56), filled(80, 56, Qt::green));
}

TEST_F(ReelEditorWindow, ClosingWithChangesAsksFirst) {
  TEditor* e = open();
  // Clearing counts as a change, even in an editor just opened.
  e->ClearClick();
  confirm_answer = false;
  e->close();
  EXPECT_EQ(confirms, 1);
  EXPECT_EQ(editor(), e) << "Cancel keeps the editor";
  EXPECT_TRUE(e->isVisible());
  confirm_answer = true;
  e->close();
  // The closed editor is destroyed by a deferred delete, and no event loop runs here to carry it
  // out, so the event is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor(), nullptr) << "closing destroys it";
  TEditor* again = open();
  ASSERT_NE(again, nullptr) << "the main window forgot the old one";
  again->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(confirms, 2) << "nothing to apply: no question";
  EXPECT_EQ(editor(), nullptr);
}

}  // namespace
