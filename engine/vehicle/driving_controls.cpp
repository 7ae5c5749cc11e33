/*
 * Turns the on-screen buttons and wheel into throttle, brake and steer for the current vehicle.
 * Each late update first shows the layout that fits the settings, then writes the inputs if a
 * control is in use or was in the previous frame. That one extra write, remembered in wasHeld_,
 * zeroes the vehicle's inputs after release.
 */
#include "engine/vehicle/driving_controls.h"

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/vehicle/driving_keys.h"
#include "engine/vehicle/settings.h"
#include "engine/vehicle/steering_wheel.h"
#include "engine/vehicle/vehicle.h"

namespace engine::vehicle {
namespace {

bool usesWheel() { return Settings::mobileInputMode != MobileInputMode::TouchButtons; }

// An unassigned button counts as released, so a layout may leave some out.
bool down(const Ref<ui::Button>& button) { return button && button->held(); }

}  // namespace

DrivingInputs DrivingControls::held() const {
  DrivingInputs in;
  bool forward, backward;
  if (usesWheel()) {
    forward = down(wheelAccelerate);
    backward = down(wheelBrake);
    if (wheel) in.steer = wheel->steer();
  } else {
    forward = down(accelerate);
    backward = down(brake);
    in.steer = (down(right) ? 1.0f : 0.0f) - (down(left) ? 1.0f : 0.0f);
  }
  if (forward) in.throttle = 1;
  if (backward) {
    Ref<Vehicle> machine = current();
    if (machine && machine->forwardSpeed() > reverseBelowSpeed) {
      in.brake = 1;
      in.throttle = 0;
    } else if (!forward) {
      in.throttle = -1;
    }
  }
  return in;
}

// A released wheel still counts until its angle is exactly 0, so the vehicle follows the steering
// back to centre.
bool DrivingControls::anyHeld() const {
  if (usesWheel()) return down(wheelAccelerate) || down(wheelBrake) || (wheel && wheel->angle() != 0);
  return down(left) || down(right) || down(accelerate) || down(brake);
}

// Sets the layout at once instead of waiting for the first late update.
void DrivingControls::onEnable() { showLayout(); }

void DrivingControls::onLateUpdate() {
  showLayout();
  // A switch to the keyboard lets go of what the controls held.
  bool now = Settings::controllerType == ControllerType::Mobile && anyHeld();
  Ref<Vehicle> machine = current();
  if (machine && (now || wasHeld_)) {
    DrivingInputs in = now ? held() : DrivingInputs{};
    machine->setInputs(in.throttle, in.brake, in.steer);
  }
  // Updated even without a vehicle, so a release during that time sends no zeroes to a later one.
  wasHeld_ = now;
}

void DrivingControls::onDisable() {
  // Hidden controls let go of the pedals they were holding.
  if (wasHeld_)
    if (Ref<Vehicle> machine = current()) machine->setInputs(0, 0, 0);
  wasHeld_ = false;
}

void DrivingControls::showLayout() {
  bool mobile = Settings::controllerType == ControllerType::Mobile;
  // At most one of the two is true, and both are false under Keyboard.
  bool wheelShown = mobile && usesWheel();
  bool buttonsShown = mobile && !usesWheel();
  // Only real changes: setActive runs the hooks of everything below.
  if (touchButtons && touchButtons->activeSelf() != buttonsShown) touchButtons->setActive(buttonsShown);
  if (steeringWheel && steeringWheel->activeSelf() != wheelShown) steeringWheel->setActive(wheelShown);
}

void DrivingControls::describe(TypeBuilder<DrivingControls>& t) {
  t.field("touchButtons", &DrivingControls::touchButtons)
      .field("left", &DrivingControls::left)
      .field("right", &DrivingControls::right)
      .field("accelerate", &DrivingControls::accelerate)
      .field("brake", &DrivingControls::brake)
      .field("steeringWheel", &DrivingControls::steeringWheel)
      .field("wheel", &DrivingControls::wheel)
      .field("wheelAccelerate", &DrivingControls::wheelAccelerate)
      .field("wheelBrake", &DrivingControls::wheelBrake)
      .field("reverseBelowSpeed", &DrivingControls::reverseBelowSpeed);
}

}  // namespace engine::vehicle
