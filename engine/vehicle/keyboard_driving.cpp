/*
 * Passes the held driving keys to the current vehicle as throttle, brake and steer, remembering
 * between calls whether any were down.
 */
#include "engine/vehicle/keyboard_driving.h"

#include "engine/ui/input.h"
#include "engine/vehicle/vehicle.h"

namespace engine::vehicle {

void KeyboardDriving::input() {
  Ref<Vehicle> machine = current();
  // Leaves keysWereHeld_ as it was, so keys let go while there is no vehicle still cause one write
  // to the next.
  if (!machine) return;
  DrivingKeys keys = heldDrivingKeys(ui::Input::get());
  bool held = keys.up || keys.down || keys.left || keys.right || keys.w || keys.a || keys.s || keys.d || keys.space;
  if (held || keysWereHeld_) {
    DrivingInputs inputs = drivingInputs(keys);
    machine->setInputs(inputs.throttle, inputs.brake, inputs.steer);
  }
  keysWereHeld_ = held;
}

}  // namespace engine::vehicle
