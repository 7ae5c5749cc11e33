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

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::ui {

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
  static void describe(TypeBuilder<Rect>& t);
};

// The Rect on `object`, or nullptr.
Rect* rectOf(const GameObject& object);
// Screen pixels per unit of the space in which `object`'s children are placed.
Vec2 pixelsPerUnitOf(const GameObject& object);

}  // namespace engine::ui
