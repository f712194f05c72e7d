// The reel editor's pictures without a window: ten strips of symbol cells, the band cut and
// compose, the cell file names, the preview drawing and the copy back into the layout's reels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "machine/layout_tables.h"

class TComponent;

namespace reel_editor {

constexpr int kColumns = 10;
constexpr int kCellWidth = 80;
constexpr int kCellHeight = 56;
constexpr int kScreenRow = 21;  // screen rows of one cell in a column image
constexpr int kColumnWidth = 30;
constexpr int kSymbols = 25;  // cells a file name or a TReel addresses
// A reel's Stops is not bounded by its file: a strip holds at most this many cells.
constexpr int kMaxCells = 256;
// A band the editor composes may be at most this large either way.
constexpr int kMaxBandSide = 16384;

// An edit's text as a number, or fallback when it is not one.
int NumberOr(const QString& s, int fallback);
// The S the band dialogs' Stops item index selects; 0 for an index outside the list.
int StopsOfIndex(int index);

struct Strip {
  QImage image;
  int cells = 0;  // S: the column image is cells * kScreenRow high
  bool disc = false;
};

// A white strip of `cells` cells, kCellWidth wide.
Strip WhiteStrip(int cells);
// The strip a reel slot starts with; `control` is the slot's component, null for none.
Strip StripOfReel(ReelKind kind, TComponent* control);

class ReelStrips {
 public:
  ReelStrips();
  std::array<Strip, kColumns> strips;

  // Cell i of column c at the strip's own cell height; null outside the strip.
  QImage GetCell(int c, int i) const;
  // Stretches pic into cell i; false (nothing written) outside the strip.
  bool PutCell(int c, int i, const QImage& pic);
  void ClearCell(int c, int i);
  void ClearRow(int i);
  void ClearColumn(int c);
  void ClearAll();
  // Numbered cells in the cycle of four colours.
  void Default();
  // Column c becomes `stops` cells cut from the band; false when the band has fewer rows
  // than stops or the column or stops are out of range.
  bool LoadBand(int c, int stops, const QImage& band);
  // A band_width x cell_height*stops picture of column c's cells; null when a size is not
  // positive or too large.
  QImage ComposeBand(int c, int stops, int cell_height, int band_width) const;
};

// The column and cell a "Load Images" file name addresses, by the three digits in front of its
// extension; nothing for names that address no cell.
std::optional<std::pair<int, int>> CellOfFileName(const std::string& path);
// "%d%02d.bmp" of column c and cell i + 1.
std::string CellFileName(int c, int i);
// A picture file the user picked, in any format the system reads, as the strips keep
// pictures; null when it cannot be read, with the reason in `refusal` where one is known.
QImage ReadPicture(const std::string& path, std::string* refusal = nullptr);

// The numbers' font: "Challenge Extra Bold" or, when the system lacks it, its bold default.
QFont NumberFont(int pixel_height);
// 0x00BBGGRR of the number colour of cell i.
int NumberColour(int i);

// Preview drawing; the preview is painted in place.
void AddOverlay(QImage& preview, const QImage& overlay);
// Thickness and offset as typed; not numbers give 10 and 6.
void AddBox(QImage& preview, const QString& thickness, const QString& offset);
// The symbol badge: a filled circle in the bottom right corner with the text in it.
void AddSymbol(QImage& preview, const QFont& font, QColor panel, QColor text_colour,
               const QString& text);
// The text label: a filled rounded box at the bottom centre with the text in it.
void AddText(QImage& preview, const QFont& font, QColor panel, QColor text_colour,
             const QString& text);

// Copies column c into the reel of that slot; false for a disc reel or an empty slot.
bool ApplyStrip(const ReelStrips& strips, int c, ReelKind kind, TComponent* control);

}  // namespace reel_editor
