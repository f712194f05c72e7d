// The lamp picture tools without their menus: the export and import file names, the pictures
// cut from the panel background, the off-picture mask and the changes they make to TLamp2
// lamps and to the picture reels.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/own_files.h"

class TCanvasPanel;
class TComponent;
class TLamp2;

namespace lamp_images {

constexpr int32_t kGraphicLampBit = 1 << 18;
constexpr int kLamps = 320;
constexpr int kNewLampColour = 0x00FFFF;

struct LampFileName {
  int left = 0, top = 0, lamp = 0, serial = 0;
  bool operator==(const LampFileName&) const = default;
};

// "L_T_N_k.bmp".
std::string ExportName(int left, int top, int lamp, int serial);
// The lamp's export names, serial 1, 2 ...
own_files::Namer ExportNames(int left, int top, int lamp);
// Four decimal numbers joined by underscores in front of the extension's dot; the lamp must be
// 0-319. Nothing for any other name.
std::optional<LampFileName> ParseLampFileName(const std::string& file_name);

struct ImportStep {
  enum Kind { kBackground, kLamp, kSkip } kind = kSkip;
  std::string path;
  LampFileName where;
  std::string message;  // why a file is skipped
};
// What importing the files in turn does with each of them.
std::vector<ImportStep> PlanImport(const std::vector<std::string>& paths);

// The background under bounds, unscaled; nothing when bounds do not lie wholly on it.
std::optional<QImage> CropUnder(const QImage& background, const QRect& bounds);
// A 24-bit picture of bounds' size holding the background under it; black where it reaches
// beyond the background.
QImage CropForReel(const QImage& background, const QRect& bounds);
// The off picture masked by the on picture over (0, 0, width, height): it keeps its pixels
// where the on picture is opaque and takes the on picture's see-through colour (its bottom-left
// pixel) elsewhere. Clipped to the smaller picture; null when the on picture is empty.
QImage MaskOff(const QImage& on, const QImage& off, int width, int height);

// The panel's TLamp2 lamps, by exact class name.
std::vector<TLamp2*> Lamps(const TCanvasPanel& panel);
// Copies the background under the lamp into its on or off picture; false when the lamp does
// not lie wholly on the background.
bool ExtractLampImage(TLamp2& lamp, const QImage& background, bool on);
// For every lamp of the panel; the count extracted.
int ExtractLampImages(TCanvasPanel& panel, bool on);

struct ExportResult {
  int count = 0;
  std::string error;  // the first write that failed: "cannot write NAME: reason"
};
// Every lamp's on picture under its next free name and the background as "background.bmp".
// Lamps without an on picture write no file.
ExportResult ExportLamps(TCanvasPanel& panel, const std::filesystem::path& folder);
// "<count> lamp(s) exported to <folder>".
std::string ExportMessage(int count, const std::filesystem::path& folder);

// Masks the off picture of every see-through lamp; lamps without an on picture are skipped.
void MaskOffImages(TCanvasPanel& panel);
// Every lamp becomes a see-through picture lamp without a caption.
void ChangeToGraphic(TCanvasPanel& panel);
// The imported picture on a freshly created lamp, placed where its file name says.
void MakePictureLamp(TLamp2& lamp, const QImage& picture, const LampFileName& where);
// The background under a picture reel becomes its background or overlay; false for any
// other component.
bool SetReelBackground(TComponent& c, const QImage& background);

}  // namespace lamp_images
