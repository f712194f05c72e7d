// The property inspector without widgets: one fields record per tab, loaded from the shown
// component and written back to it and to the main window's tables on Apply, and the controls
// that act at once. The dialog only copies texts and runs the pickers.
#pragma once

#include <QImage>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "components/component.h"

class LayoutEdit;

namespace inspector {

enum class Tab {
  kLamp,
  kLabel,
  kCheckBox,
  kBitmap,
  kLedDigit,
  kLedLamp,
  kLedSeg,
  kAlpha,
  kDotAlpha,
  kBfmLed,
  kReel,
  kBandReel,
  kFrame,
  kBackground,
  kButton,
  kDiscReel,
  kDotMatrix,
  kNone,
  kCount
};
constexpr int kTabCount = static_cast<int>(Tab::kCount);

const char* TabCaption(Tab t);
Tab TabFor(const TComponent& c);

// A decimal integer field; def when the text is not one.
int ReadInt(const std::string& text, int def);
// "0x" and hexadecimal digits; def when the text is not one.
int ReadHex(const std::string& text, int def);
std::string KeyText(int key);  // "0x%02x", blank for 0
// What a key field takes for a virtual-key code, or nothing for the keys it ignores.
std::optional<std::string> CapturedKey(int vk);

// The coin list: an empty first entry, then one per auxiliary input.
const std::vector<std::string>& CoinItems();
const std::vector<std::string>& LampShapeItems();
const std::vector<std::string>& FrameShapeItems();

// Cells DigitWidth wide, eight per column; null for a width of 0 or an empty strip.
QImage AlphaPreview(const QImage& strip, int digit_width);

struct LampFields {
  int shape = 0;
  TColor off = colors::clWhite, colour1 = 0, colour2 = colors::clWhite;
  std::string points, round, angle;
  bool transparent = false, no_outline = false, graphic = false, auto_size = false;
  std::string lamp1, lamp2, button, key;
  int coin = 0;
  bool button_enabled = true, coin_enabled = true;
  QImage off_image, on_image1, on_image2;
  int state = 0;  // the red state label
};

struct LabelFields {
  bool transparent = false;
  TColor background = colors::clBtnFace, text = colors::clWindowText;
  std::string lamp;
};

struct CheckBoxFields {
  std::string number;
};

struct BitmapFields {
  QImage picture;
  bool transparent = false, auto_size = false;
};

struct DigitFields {
  bool left_dp = false, seg16 = false, dp_on = false, programmable = false;
  TColor colour = colors::clRed;
  std::string thickness, hspacing, vspacing, spacing, digit;
  std::array<std::string, 16> seg;
  std::array<bool, 16> seg_enabled{};
};

struct LedLampFields {
  std::string lamp;
  TColor colour = colors::clRed;
};

struct LedSegFields {
  std::string digit;
  int selected = 255;
  std::array<bool, 8> enabled{};
  std::array<TColor, 8> colour{};
};

struct AlphaFields {
  QImage preview;
  std::string number, width;
  TColor colour = 0;
  bool reversed = false;
};

struct DotAlphaFields {
  std::string number, size_x, size_y;
  TColor colour = 0;
};

struct BfmLedFields {
  std::string size_x, size_y, spacing;
  TColor colour = 0;
};

struct DotMatrixFields {
  std::string size;
};

struct ReelFields {
  bool fancy = false;
  std::string number, stops, rheight, offset, border, flag, winlines, winline_size, coverage;
  std::string motor_steps;
  TColor border_colour = 0;
  bool toggle = false, smooth = false, lamps = false, invert = false, horizontal = false;
  bool reverse = false, custom = false;
  QImage mask;
  std::array<std::string, 3> lamp;
};

struct BandReelFields {
  std::string number, stops, offset, border, motor_steps;
  TColor border_colour = 0;
  QImage mask;
  bool lamps = false, vertical = false, reverse = false;
  std::array<std::string, 5> lamp;
};

struct FrameFields {
  bool raised = false;
  int shape = 0;
};

struct BackgroundFields {
  QImage picture;
  TColor colour = colors::clBtnFace;
};

struct ButtonFields {
  std::string number, lamp1, lamp2, key;
  int coin = 0;
  bool number_enabled = true, coin_enabled = true;
  TColor on = colors::clWhite, off = colors::clBtnFace;
  int shape = 0;
  QImage off_bitmap, on_bitmap, on_bitmap2;
  bool lock = false, graphic = false;
  int state = 0;
};

struct DiscReelFields {
  std::string outer_h, outer_l, inner_h, inner_l, lamp_size, outline, offset, lamp_offset;
  std::string darkness, stops, steps, number;
  bool invert = false;
  QImage source, overlay, lamp_mask;
  std::array<int, 24> lamp_numbers{};  // DiscLampNumbers; 256 = blank
  int seg_num = 1;
  std::string lamp;
};

// The lamp and button previews, by the component image each stands for.
enum PreviewTag { kOffImage, kOnImage1, kOnImage2, kOffBitmap, kOnBitmap, kOnBitmap2 };

class PropertiesModel {
 public:
  explicit PropertiesModel(LayoutEdit& layout) : layout_(layout) {}

