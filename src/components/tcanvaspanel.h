// The drawing panel: the one widget of a layout. It owns the layout components, keeps the
// persistent backing image they paint into, and routes mouse, cursor and tooltip events to
// them through the same z-order it paints in.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "components/component.h"

class TCanvasPanel : public QWidget, public TComponent {
  Q_OBJECT
 public:
  explicit TCanvasPanel(QWidget* parent = nullptr);
  ~TCanvasPanel() override;

  const char* ClassName() const override { return "TCanvasPanel"; }
  const PropTable& Properties() const override;
  static const PropTable& Table();
  bool Windowed() const override { return true; }
  void Paint(Canvas& c) override;
  void SetBounds(int left, int top, int width, int height) override;

  // Components, in z-order within their layer (windowless below, windowed above).
  TComponent* Add(std::unique_ptr<TComponent> c);
  std::unique_ptr<TComponent> Remove(TComponent* c);
  void Clear();
  void BringToFront(TComponent* c);
  void SendToBack(TComponent* c);
  const std::vector<std::unique_ptr<TComponent>>& Components() const { return comps_; }

  void InvalidateRect(const QRect& r);
  void DrawNow(TComponent* c);
  // Repaints what is invalid into the backing image and returns it.
  const QImage& Render();
  const QImage& Backing() const { return back_; }

  // The topmost visible control at a panel point; disabled ones pass the point on unless
  // asked for.
  TComponent* ComponentAt(QPoint pos, bool include_disabled = false) const;
  TComponent* Captured() const { return capture_; }

  void LoadBackground(const QImage* picture);
  QImage& GetBackground() { return background_; }
  bool Flicker() const { return flicker_; }
  void SetFlicker(bool f) { flicker_ = f; }
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  std::function<void(TCanvasPanel*)> OnPaint;
  // Bevel kinds 0-3: none, lowered, raised, space.
  void SetBevels(int inner, int outer);

  // The layout: this panel's properties and its children. Throws on an unknown class or a
  // bad value; the panel is then empty.
  void LoadLayout(const stream::Component& root);
  stream::Component SaveLayout() const;

  // LoadLayout a few components at a time, so that a large layout leaves the event loop to
  // run between steps. The tree must outlive the build; nothing else may change the panel's
  // components meanwhile.
  class LayoutBuild {
   public:
    LayoutBuild(TCanvasPanel& panel, const stream::Component& root) : panel_(panel), root_(root) {}
    // Builds until the layout stands (true), the time is up or `components` were made or
    // loaded; throws as LoadLayout does.
    bool Step(std::chrono::steady_clock::time_point until,
              std::size_t components = static_cast<std::size_t>(-1));

   private:
    bool step(std::chrono::steady_clock::time_point until, std::size_t components);
    TCanvasPanel& panel_;
    const stream::Component& root_;
    bool started_ = false;
    std::size_t made_count_ = 0;  // children streamed, then children loaded
    bool adopted_ = false;
    std::vector<std::unique_ptr<TComponent>> made_;
    int64_t charged_ = 0;  // the pixel budget's charge so far
  };

  static constexpr int kMaxSide = 8192;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void resize_backing(int w, int h);
  void paint_region(const QRegion& rgn);
  void paint_component(QPainter& p, TComponent* c, const QRegion& clip);
  QRegion windowed_cover() const;
  void update_cursor(QPoint pos);

  std::vector<std::unique_ptr<TComponent>> comps_;
  QImage back_;
  QImage background_;
  QRegion dirty_;
  TComponent* capture_ = nullptr;
  int windowed_count_ = 0;
  TColor color_ = colors::clBtnFace;
  std::string caption_;
  int bevel_outer_ = 2;  // bvRaised
  int bevel_inner_ = 0;
  int bevel_width_ = 1;
  bool flicker_ = false;
};

// Qt cursor shape of a platform cursor number.
Qt::CursorShape cursor_shape(int cursor);
