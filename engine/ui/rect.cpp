#include "engine/ui/rect.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/screen.h"

namespace engine::ui {
namespace {

// The space an object's children are placed in: a local rectangle [x0, x1] x [y0, y1]
// and its mapping to the screen, screen = origin + scale * local.
struct Frame {
  Vec2 origin{};
  Vec2 scale{1, 1};
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Vec2 times(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

Frame screenFrame(float unitsPerPixel = 1) {
  Vec2 size = Screen::get().size();
  float k = 1 / unitsPerPixel;
  return Frame{{}, {k, k}, 0, 0, size.x * unitsPerPixel, size.y * unitsPerPixel};
}

Frame frameOf(const GameObject* object);

// Where `rect`'s pivot lies in its parent's space, and its size in those units.
struct Placement {
  Frame parent;
  Vec2 pivot;
  Vec2 size;
};

Placement placementOf(const Rect& rect) {
  Placement p{frameOf(rect.gameObject().parent()), {}, {}};
  const Frame& f = p.parent;
  float ax0 = f.x0 + (f.x1 - f.x0) * rect.anchorMin.x, ax1 = f.x0 + (f.x1 - f.x0) * rect.anchorMax.x;
  float ay0 = f.y0 + (f.y1 - f.y0) * rect.anchorMin.y, ay1 = f.y0 + (f.y1 - f.y0) * rect.anchorMax.y;
  p.size = {ax1 - ax0 + rect.size.x, ay1 - ay0 + rect.size.y};
  p.pivot = {ax0 + (ax1 - ax0) * rect.pivot.x + rect.position.x,
             ay0 + (ay1 - ay0) * rect.pivot.y + rect.position.y};
  return p;
}

Frame frameOf(const GameObject* object) {
  for (; object; object = object->parent()) {
    if (const Canvas* canvas = object->getComponent<Canvas>(); canvas && canvas->isRoot())
      return screenFrame(1 / canvas->scaleFactor());
    if (const Rect* rect = object->getComponent<Rect>()) {
      Placement p = placementOf(*rect);
      Vec3 s = rect->transform().localScale();
      Frame f;
      f.origin = p.parent.origin + times(p.parent.scale, p.pivot);
      f.scale = times(p.parent.scale, {s.x, s.y});
      f.x0 = -rect->pivot.x * p.size.x;
      f.y0 = -rect->pivot.y * p.size.y;
      f.x1 = f.x0 + p.size.x;
      f.y1 = f.y0 + p.size.y;
      return f;
    }
  }
  return screenFrame();
}

}  // namespace

Rect* rectOf(const GameObject& object) { return object.getComponent<Rect>(); }

Vec2 pixelsPerUnitOf(const GameObject& object) { return frameOf(&object).scale; }

ScreenRect Rect::screenRect() const {
  Frame f = frameOf(&gameObject());
  float xa = f.origin.x + f.scale.x * f.x0, xb = f.origin.x + f.scale.x * f.x1;
  float ya = f.origin.y + f.scale.y * f.y0, yb = f.origin.y + f.scale.y * f.y1;
  // A negative scale mirrors the rectangle; it still covers the same pixels.
  if (xb < xa) std::swap(xa, xb);
  if (yb < ya) std::swap(ya, yb);
  return {xa, ya, xb - xa, yb - ya};
}

ScreenRect Rect::pixelAdjustedRect() const {
  ScreenRect r = screenRect();
  float x = std::round(r.x), y = std::round(r.y);
  return {x, y, std::round(r.right()) - x, std::round(r.top()) - y};
}

Vec2 Rect::screenPosition() const { return frameOf(&gameObject()).origin; }

void Rect::setScreenPosition(Vec2 screen) {
  Frame parent = frameOf(gameObject().parent());
  Vec2 now = screenPosition();
  if (parent.scale.x != 0) position.x += (screen.x - now.x) / parent.scale.x;
  if (parent.scale.y != 0) position.y += (screen.y - now.y) / parent.scale.y;
}

void Rect::describe(TypeBuilder<Rect>& t) {
  t.property("anchor", &Rect::anchor, &Rect::setAnchor)
      .field("anchorMin", &Rect::anchorMin)
      .field("anchorMax", &Rect::anchorMax)
      .field("pivot", &Rect::pivot)
      .field("position", &Rect::position)
      .field("size", &Rect::size);
}

}  // namespace engine::ui
