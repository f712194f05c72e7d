// The layout as the windows that edit it see it (the designer, the inspector, the lamp and reel
// tools): the drawing panel, the tables its components are bound in, and the edits that keep
// those tables and the components in step. The main window's layout implements it.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "components/platform_color.h"
#include "machine/layout_tables.h"

class TCanvasPanel;
class TComponent;

// The inspector as the designer and the deletion routine see it; the inspector window
// registers itself in LayoutEdit::inspector.
class InspectorLink {
 public:
  virtual ~InspectorLink() = default;
  virtual bool IsVisible() const = 0;
  virtual TComponent* ShownComponent() const = 0;
  // Reloads from LayoutEdit::CurrentComponent.
  virtual void Update() = 0;
  virtual void ShowBounds(int left, int top, int right, int bottom) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
};

// Something that must forget a component before it is freed (the designer's selection and
// copy source).
using ForgetComponent = std::function<void(TComponent*)>;

class LayoutEdit {
 public:
  static constexpr int kInputs = 128;
  static constexpr int kKeys = 256;

  explicit LayoutEdit(TCanvasPanel& panel) : MainPanel(panel) {}
  LayoutEdit(const LayoutEdit&) = delete;
  LayoutEdit& operator=(const LayoutEdit&) = delete;

  TCanvasPanel& MainPanel;
  LayoutTables tables;
  std::array<TComponent*, kInputs> InputControls{};
  std::array<TComponent*, kKeys> KeyControls{};
  bool EditMode = false;
  // The component the designer's popup commands, the lamp tools and the inspector act on; the
  // panel itself when the New menu was opened on the bare panel.
  TComponent* CurrentComponent = nullptr;
  // True while a designer drag or resize runs (the inspector's size fields wait for it).
  bool Dragging = false;
  InspectorLink* inspector = nullptr;
  // Called by DeleteComponent before the component is freed.
  std::vector<ForgetComponent> forget_hooks;

  virtual void AddLampMapEntry(int lamp, TComponent* control, TColor colour, int value,
                               int mask) = 0;
  virtual void RemoveLampMapEntry(int lamp, TComponent* control) = 0;
  virtual void SetLampMapColour(int lamp, TComponent* control, TColor colour) = 0;
  // Binds one freshly read component; false for a class a layout may not hold.
  virtual bool RegisterComponent(TComponent* c) = 0;
  // Removes a component, every table reference to it, and frees it.
  virtual void DeleteComponent(TComponent* c) = 0;

  // The layout now differs from its file.
  virtual void SetEdited() = 0;
  // Who turns edit mode on and off when the layout's keys ask for it.
  virtual void ServeEditMode(std::function<void(bool on)> fn) = 0;

 protected:
  ~LayoutEdit() = default;
};
