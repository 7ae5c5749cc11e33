// An on-screen steering wheel: pressed and dragged left or right it turns, up to full lock
// when the pointer has moved `fullLockDrag` of the wheel's width; let go, it turns back to
// the centre. Its turn is the steer input of the driving controls (driving_controls.h).
#pragma once

#include "engine/core/describe.h"
#include "engine/ui/pointer_target.h"

namespace engine::vehicle {

class SteeringWheel final : public ui::PointerTarget {
 public:
  float maxAngle = 180;      // degrees of the wheel's turn at full lock
  float fullLockDrag = 0.5f;  // share of the wheel's on-screen width a drag takes to full lock
  float returnSpeed = 540;   // degrees per real second back to the centre once let go

  // -1 (full left) .. 1 (full right).
  float steer() const { return maxAngle > 0 ? angle_ / maxAngle : 0; }
  float angle() const { return angle_; }
  bool held() const { return held_; }

  bool takesDrag() const override { return true; }
  void pointerPressed(const ui::PointerEvent& e) override;
  void pointerDragged(const ui::PointerEvent& e) override;
  void pointerReleased(const ui::PointerEvent& e, bool over) override;
  void onUpdate() override;
  void onDisable() override;

  static void describe(TypeBuilder<SteeringWheel>& t);

 private:
  void turnTo(float degrees);
  float angle_ = 0;      // + turns right (clockwise on the screen)
  float grabAngle_ = 0;  // where the wheel stood when the pointer took it
  float grabX_ = 0;      // screen x of the press
  bool held_ = false;
};

}  // namespace engine::vehicle
