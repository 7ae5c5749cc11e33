/*
 * Moves a list's children with the pointer, then eases the nearest one to the centre. A press
 * stops a running snap, drags shift the children, and the release measures the distance to cover,
 * which onUpdate then spends frame by frame. A nonzero snapLeft_ is also the sign that a snap is
 * running.
 */
#include "engine/ui/scroll_list.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/ui/detail/enabled_field.h"
#include "engine/ui/rect.h"

namespace engine::ui {

int ScrollList::nearestChild() const {
  const Rect* own = rectOf(gameObject());
  if (!own) return -1;
  float centre = own->screenRect().centre().x;
  int best = -1;
  float bestDistance = 0;
  for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
    const GameObject& child = gameObject().child(i);
    const Rect* rect = rectOf(child);
    if (!child.activeInHierarchy() || !rect) continue;
    float distance = std::abs(rect->screenRect().centre().x - centre);
    // The strict comparison lets the first of two equally near children win.
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

void ScrollList::shift(float pixels) {
  float perUnit = pixelsPerUnitOf(gameObject()).x;
  // With a horizontal scale of 0 no position change shows on the screen, and the division below
  // would fail.
  if (perUnit == 0) return;
  for (std::size_t i = 0; i < gameObject().childCount(); ++i)
    if (Rect* rect = rectOf(gameObject().child(i))) rect->position.x += pixels / perUnit;
}

void ScrollList::startSnap() {
  int nearest = nearestChild();
  if (nearest < 0) return;
  float centre = rectOf(gameObject())->screenRect().centre().x;
  float distance =
      centre - rectOf(gameObject().child(static_cast<std::size_t>(nearest)))->screenRect().centre().x;
  if (snapSeconds <= 0) {
    shift(distance);
    return;
  }
  snapTotal_ = snapLeft_ = distance;
  snapElapsed_ = 0;
}

void ScrollList::pointerPressed(const PointerEvent&) {
  dragging_ = true;
  snapLeft_ = 0;  // the finger holds the list where it is
}

void ScrollList::pointerDragged(const PointerEvent& e) {
  if (dragging_) shift(e.delta.x);
}

void ScrollList::pointerReleased(const PointerEvent&, bool) {
  dragging_ = false;
  startSnap();
}

void ScrollList::onUpdate() {
  if (snapLeft_ == 0) return;
  snapElapsed_ += Time::unscaledDeltaTime();
  float t = snapSeconds > 0 ? static_cast<float>(snapElapsed_ / snapSeconds) : 1;
  if (t >= 1) {
    // The last step moves exactly what is left, so rounding in earlier steps does not add up.
    shift(snapLeft_);
    snapLeft_ = 0;
    return;
  }
  float eased = 1 - (1 - t) * (1 - t);  // ease-out quad
  // The eased distance so far, less what was already moved. For a total of 100 with nothing moved
  // yet, t = 0.5 gives eased 0.75 and a step of 75, leaving 25.
  float step = snapTotal_ * eased - (snapTotal_ - snapLeft_);
  shift(step);
  snapLeft_ -= step;
}

void ScrollList::onDisable() {
  dragging_ = false;
  // Finish the snap at once so the list never stays between two children.
  if (snapLeft_ != 0) shift(snapLeft_);
  snapLeft_ = 0;
}

void ScrollList::describe(TypeBuilder<ScrollList>& t) {
  detail::enabledField(t);
  t.field("snapSeconds", &ScrollList::snapSeconds);
}

}  // namespace engine::ui