  // The main form's size, shown and set by the Background tab.
  std::function<std::pair<int, int>()> form_size;
  std::function<void(int w, int h)> set_form_size;

  std::string Px, Py, PWidth, PHeight;
  std::string Caption;
  FontInfo CaptionFont;

  LampFields lamp;
  LabelFields label;
  CheckBoxFields check;
  BitmapFields bitmap;
  DigitFields digit;
  LedLampFields led_lamp;
  LedSegFields led_seg;
  AlphaFields alpha;
  DotAlphaFields dot_alpha;
  BfmLedFields bfm;
  DotMatrixFields dot_matrix;
  ReelFields reel;
  BandReelFields band;
  FrameFields frame;
  BackgroundFields background;
  ButtonFields button;
  DiscReelFields disc;

  TComponent* ShownComponent() const { return shown_; }
  Tab ShownTab() const { return tab_; }

  void Update();
  // The component is about to be freed: nothing may act on it any more.
  void Forget(const TComponent* c);
  // Flags the layout edited and writes the tab; a refusal (the disc reel's number) comes back
  // as the error text, with nothing written.
  std::optional<std::string> OKClick();

  void ShowBounds(int left, int top, int right, int bottom);
  void PxChange();
  void PyChange();
  void PWidthChange();
  void PHeightChange();

  // Previews (component images): a picture that was read, or emptied with null.
  void SetPreview(PreviewTag tag, const QImage* img);
  void SetBitmapPicture(const QImage& img);
  void SetAlphaBitmap(const QImage& img);
  void ResetPanelColour() { background.colour = colors::clBtnFace; }

  void OnLabel1MouseDown(int state);
  void BitmapButtonMouseDown(int state);
  void ShapeChange();  // lamp or frame shape list, by the shown tab
  void PointsChange();
  void RoundnessChange();
  void TransparentClick();
  void GraphicClick();
  void FrameRaisedClick();
  void CheckBox3Click();  // the button tab's "Graphic"
  void HeightAdjustClick();
  void TestButtonMouseDown();
  void SegClick(int segment);
  void SegDblClick(int segment);
  void LEDColourMouseDown();
  void Seg16Click();
  void NumberChange();
  void LButtonChange();
  void UpDownClick(int position);
  void LampChange();
  void TestDown();
  void TestUp();

 private:
  void load();
  bool live() const;
  void load_lamp(TComponent* c);
  void load_button(TComponent* c);
  void load_reel(TComponent* c);
  void load_disc(TComponent* c);
  void apply_lamp(TComponent* c);
  void apply_label(TComponent* c);
  void apply_check(TComponent* c);
  void apply_digit(TComponent* c);
  void apply_led_lamp(TComponent* c);
  void apply_led_seg(TComponent* c);
  void apply_reel(TComponent* c);
  void apply_band(TComponent* c);
  void apply_background();
  void apply_button(TComponent* c);
  void apply_disc(TComponent* c);
  void renumber_reel(TComponent* c, int number);

  LayoutEdit& layout_;
  TComponent* shown_ = nullptr;
  Tab tab_ = Tab::kNone;
};

}  // namespace inspector
