// The on-screen driving controls, in the layout of the mobile input mode:
//
// - touch buttons: steer left, steer right, accelerate and brake, each held down;
// - steering wheel (every other mode): a wheel dragged left and right, and the two pedals.
//
// The layout of the current mode is shown and the other hidden, at the latest in the late
// update of the frame in which the mode changed, so nothing is drawn in the old layout.
// While the controller type is Keyboard neither layout shows (held keys drive then).
// Under Mobile the held controls set the current vehicle's inputs: they write while any
// control is held or the wheel is still turning back, and once more when all are let go,
// so inputs set in code (the runner's drive steps) are not overwritten by idle controls.
// The brake pedal brakes while the machine rolls forward and reverses once it is nearly
// still, as one pedal for both is the only way back on a touch screen.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/vehicle/driving_keys.h"

namespace engine::ui {
class Button;
}

namespace engine::vehicle {

class SteeringWheel;

class DrivingControls : public Component {
 public:
  Ref<GameObject> touchButtons;  // the touch-button layout's root
  Ref<ui::Button> left, right, accelerate, brake;
  Ref<GameObject> steeringWheel;  // the steering-wheel layout's root
  Ref<SteeringWheel> wheel;
  Ref<ui::Button> wheelAccelerate, wheelBrake;
  // m/s: below this forward speed the brake pedal reverses instead of braking.
  float reverseBelowSpeed = 0.5f;

  // The inputs the held controls give now (all zero with no control held).
  DrivingInputs held() const;

  void onEnable() override;
  void onLateUpdate() override;
  void onDisable() override;

  static void describe(TypeBuilder<DrivingControls>& t);

 private:
  void showLayout();
  bool anyHeld() const;
  bool wasHeld_ = false;
};

}  // namespace engine::vehicle
