/*
 * Holds the editable pictures of ten reel columns and converts them to and from the layout's
 * reels, band pictures and single cell files. StripOfReel reads a reel into a strip, the
 * ReelStrips methods edit or cut its cells, and ApplyStrip writes the column back. Strips are
 * vertical, with cell 0 at the top, and new ones use cells of 80 by 56 pixels. Null images stand
 * for missing pictures throughout, and the drawing helpers leave their target alone when given
 * one. The Add functions paint decorations straight onto a preview image, independent of the
 * strips.
 */
#include "ui/reel_editor/reel_strips.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "components/picture_file.h"
#include "components/platform_color.h"
#include "components/tbandreel.h"
#include "components/tfancyreel.h"
#include "components/treel.h"

namespace reel_editor {

namespace {

// StopsOfIndex looks these up by position, so index 2 gives 16. None exceeds kSymbols, the limit
// LoadBand and ComposeBand enforce.
constexpr std::array<int, 6> kStops = {8, 12, 16, 20, 24, 25};

QImage white(int w, int h) {
  // A zero width or height makes a null QImage, so a strip of no cells has a null picture that
  // later code must test for.
  QImage img(std::max(w, 0), std::max(h, 0), QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

bool column_ok(int c) {
  return c >= 0 && c < kColumns;
}

// The picture stretched over `target` of dst; a null picture leaves dst alone.
void stretch_into(QImage& dst, const QRect& target, const QImage& pic) {
  if (pic.isNull() || dst.isNull()) return;
  QPainter p(&dst);
  p.drawImage(target, pic);
}

}  // namespace

int NumberOr(const QString& s, int fallback) {
  bool ok = false;
  // toInt returns 0 on failure, so ok is what tells a typed "0" from bad text. " 12 " gives 12,
  // "12px" gives the fallback.
  int v = s.trimmed().toInt(&ok);
  return ok ? v : fallback;
}

int StopsOfIndex(int index) {
  return index >= 0 && index < static_cast<int>(kStops.size()) ? kStops[static_cast<size_t>(index)]
                                                               : 0;
}

Strip WhiteStrip(int cells) {
  Strip s;
  s.cells = std::max(cells, 0);
  s.image = white(kCellWidth, s.cells * kCellHeight);
  return s;
}

// Kind and the control's real type must agree. A mismatch, a null control or an unknown kind
// leaves the switch and yields a blank strip of 25 cells.
Strip StripOfReel(ReelKind kind, TComponent* control) {
  switch (kind) {
    case kReelKindReel:
      if (auto* reel = dynamic_cast<TReel*>(control)) {
        Strip s = WhiteStrip(std::clamp(reel->GetStops(), 0, kSymbols));
        // A symbol without a picture leaves its cell white, because stretch_into ignores null
        // pictures.
        for (int j = 0; j < s.cells; ++j)
          stretch_into(s.image, QRect(0, j * kCellHeight, kCellWidth, kCellHeight),
                       reel->GetByIndex(j));
        return s;
      }
      break;
    case kReelKindFancy:
      if (auto* reel = dynamic_cast<TFancyReel*>(control)) {
        // Cut or extended to whole cells; rows it gains are empty.
        Strip s;
        // The clamp bounds the memory taken: 256 cells of 56 rows make at most 14336 rows.
        s.cells = std::clamp(reel->GetStops(), 0, kMaxCells);
        const QImage& band = reel->Band();
        // The band keeps its width and is drawn unscaled from the top. With 20 stops the strip has
        // 1120 rows, so a 1000-row band leaves 120 white rows and a longer one is cut.
        s.image = white(band.isNull() ? kCellWidth : band.width(), s.cells * kCellHeight);
        if (!band.isNull() && !s.image.isNull()) {
          QPainter p(&s.image);
          p.drawImage(0, 0, band);
        }
        return s;
      }
      break;
    case kReelKindBand:
      if (auto* reel = dynamic_cast<TBandReel*>(control)) {
        // Without a band of its own there would be nothing to draw on.
        if (reel->Band().isNull()) return WhiteStrip(std::clamp(reel->GetStops(), 0, kMaxCells));
        Strip s;
        s.cells = std::clamp(reel->GetStops(), 0, kMaxCells);
        // Unlike a fancy reel's band, this one keeps its own height, so its cells need not be 56
        // rows high.
        s.image = reel->Band().convertToFormat(QImage::Format_RGB32);
        return s;
      }
      break;
    case kReelKindDisc: {
      Strip s;
      // A disc strip keeps zero cells and a null picture, so GetCell and PutCell refuse it.
      s.disc = true;
      return s;
    }
    default:
      break;
  }
  return WhiteStrip(kSymbols);
}

ReelStrips::ReelStrips() {
  for (auto& s : strips) s = WhiteStrip(kSymbols);
}

QImage ReelStrips::GetCell(int c, int i) const {
  if (!column_ok(c)) return {};
  const Strip& s = strips[static_cast<size_t>(c)];
  if (s.cells <= 0 || i < 0 || i >= s.cells || s.image.isNull()) return {};
  // The height is derived from the picture, since a band may use another cell size: 800 rows in 16
  // cells give 50 each. Division rounds down, so leftover rows at the bottom belong to no cell.
  const int h = s.image.height() / s.cells;
  // Reached when the picture has fewer rows than cells.
  if (h <= 0) return {};
  return s.image.copy(0, i * h, s.image.width(), h);
}

bool ReelStrips::PutCell(int c, int i, const QImage& pic) {
  if (!column_ok(c) || pic.isNull()) return false;
  Strip& s = strips[static_cast<size_t>(c)];
  // The last test covers a band picture shorter than cells * kCellHeight, where a cell within the
  // count could start below the final row and nothing would be drawn.
  if (i < 0 || i >= s.cells || i * kCellHeight >= s.image.height()) return false;
  stretch_into(s.image, QRect(0, i * kCellHeight, kCellWidth, kCellHeight), pic);
  return true;
}

void ReelStrips::ClearCell(int c, int i) {
  // PutCell does the range checks, so ClearRow may pass a row that some columns lack.
  PutCell(c, i, white(kCellWidth, kCellHeight));
}

void ReelStrips::ClearRow(int i) {
  for (int c = 0; c < kColumns; ++c) ClearCell(c, i);
}

void ReelStrips::ClearColumn(int c) {
  // Fills the whole picture, whatever its cell height, and keeps its size and cell count.
  if (column_ok(c)) strips[static_cast<size_t>(c)].image.fill(Qt::white);
}

void ReelStrips::ClearAll() {
  for (int c = 0; c < kColumns; ++c) ClearColumn(c);
}

QFont NumberFont(int pixel_height) {
  QFont f;
  if (QFontDatabase::hasFamily("Challenge Extra Bold")) f.setFamily("Challenge Extra Bold");
  f.setBold(true);
  // A pixel size rather than a point size keeps the digits the same height in a cell whatever the
  // screen resolution.
  f.setPixelSize(pixel_height);
  return f;
}

int NumberColour(int i) {
  static constexpr std::array<TColor, 4> kCycle = {colors::clRed, colors::clYellow, colors::clGreen,
                                                   colors::clBlue};
  // The second modulo keeps the index in 0 to 3 for negative i as well: -1 gives 3, blue. Cell 5
  // gives 1, yellow.
  return kCycle[static_cast<size_t>(((i % 4) + 4) % 4)];
}

void ReelStrips::Default() {
  const QFont font = NumberFont(60);
  const QFontMetrics fm(font);
  for (int c = 0; c < kColumns; ++c) {
    Strip& s = strips[static_cast<size_t>(c)];
    // Counts the whole 56-row cells the picture holds, not s.cells; an empty strip gives 0, so no
    // painter is opened on a null image.
    const int n = s.image.height() / kCellHeight;
    for (int i = 0; i < n; ++i) {
      QImage cell = white(kCellWidth, kCellHeight);
      {
        // The inner block ends this painter before the finished cell is drawn into the strip.
        // Drawing on a separate cell also clips digits that would spill into a neighbour.
        QPainter p(&cell);
        p.setFont(font);
        p.setPen(QColor::fromRgb(color_to_argb(NumberColour(i))));
        const QString text = QString::number(i + 1);
        const int x = (kCellWidth - fm.horizontalAdvance(text)) / 2;
        // y is the top of the text line, but drawText expects the baseline, hence the added
        // ascent.
        const int y = (kCellHeight - fm.height()) / 2;
        p.drawText(x, y + fm.ascent(), text);
      }
      QPainter p(&s.image);
      p.drawImage(0, i * kCellHeight, cell);
    }
  }
}

bool ReelStrips::LoadBand(int c, int stops, const QImage& band) {
  if (!column_ok(c) || stops <= 0 || stops > kSymbols || band.isNull()) return false;
  // A 1200-row band with 24 stops gives 50 rows per cell, each then stretched to 56. Rows left
  // over by the division are dropped.
  const int ch = band.height() / stops;
  if (ch <= 0) return false;
  // Built aside after the checks, so a refused band leaves the column as it was. The new strip
  // also has disc false, whatever the column held before.
  Strip fresh = WhiteStrip(stops);
  for (int i = 0; i < stops; ++i)
    stretch_into(fresh.image, QRect(0, i * kCellHeight, kCellWidth, kCellHeight),
                 band.copy(0, i * ch, band.width(), ch));
  strips[static_cast<size_t>(c)] = fresh;
  return true;
}

QImage ReelStrips::ComposeBand(int c, int stops, int cell_height, int band_width) const {
  // Dividing the limit by stops avoids a product that could overflow. With 25 stops a cell may be
  // at most 655 rows high.
  if (!column_ok(c) || stops <= 0 || stops > kSymbols || cell_height <= 0 || band_width <= 0 ||
      band_width > kMaxBandSide || cell_height > kMaxBandSide / stops)
    return {};
  QImage band(band_width, cell_height * stops, QImage::Format_RGB888);
  band.fill(Qt::white);
  // Stops beyond the strip get a null cell and stay white, so the band still has its full height.
  for (int i = 0; i < stops; ++i)
    stretch_into(band, QRect(0, i * cell_height, band_width, cell_height), GetCell(c, i));
  return band;
}

// "sym312.bmp" reads 312: column 3, cell 11. Text in front of the last three digits is ignored.
std::optional<std::pair<int, int>> CellOfFileName(const std::string& path) {
  if (path.size() <= 6) return std::nullopt;
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot < 3) return std::nullopt;
  int n = 0;
  for (size_t k = dot - 3; k < dot; ++k) {
    const char ch = name[k];
    if (ch < '0' || ch > '9') return std::nullopt;
    n = n * 10 + (ch - '0');
  }
  // The last two digits count from 1, so "300" gives cell -1 and "126" gives cell 25, both
  // refused. The highest accepted name is 925, column 9 and cell 24.
  const int cell = n % 100 - 1;
  if (n <= 0 || n > 925 || cell < 0 || cell >= kSymbols) return std::nullopt;
  return std::make_pair(n / 100, cell);
}

QImage ReadPicture(const std::string& path, std::string* refusal) {
  std::string why;
  QImage img = load_picture(path, why);
  // Copied whatever the outcome, so text from an earlier call does not linger in the caller's
  // string.
  if (refusal) *refusal = why;
  return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB32);
}

std::string CellFileName(int c, int i) {
  char buf[32];
  // Counterpart of CellOfFileName: column 3 and cell 11 give "312.bmp". The zero padding keeps
  // three digits for cells below 10.
  std::snprintf(buf, sizeof buf, "%d%02d.bmp", c, i + 1);
  return buf;
}

void AddOverlay(QImage& preview, const QImage& overlay) {
  if (preview.isNull() || overlay.isNull()) return;
  // The bottom-left pixel's colour is the see-through one.
  QImage keyed = overlay.convertToFormat(QImage::Format_ARGB32);
  // Alpha is forced to opaque here and in the comparison, so matching goes by colour alone.
  // Matching pixels become 0, fully transparent, and let the preview show through.
  const QRgb key = keyed.pixel(0, keyed.height() - 1) | 0xFF000000u;
  for (int y = 0; y < keyed.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x)
      if ((row[x] | 0xFF000000u) == key) row[x] = 0;
  }
  QPainter p(&preview);
  p.drawImage(0, 0, keyed);
}

