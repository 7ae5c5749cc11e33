#include "engine/ui/rect.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/screen.h"

namespace engine::ui {
namespace {

using detail::LayoutFrame;

// Rects and canvases may be made while a scene is built on a loading thread.
std::atomic<std::uint64_t> g_layoutEpoch{1};

// The read pass under way, or 0; main thread only, like every read of a rect.
std::uint64_t g_readPass = 0;
std::uint64_t g_lastReadPass = 0;

Vec2 times(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

// std::round's result to the bit (halves away from zero, the sign kept, NaN quieted),
// checked against it for every float, without the call into the maths library: markers
// round their icon's four edges every frame.
float roundHalfAway(float x) {
  const float magnitude = std::fabs(x);
  if (!(magnitude < 8388608.0f)) return x + 0.0f;  // from 2^23 up every float is whole
  // Both exact: the whole part of a float below 2^23, and what is left of it.
  float whole = static_cast<float>(static_cast<std::int32_t>(magnitude));
  if (magnitude - whole >= 0.5f) whole += 1.0f;
  return std::copysign(whole, x);
}

// Local units cover the whole screen. With a canvas scale factor of 2 on 1920 x 1080,
// unitsPerPixel is 0.5, so the scale is 2 and the rectangle 960 x 540.
LayoutFrame screenFrame(float unitsPerPixel = 1) {
  Vec2 size = Screen::get().size();
  float k = 1 / unitsPerPixel;
  return LayoutFrame{{}, {k, k}, 0, 0, size.x * unitsPerPixel, size.y * unitsPerPixel};
}

LayoutFrame canvasFrame(const Canvas& canvas) { return screenFrame(1 / canvas.scaleFactor()); }

// Bit for bit, so a cached value is exactly what computing it again would give (a -0 or a
// NaN field included).
bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same(Vec2 a, Vec2 b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const LayoutFrame& a, const LayoutFrame& b) {
  // Eight floats and no padding: memcmp would also compare padding bytes, whose values are not
  // defined.
  static_assert(sizeof(LayoutFrame) == 8 * sizeof(float), "compared as a block of floats");
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The space `object`'s children are placed in, found by walking up to the nearest rect or
// root canvas.
LayoutFrame frameOf(const GameObject* object) {
  // The walk starts at `object` itself, so a caller that wants the space the object is placed in
  // passes its parent. A root canvas wins over a Rect on the same object.
  for (; object; object = object->parent()) {
    if (const Canvas* canvas = object->getComponent<Canvas>(); canvas && canvas->isRoot()) return canvasFrame(*canvas);
    if (const Rect* rect = object->getComponent<Rect>()) return rect->frame();
  }
  return screenFrame();
}

}  // namespace

void detail::layoutChanged() { g_layoutEpoch.fetch_add(1, std::memory_order_relaxed); }

// Numbers start at 1 and are not reused, so a mark left by an earlier pass cannot match this one,
// and 0 stays free for "no pass".
detail::LayoutReadPass::LayoutReadPass() { g_readPass = ++g_lastReadPass; }
detail::LayoutReadPass::~LayoutReadPass() { g_readPass = 0; }

// A new rect may become the nearest one above existing rects, which must then look up their source
// again.
Rect::Rect() { detail::layoutChanged(); }

Rect* rectOf(const GameObject& object) { return object.getComponent<Rect>(); }

Vec2 pixelsPerUnitOf(const GameObject& object) { return frameOf(&object).scale; }

void Rect::findSource() const {
  Layout& c = layout_;
  c.epoch = g_layoutEpoch.load(std::memory_order_relaxed);
  c.hierarchy = GameObject::hierarchyVersion();
  c.source = Layout::Source::Screen;
  c.parentRect = nullptr;
  c.canvas = nullptr;
  // Stamps of different parents are unrelated: an old parent at stamp 3 and a new one at stamp 3
  // would compare equal. Dropping the cached frame forces a fresh computation.
  c.valid = false;
  if (const Canvas* own = gameObject().getComponent<Canvas>(); own && own->isRoot()) {
    c.source = Layout::Source::OwnCanvas;
    c.canvas = own;
    return;
  }
  for (const GameObject* o = gameObject().parent(); o; o = o->parent()) {
    if (const Canvas* canvas = o->getComponent<Canvas>(); canvas && canvas->isRoot()) {
      c.source = Layout::Source::Canvas;
      c.canvas = canvas;
      return;
    }
    if (const Rect* rect = o->getComponent<Rect>()) {
      c.source = Layout::Source::ParentRect;
      c.parentRect = rect;
      return;
    }
  }
}

// The screen size is not compared here, since setting it raises the epoch. The canvas fields are,
// because they can be written directly.
bool Rect::unchangedSince(const Inputs& was, const Canvas* canvas, std::uint64_t parentStamp) const {
  Vec3 s = gameObject().transform().localScale();
  if (parentStamp != was.parentStamp || !same(anchorMin, was.anchorMin) || !same(anchorMax, was.anchorMax) ||
      !same(pivot, was.pivot) || !same(position, was.position) || !same(size, was.size) ||
      !same({s.x, s.y}, was.scale))
    return false;
  return !canvas || (same(canvas->referenceSize, was.canvasReference) && same(canvas->match, was.canvasMatch));
}

const detail::LayoutFrame& Rect::frame() const {
  Layout& c = layout_;
  if (g_readPass && c.checkedInPass == g_readPass) return c.frame;
  c.checkedInPass = g_readPass;
  // Empty when there is none or it was destroyed.
  const Rect* parent = c.parentRect.get();
  const Canvas* canvas = c.canvas.get();
  bool sourceLost = c.source == Layout::Source::ParentRect ? !parent : c.source != Layout::Source::Screen && !canvas;
  // A destroyed rect is left out of the cache: what it hangs from may be gone as well.
  if (!alive() || sourceLost || c.epoch != g_layoutEpoch.load(std::memory_order_relaxed) ||
      c.hierarchy != GameObject::hierarchyVersion()) {
    findSource();
    parent = c.parentRect.get();
    canvas = c.canvas.get();
  }
  std::uint64_t parentStamp = 0;
  if (parent) {
    parent->frame();
    parentStamp = parent->layout_.stamp;
  }
  if (c.valid && unchangedSince(c.inputs, canvas, parentStamp)) return c.frame;
  return place(parent, canvas, parentStamp);
}

const detail::LayoutFrame& Rect::place(const Rect* parent, const Canvas* canvas, std::uint64_t parentStamp) const {
  Layout& c = layout_;
  Vec3 s = gameObject().transform().localScale();
  Inputs now{anchorMin, anchorMax, pivot, position, size, {s.x, s.y}, {}, 0, parentStamp};
  if (canvas) {
    now.canvasReference = canvas->referenceSize;
    now.canvasMatch = canvas->match;
  }
  LayoutFrame f;
  if (c.source == Layout::Source::OwnCanvas) {
    f = canvasFrame(*canvas);
  } else {
    LayoutFrame placedIn = parent ? parent->layout_.frame : canvas ? canvasFrame(*canvas) : screenFrame();
    c.placedScale = placedIn.scale;
    // The pivot's place in the parent's space, and the size in those units.
    float ax0 = placedIn.x0 + (placedIn.x1 - placedIn.x0) * now.anchorMin.x;
    float ax1 = placedIn.x0 + (placedIn.x1 - placedIn.x0) * now.anchorMax.x;
    float ay0 = placedIn.y0 + (placedIn.y1 - placedIn.y0) * now.anchorMin.y;
    float ay1 = placedIn.y0 + (placedIn.y1 - placedIn.y0) * now.anchorMax.y;
    Vec2 placedSize{ax1 - ax0 + now.size.x, ay1 - ay0 + now.size.y};
    Vec2 placedPivot{ax0 + (ax1 - ax0) * now.pivot.x + now.position.x,
                     ay0 + (ay1 - ay0) * now.pivot.y + now.position.y};
    f.origin = placedIn.origin + times(placedIn.scale, placedPivot);
    f.scale = times(placedIn.scale, now.scale);
    f.x0 = -now.pivot.x * placedSize.x;
    f.y0 = -now.pivot.y * placedSize.y;
    f.x1 = f.x0 + placedSize.x;
    f.y1 = f.y0 + placedSize.y;
  }
  if (!c.valid || !same(f, c.frame)) ++c.stamp;
  c.frame = f;
  c.inputs = now;
  c.valid = true;
  return c.frame;
}

ScreenRect Rect::screenRect() const {
  const LayoutFrame& f = frame();
  float xa = f.origin.x + f.scale.x * f.x0, xb = f.origin.x + f.scale.x * f.x1;
  float ya = f.origin.y + f.scale.y * f.y0, yb = f.origin.y + f.scale.y * f.y1;
  // A negative scale mirrors the rectangle; it still covers the same pixels.
  if (xb < xa) std::swap(xa, xb);
  if (yb < ya) std::swap(ya, yb);
  return {xa, ya, xb - xa, yb - ya};
}

ScreenRect Rect::pixelAdjustedRect() const {
  ScreenRect r = screenRect();
  float x = roundHalfAway(r.x), y = roundHalfAway(r.y);
  return {x, y, roundHalfAway(r.right()) - x, roundHalfAway(r.top()) - y};
}

Vec2 Rect::screenPosition() const { return frame().origin; }

void Rect::setScreenPosition(Vec2 screen) {
  Vec2 now = screenPosition();
  Vec2 scale = placedInScaleOfFrame();
  if (scale.x != 0) position.x += (screen.x - now.x) / scale.x;
  if (scale.y != 0) position.y += (screen.y - now.y) / scale.y;
}

Vec2 Rect::placedInScale() const {
  frame();
  return placedInScaleOfFrame();
}

Vec2 Rect::placedInScaleOfFrame() const {
  // Kept with the frame, instead of a walk up the hierarchy: markers move their icons every
  // frame. Its own canvas places this rect's children, not the rect itself.
  return layout_.source == Layout::Source::OwnCanvas ? frameOf(gameObject().parent()).scale
                                                     : layout_.placedScale;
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
