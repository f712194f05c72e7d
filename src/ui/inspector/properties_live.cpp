// The inspector's controls that reach the shown component at once, without Apply.
#include <algorithm>

#include "components/gdi.h"
#include "components/platform_controls.h"
#include "components/talpha.h"
#include "components/tcanvaspanel.h"
#include "components/tdiscreel.h"
#include "components/tfancyreel.h"
#include "components/tframe2.h"
#include "components/tmanyshape.h"
#include "components/tzcshapebitcolbtn.h"
#include "ui/inspector/properties_model.h"
#include "ui/layout_edit.h"

namespace inspector {

namespace {
// Smaller sizes are passed over while one types: for 120, the first 1 changes nothing, then 12 and
// 120 are applied.
constexpr int kMinSide = 6;
// Marks a disc position without a lamp. LampChange stores it for unusable text and UpDownClick
// shows it as a blank field.
constexpr int kBlankDiscLamp = 256;
}  // namespace

// Guards the four bounds fields. During a drag a changed field must not move the component in
// turn, and on the background tab the size fields mean the window.
bool PropertiesModel::live() const {
  return shown_ && !layout_.Dragging && tab_ != Tab::kBackground;
}

// Takes edges and shows position and size: 10, 20, 110, 70 becomes left 10, top 20, width 100,
// height 50. The background has no position, so its fields are blank and the size comes from
// form_size when that is set.
void PropertiesModel::ShowBounds(int left, int top, int right, int bottom) {
  if (shown_ && tab_ == Tab::kBackground) {
    Px.clear();
    Py.clear();
    const auto [w, h] = form_size ? form_size() : std::pair<int, int>{right - left, bottom - top};
    PWidth = std::to_string(w);
    PHeight = std::to_string(h);
    return;
  }
  Px = std::to_string(left);
  Py = std::to_string(top);
  PWidth = std::to_string(right - left);
  PHeight = std::to_string(bottom - top);
}

void PropertiesModel::PxChange() {
  // An emptied field is passed over, since a new number is probably being typed. Other text that
  // is no number counts as 5.
  if (!live() || Px.empty()) return;
  shown_->SetBounds(ReadInt(Px, 5), shown_->Top, shown_->Width, shown_->Height);
}

void PropertiesModel::PyChange() {
  if (!live() || Py.empty()) return;
  shown_->SetBounds(shown_->Left, ReadInt(Py, 5), shown_->Width, shown_->Height);
}

void PropertiesModel::PWidthChange() {
  if (!live() || PWidth.empty()) return;
  // The default of 0 lies below kMinSide, so unreadable text leaves the width as it is.
  const int w = ReadInt(PWidth, 0);
  if (w >= kMinSide) shown_->SetBounds(shown_->Left, shown_->Top, w, shown_->Height);
}

void PropertiesModel::PHeightChange() {
  if (!live() || PHeight.empty()) return;
  const int h = ReadInt(PHeight, 0);
  if (h >= kMinSide) shown_->SetBounds(shown_->Left, shown_->Top, shown_->Width, h);
}

// Puts a picture into both the component and the inspector's field, so that the two agree without
// Apply; a null img empties both. The tags up to kOnImage2 belong to a lamp, those from kOffBitmap
// on to a button, so the order of PreviewTag matters.
void PropertiesModel::SetPreview(PreviewTag tag, const QImage* img) {
  if (!shown_) return;
  if (auto* l = dynamic_cast<TLamp2*>(shown_); l && tag <= kOnImage2) {
    const QImage shown = img ? *img : QImage();
    switch (tag) {
      case kOffImage:
        lamp.off_image = shown;
        l->SetOffImage(img);
        break;
      case kOnImage1:
        lamp.on_image1 = shown;
        l->SetOnImage1(img);
        break;
      default:
        lamp.on_image2 = shown;
        l->SetOnImage2(img);
        break;
    }
    // Clearing a picture keeps the lamp's size and surface type.
    if (!img) return;
    if (lamp.auto_size) {
      l->SetBounds(l->Left, l->Top, img->width(), img->height());
      // The fields are filled from the component, not from the picture, so they show the bounds it
      // really has after SetBounds.
      ShowBounds(l->Left, l->Top, l->Left + l->Width, l->Top + l->Height);
    }
    l->SetSurfaceType(stBrushImage);
    lamp.graphic = true;
    return;
  }
  if (auto* b = dynamic_cast<TzcShapeBitColBtn*>(shown_); b && tag >= kOffBitmap) {
    const QImage shown = img ? *img : QImage();
    // Both references are chosen by the same tag, so the component's bitmap and its field stay a
    // pair.
    QImage& target = tag == kOffBitmap  ? b->OffBitmap
                     : tag == kOnBitmap ? b->OnBitmap
                                        : b->OnBitmap2;
    QImage& field = tag == kOffBitmap  ? button.off_bitmap
                    : tag == kOnBitmap ? button.on_bitmap
                                       : button.on_bitmap2;
    target = shown;
    field = shown;
    b->Invalidate();
  }
}

void PropertiesModel::SetBitmapPicture(const QImage& img) {
  auto* i = dynamic_cast<TImage*>(shown_);
  // The tab is checked as well as the class, because TabFor gives the bitmap tab only to a TImage
  // with one particular Tag.
  if (!i || tab_ != Tab::kBitmap) return;
  i->Picture = img;
  bitmap.picture = img;
  if (bitmap.auto_size) {
    i->SetBounds(i->Left, i->Top, img.width(), img.height());
    ShowBounds(i->Left, i->Top, i->Left + i->Width, i->Top + i->Height);
  }
  i->Invalidate();
}

void PropertiesModel::SetAlphaBitmap(const QImage& img) {
  auto* a = dynamic_cast<TAlpha*>(shown_);
  if (!a) return;
  a->SetBitmap(&img);
  // Built from the strip the component now holds, after SetBitmap has run.
  alpha.preview = AlphaPreview(a->GetBitmap(), a->DigitWidth());
}

void PropertiesModel::OnLabel1MouseDown(int state) {
  auto* l = dynamic_cast<TLamp2*>(shown_);
  if (!l || state == lamp.state) return;
  lamp.state = state;
  l->SetState(state);
  // The no-outline option applies to states other than 0; in state 0 the outline is drawn either
  // way.
  l->SetOutlineStyle(state != 0 && lamp.no_outline ? gdi::psClear : gdi::psSolid);
}

void PropertiesModel::BitmapButtonMouseDown(int state) {
  auto* b = dynamic_cast<TzcShapeBitColBtn*>(shown_);
  if (!b || state == button.state) return;
  button.state = state;
  // One number stands for two flags: 1 sets State, 2 sets State2 and 0 clears both.
  b->SetState(state == 1);
  b->SetState2(state == 2);
}

// One shape control serves two tabs, so the class of the shown component decides which field is
// used.
void PropertiesModel::ShapeChange() {
  if (auto* l = dynamic_cast<TLamp2*>(shown_)) {
    l->SetShape(lamp.shape);
  } else if (auto* f = dynamic_cast<TFrame2*>(shown_)) {
    f->Shape = frame.shape;
    f->Invalidate();
  }
}

void PropertiesModel::PointsChange() {
  if (auto* l = dynamic_cast<TLamp2*>(shown_)) l->SetVectors(ReadInt(lamp.points, 3));
}

void PropertiesModel::RoundnessChange() {
  if (auto* l = dynamic_cast<TLamp2*>(shown_)) l->SetRoundPerc(ReadInt(lamp.round, 5));
}

void PropertiesModel::TransparentClick() {
  if (auto* l = dynamic_cast<TLamp2*>(shown_)) l->SetTrans(lamp.transparent);
}

void PropertiesModel::GraphicClick() {
  if (auto* l = dynamic_cast<TLamp2*>(shown_))
    l->SetSurfaceType(lamp.graphic ? stBrushImage : stBrushOpaque);
}

void PropertiesModel::FrameRaisedClick() {
  if (auto* f = dynamic_cast<TFrame2*>(shown_)) {
    f->Style = frame.raised ? bsRaised : bsLowered;
    f->Invalidate();
  }
}

void PropertiesModel::CheckBox3Click() {
  if (auto* b = dynamic_cast<TzcShapeBitColBtn*>(shown_)) {
    b->Graphic = button.graphic;
    b->Invalidate();
  }
}

void PropertiesModel::HeightAdjustClick() {
  // Kept within 0 to 300: a typed 450 gives 300, and text that is no number gives 3.
  if (auto* r = dynamic_cast<TFancyReel*>(shown_))
    r->SetReelHeight(std::clamp(ReadInt(reel.rheight, 3), 0, 300));
}

// Steps to the next shape: rectangle, up, down, left and right triangle, circle, then the
// rectangle again. The field moves on even when no button is shown.
void PropertiesModel::TestButtonMouseDown() {
  switch (button.shape) {
    case sbRectangle:
      button.shape = sbUpTriangle;
      break;
    case sbUpTriangle:
      button.shape = sbDnTriangle;
      break;
    case sbDnTriangle:
      button.shape = sbLTriangle;
      break;
    case sbLTriangle:
      button.shape = sbRTriangle;
      break;
    case sbRTriangle:
      button.shape = sbCircle;
      break;
    default:
      button.shape = sbRectangle;
      break;
  }
  if (auto* b = dynamic_cast<TzcShapeBitColBtn*>(shown_)) {
    b->Shape = button.shape;
    b->Invalidate();
  }
}

// Selects one segment and resets all eight colours to red, so a colour chosen for another segment
// is dropped.
void PropertiesModel::SegClick(int segment) {
  if (segment < 0 || segment >= 8) return;
  led_seg.enabled.fill(false);
  led_seg.colour.fill(colors::clRed);
  led_seg.enabled[static_cast<size_t>(segment)] = true;
  led_seg.selected = segment;
}

void PropertiesModel::SegDblClick(int segment) {
  if (segment < 0 || segment >= 8) return;
  TColor& c = led_seg.colour[static_cast<size_t>(segment)];
  // Red becomes lime; any other colour becomes red.
  c = c == colors::clRed ? colors::clLime : colors::clRed;
}

// Cycles red, lime, yellow, blue and back to red. It changes the field alone; apply_led_lamp gives
// the colour to the LED.
void PropertiesModel::LEDColourMouseDown() {
  TColor& c = led_lamp.colour;
  c = c == colors::clRed      ? colors::clLime
      : c == colors::clLime   ? colors::clYellow
      : c == colors::clYellow ? colors::clBlue
                              : colors::clRed;
}

void PropertiesModel::Seg16Click() {
  for (int i = 0; i < 16; ++i)
    digit.seg_enabled[static_cast<size_t>(i)] = digit.programmable && (i < 8 || digit.seg16);
  digit.digit = digit.programmable || !shown_ ? "" : std::to_string(shown_->Tag);
}

// A coin and an input number exclude each other: filling one locks the other, and with both empty
// both are open.
void PropertiesModel::NumberChange() {
  button.number_enabled = button.coin == 0;
  button.coin_enabled = button.number.empty();
}

void PropertiesModel::LButtonChange() {
  lamp.button_enabled = lamp.coin == 0;
  lamp.coin_enabled = lamp.button.empty();
}

void PropertiesModel::UpDownClick(int position) {
  disc.seg_num = std::clamp(position, 1, TDiscReel::kLampBits);
  // Positions count from 1 and the array from 0, so position 1 shows lamp_numbers[0].
  const int n = disc.lamp_numbers[static_cast<size_t>(disc.seg_num - 1)];
  disc.lamp = n >= 0 && n < kBlankDiscLamp ? std::to_string(n) : "";
}

void PropertiesModel::LampChange() {
  int n = ReadInt(disc.lamp, kBlankDiscLamp);
  if (n < 0 || n >= LayoutTables::kLamps) n = kBlankDiscLamp;
  disc.lamp_numbers[static_cast<size_t>(std::clamp(disc.seg_num, 1, 24) - 1)] = n;
}

void PropertiesModel::TestDown() {
  if (auto* d = dynamic_cast<TDiscReel*>(shown_))
    d->SetState(d->GetState() | (1 << (std::clamp(disc.seg_num, 1, 24) - 1)));
}

void PropertiesModel::TestUp() {
  if (auto* d = dynamic_cast<TDiscReel*>(shown_))
    d->SetState(d->GetState() & ~(1 << (std::clamp(disc.seg_num, 1, 24) - 1)));
}

}  // namespace inspector