void AddBox(QImage& preview, const QString& thickness, const QString& offset) {
  if (preview.isNull()) return;
  const int t = NumberOr(thickness, 10), o = NumberOr(offset, 6);
  const int w = preview.width(), h = preview.height();
  QPainter p(&preview);
  QPen pen(Qt::black);
  // Negative thickness becomes 0, which Qt still draws as a line one pixel wide.
  pen.setWidth(std::max(t, 0));
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  // The pen is centred on this path, so with thickness 10 and offset 6 the left edge covers about
  // 1 to 11 pixels from the border.
  QPolygon line(
      {QPoint(o, o), QPoint(w - o, o), QPoint(w - o, h - o), QPoint(o, h - o), QPoint(o, o)});
  p.drawPolyline(line);
}

void AddSymbol(QImage& preview, const QFont& font, QColor panel, QColor text_colour,
               const QString& text) {
  if (preview.isNull()) return;
  const int w = preview.width(), h = preview.height();
  QPainter p(&preview);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  const int d = p.fontMetrics().height() + 10;  // the height of "W" is the line height
  p.setPen(panel);
  p.setBrush(panel);
  // A QRect made from two points includes both, so QPoint(1, 1) is taken off the far corner. With
  // w = 80 and d = 30 the circle spans x 45 to 74, exactly 30 pixels.
  p.drawEllipse(QRect(QPoint(w - d - 5, h - d - 5), QPoint(w - 5, h - 5) - QPoint(1, 1)));
  p.setPen(text_colour);
  p.drawText(QRect(QPoint(w - d - 2, h - d - 1), QPoint(w - 7, h - 6) - QPoint(1, 1)),
             Qt::AlignCenter | Qt::TextExpandTabs, text);
}

