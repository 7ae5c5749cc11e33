// Placement of a user-interface object inside its parent's rectangle (or its canvas, or the
// screen), in the parent's units:
//
// - the anchors pick a point (anchorMin == anchorMax) or a span (stretch) of the parent's
//   rectangle, as fractions 0..1;
// - `size` is the size in parent units, added to the anchor span when stretching (a
//   full-screen panel: anchors {0,0}-{1,1}, size {0,0});
// - `position` is the offset of the pivot from the anchor point;
// - `pivot` is the point of the rectangle, as fractions, that `position` places.
//
// The object's transform scale (x, y) scales the rectangle about its pivot and everything
// below it; rotation is not applied. Screen rectangles are in pixels, origin bottom-left.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::ui {

class Canvas;

namespace detail {
// The space an object's children are placed in: a local rectangle [x0, x1] x [y0, y1] and
// its mapping to the screen, screen = origin + scale * local.
struct LayoutFrame {
  Vec2 origin{};
  Vec2 scale{1, 1};
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Any change that can move a rect other than through its own fields, its transform's
// scale or its parent's rect: a rect or canvas made, a new screen size.
void layoutChanged();

// While one lives, nothing may change the layout (no game code runs): a rect checked once
// is not checked again, so reading every rect of a tree costs one check per rect.
class LayoutReadPass {
 public:
  LayoutReadPass();
  ~LayoutReadPass();
  LayoutReadPass(const LayoutReadPass&) = delete;
  LayoutReadPass& operator=(const LayoutReadPass&) = delete;
};
}  // namespace detail

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;  // bottom-left corner and size, pixels
  float right() const { return x + width; }
  float top() const { return y + height; }
  Vec2 centre() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges count as inside.
  bool contains(Vec2 p) const { return p.x >= x && p.x <= right() && p.y >= y && p.y <= top(); }
  // Strict overlap: rectangles that only touch do not overlap.
  bool overlaps(const ScreenRect& o) const {
    return x < o.right() && o.x < right() && y < o.top() && o.y < top();
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class Rect final : public Component {
 public:
  Rect();

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{};
  Vec2 size{100, 100};

  // Sets both anchors to one point.
  void setAnchor(Vec2 anchor) { anchorMin = anchorMax = anchor; }
  Vec2 anchor() const { return anchorMin; }

  // The rectangle on the screen, in pixels.
  ScreenRect screenRect() const;
  // The same with its edges rounded to whole pixels, as it is drawn.
  ScreenRect pixelAdjustedRect() const;
  // Where the pivot lies on the screen, and moving it there.
  Vec2 screenPosition() const;
  void setScreenPosition(Vec2 screen);
  // Screen pixels per unit of the space this rect is placed in: how far a unit of
  // `position` moves it on the screen.
  Vec2 placedInScale() const;
  static void describe(TypeBuilder<Rect>& t);

  // The space this rect's children are placed in, computed again only when something it
  // depends on changed.
  const detail::LayoutFrame& frame() const;

 private:
  // What the cached frame was computed from; the fields are public, so a read compares them
  // with what they were rather than waiting to be told of a change.
  struct Inputs {
    Vec2 anchorMin, anchorMax, pivot, position, size, scale;
    Vec2 canvasReference;  // of the canvas that places this rect, when one does
    float canvasMatch = 0;
    std::uint64_t parentStamp = 0;  // of the parent rect's frame
  };
  struct Layout {
    // Where the parent frame comes from: looked up again when the hierarchy, the set of
    // rects and canvases or the screen changed, or the rect or canvas found was destroyed.
    std::uint64_t epoch = 0, hierarchy = 0;
    enum class Source : std::uint8_t { Screen, ParentRect, Canvas, OwnCanvas } source = Source::Screen;
    // Held weakly: either may be destroyed, and its memory reclaimed, before this rect is
    // read again.
    Ref<const Rect> parentRect;
    Ref<const Canvas> canvas;  // the root canvas that places this rect, or its own
    bool valid = false;
    Inputs inputs;
    detail::LayoutFrame frame;
    Vec2 placedScale{1, 1};   // of the frame `frame` was placed in
    std::uint64_t stamp = 0;  // changes whenever `frame` does
    std::uint64_t checkedInPass = 0;
  };
  void findSource() const;
  // Works the frame out anew from the rect's fields and what it is placed in. Apart from
  // frame(), so that a frame found unchanged costs little.
  [[gnu::noinline]] const detail::LayoutFrame& place(const Rect* parent, const Canvas* canvas,
                                                     std::uint64_t parentStamp) const;
  // placedInScale() right after frame().
  Vec2 placedInScaleOfFrame() const;
  bool unchangedSince(const Inputs& was, const Canvas* canvas, std::uint64_t parentStamp) const;
  mutable Layout layout_;
};

// The Rect on `object`, or nullptr.
Rect* rectOf(const GameObject& object);
// Screen pixels per unit of the space in which `object`'s children are placed.
Vec2 pixelsPerUnitOf(const GameObject& object);

}  // namespace engine::ui
