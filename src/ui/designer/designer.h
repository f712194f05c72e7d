// The layout designer without widgets: edit mode, the selection and its frames, the mouse
// gestures on the drawing panel, alignment and property copying, the creation commands,
// deletion and the lamp drag and drop. The Qt view paints the frames and opens the menus.
#pragma once

#include <QPoint>
#include <Qt>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/platform_color.h"
#include "ui/designer/designer_tables.h"
#include "ui/layout_edit.h"

class TCanvasPanel;
class TComponent;

namespace designer {

enum class Popup { kProperties, kNew, kAlignment };

enum class AlignEdge { kLeft, kRight, kTop, kBottom };

class Designer;
struct NewItem {
  const char* caption;
  void (Designer::*run)();
};

class Designer {
 public:
  explicit Designer(LayoutEdit& layout);
  ~Designer();
  Designer(const Designer&) = delete;
  Designer& operator=(const Designer&) = delete;

  struct Node {
    Rect bounds;  // the frame
    TComponent* control;
    bool resizable;
  };

  LayoutEdit& layout;
  TCanvasPanel& panel;

  bool LampDrawMode = false;
  // The New menu's click, or the grab offset while a component is dragged.
  QPoint ClickPos;
  std::vector<Node> Selection;  // the most recently added first
  Rect SelectionBounds = kEmptyBounds;
  bool Resizing = false;
  unsigned ResizeEdges = 0;
  bool BandActive = false, BandUndrawn = false;
  Rect BandRect;  // x0, y0, x1, y1 as the mouse gave them
  int GridX = 0, GridY = 0;
  TComponent* CopySource = nullptr;
  unsigned CopyMask = 0;
  int SpacingGap = 2;
  // The control whose lamp is being dragged (Ctrl with the left button), or none.
  TComponent* DragSource = nullptr;

  struct Hooks {
    std::function<void()> frames_changed;
    std::function<void(Popup)> popup;
    std::function<void(int cursor)> set_cursor;
    // Edit mode's look outside the panel: the menu check, the meters colour, the hints.
    std::function<void(bool on)> edit_mode_shown;
    std::function<void(TColor)> meters_colour;
    // The colour dialog; none when cancelled.
    std::function<std::optional<TColor>()> pick_colour;
  } hooks;

  int SelectionCount() const { return static_cast<int>(Selection.size()); }

  void SetEditMode(bool on);
  void SetDesignLook(bool on);
  void ToggleLampDrawMode();
  // The layout reset: edit mode off without the rest of SetEditMode.
  void ResetEditMode();

  void AddToSelection(TComponent* c);
  void RemoveFromSelection(TComponent* c);
  void ClearSelection();
  bool IsSelected(const TComponent* c) const;
  void UpdateSelectionBounds();

  struct Mods {
    bool shift = false;
    bool ctrl = false;
  };
  // p: the mouse in panel client coordinates.
  void ShapeMouseDown(TComponent* c, Qt::MouseButton button, Mods mods, QPoint p, bool left_held);
  void ShapeMouseMove(TComponent* c, QPoint p, bool left_held);
  void ShapeMouseUp(TComponent* c, Qt::MouseButton button, QPoint p);
  void MainPanelMouseDown(Qt::MouseButton button, QPoint p);
  void MainPanelMouseMove(QPoint p, bool left_held);
  void MainPanelMouseUp(Qt::MouseButton button, QPoint p);

  // Snap steps from the dialog's texts; true when snapping is on.
  bool SetGrid(std::string_view x, std::string_view y);
  void GridOff() { GridX = GridY = 0; }
  void PropertiesClick();

  void Align(AlignEdge edge);
  void AlignAndSpace(bool vertical, bool forward);
  void ColourSelection();
  void Copy(unsigned mask);
  void ApplyProperties(TComponent* target);
  void ApplyToSelection();
  void ApplyToCurrent();

  // Creation; none when the component cannot be placed.
  TComponent* CreateLamp(int n, int shown, int x, int y, TColor colour);
  TComponent* CreateButton(int input, int x, int y, const std::string& caption);
  TComponent* CreateCheckBox(int input, int x, int y, const std::string& caption);
  TComponent* CreateLEDLamp(int n, int x, int y);
  void ConvertButtonCheckBox(TComponent* c);
  void LampLED(TComponent* c);
  // The New popup, in menu order.
  static std::span<const NewItem> NewItems();
  void NewLamp21Click();
  void NewLampMatrixStdClick() { lamp_matrix(LampMatrix::kStd); }
  void NewLampMatrixExt1Click() { lamp_matrix(LampMatrix::kExt1); }
  void NewLampMatrixExt2Click() { lamp_matrix(LampMatrix::kExt2); }
  void LampMatrixJPM1Click() { lamp_matrix(LampMatrix::kJPM); }
  void LampMatrixMPU5Click() { lamp_matrix(LampMatrix::kMPU5); }
  void LampMatrixMUX5Click() { lamp_matrix(LampMatrix::kMux5First); }
  void LampMatrixMUX51Click() { lamp_matrix(LampMatrix::kMux5Second); }
  void LampMatrixM1A1Click() { lamp_matrix(LampMatrix::kM1A); }
  void BitmapButtonClick();
  void NewButtonMatrix1Click() { button_matrix(ButtonMatrix::kMPU4); }
  void ButtonMatrixJPM1Click() { button_matrix(ButtonMatrix::kJPM); }
  void ButtonMatrixBFMClick() { button_matrix(ButtonMatrix::kBFM); }
  void NewCheckBoxClick();
  void NewLabelClick();
  void NewDisplayClick();
  void DotMatrixDisplayClick();
  void DotAlpha1Click();
  void NewReelClick();
  void FancyReelClick();
  void DiscReelClick();
  void BandReel1Click();
  void NewLEDClick();
  void BFMLEDDisplay1Click();
  void NewBitmap();
  void LEDClick();
  void LEDLampClick();
  void FrameClick();

  void Delete1Click();
  void DeleteBlockClick();
  void DeleteLampComponents(int lamp);
  void SwapClick();
  void SendTobackClick();
  void SwapLampTexts();

  // Lamp drag and drop; target null is the bare panel.
  bool DragAccepts(const TComponent* target) const;
  void DragDrop(TComponent* target, QPoint p);

  // Lowest free numbers; -1 when none.
  int FreeLamp() const;
  int FreeInput() const;
  int FreeReel() const;

 private:
  void forget(TComponent* c);
  void frames_changed();
  void rebound();
  void set_edited();
  void set_cursor(int cursor);
  void show_bounds(TComponent* c, const Rect& frame);
  bool fits(int x, int y, int w, int h) const;
  template <class T>
  T* create(const char* class_name, int x, int y, int w, int h, int32_t tag);
  void bind(TComponent* c);
  void finish(TComponent* c);
  void lamp_matrix(LampMatrix m);
  void button_matrix(ButtonMatrix m);
  void reel(const char* class_name, int w, int h, bool numbered);
  void single_display(const char* class_name);
  void lamp_to_lamp(TComponent* dragged, TComponent* target);
  void lamp_to_button(TComponent* dragged, TComponent* target);
  void button_to_panel(TComponent* button, QPoint p);
  void drag_ended(TComponent* dragged);
};

}  // namespace designer