void AddText(QImage& preview, const QFont& font, QColor panel, QColor text_colour,
             const QString& text) {
  if (preview.isNull()) return;
  const int w = preview.width(), h = preview.height();
  QPainter p(&preview);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font);
  const QFontMetrics fm = p.fontMetrics();
  const int d = fm.height() + 10;
  const int tw = fm.horizontalAdvance(text) + 10;
  // Both sides are measured from the centre with tw / 2 rounded down, so an odd tw gives a box one
  // pixel narrower but still centred.
  const int left = w / 2 - tw / 2;
  p.setPen(panel);
  p.setBrush(panel);
  // The corner ellipse is tw/2 x d/2: radii of half that.
  p.drawRoundedRect(QRect(QPoint(left, h - d - 5), QPoint(w / 2 + tw / 2, h - 5) - QPoint(1, 1)),
                    tw / 4.0, d / 4.0);
  p.setPen(text_colour);
  p.drawText(QRect(QPoint(left + 2, h - d), QPoint(left + 2 + tw - 5, h - 5) - QPoint(1, 1)),
             Qt::AlignCenter | Qt::TextExpandTabs, text);
}

// False means nothing was written: bad column, no control, a kind without a strip, or a control
// whose type does not match the kind.
bool ApplyStrip(const ReelStrips& strips, int c, ReelKind kind, TComponent* control) {
  if (!column_ok(c) || !control) return false;
  if (kind == kReelKindReel) {
    auto* reel = dynamic_cast<TReel*>(control);
    if (!reel) return false;
    // Every symbol slot a file may name; those past the strip become empty.
    for (int i = 0; i < kSymbols; ++i) {
      // GetCell returns null past the strip's end, and the null pointer then empties that slot, so
      // symbols from a longer earlier strip do not remain.
      const QImage cell = strips.GetCell(c, i);
      reel->SetByIndex(i, cell.isNull() ? nullptr : &cell);
    }
    reel->DrawReels();
    reel->Invalidate();
    return true;
  }
  // The two band reels take the column picture whole, at its current height, rather than cell by
  // cell.
  const QImage& band = strips.strips[static_cast<size_t>(c)].image;
  if (kind == kReelKindFancy) {
    auto* reel = dynamic_cast<TFancyReel*>(control);
    if (!reel) return false;
    reel->SetBand(&band);
    reel->Invalidate();
    return true;
  }
  if (kind == kReelKindBand) {
    auto* reel = dynamic_cast<TBandReel*>(control);
    if (!reel) return false;
    reel->SetBand(&band);
    reel->Invalidate();
    return true;
  }
  return false;
}

}  // namespace reel_editor
