#include "engine/vehicle/steering_wheel.h"

#include <algorithm>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect.h"

namespace engine::vehicle {

void SteeringWheel::pointerPressed(const ui::PointerEvent& e) {
  held_ = true;
  grabAngle_ = angle_;
  grabX_ = e.position.x;
}

void SteeringWheel::pointerDragged(const ui::PointerEvent& e) {
  if (!held_) return;
  const ui::Rect* rect = ui::rectOf(gameObject());
  float width = rect ? rect->screenRect().width : 0;
  float lockPixels = width * fullLockDrag;
  if (lockPixels <= 0) return;  // a wheel with no size on the screen cannot be turned
  turnTo(grabAngle_ + (e.position.x - grabX_) / lockPixels * maxAngle);
}

void SteeringWheel::pointerReleased(const ui::PointerEvent&, bool) { held_ = false; }

// Real time, so the wheel still comes back while the game is paused behind a panel.
void SteeringWheel::onUpdate() {
  if (held_ || angle_ == 0) return;
  float back = returnSpeed * static_cast<float>(Time::unscaledDeltaTime());
  turnTo(angle_ > 0 ? std::max(0.0f, angle_ - back) : std::min(0.0f, angle_ + back));
}

void SteeringWheel::onDisable() {
  held_ = false;
  turnTo(0);
}

void SteeringWheel::turnTo(float degrees) {
  float lock = std::max(0.0f, maxAngle);
  angle_ = std::clamp(degrees, -lock, lock);
  // Turning right is clockwise on the screen, a negative turn about the view axis.
  transform().setLocalEulerAngles({0, 0, -angle_});
}

void SteeringWheel::describe(TypeBuilder<SteeringWheel>& t) {
  t.field("maxAngle", &SteeringWheel::maxAngle)
      .field("fullLockDrag", &SteeringWheel::fullLockDrag)
      .field("returnSpeed", &SteeringWheel::returnSpeed);
}

}  // namespace engine::vehicle
