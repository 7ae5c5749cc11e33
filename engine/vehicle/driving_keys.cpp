/*
 * Maps keys to driving inputs in two steps: heldDrivingKeys copies the key state into plain flags,
 * and drivingInputs turns flags into numbers without touching Input.
 */
#include "engine/vehicle/driving_keys.h"

#include "engine/ui/input.h"

namespace engine::vehicle {

DrivingInputs drivingInputs(const DrivingKeys& k) {
  auto axis = [](bool negative, bool positive) {
    return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
  };
  DrivingInputs in;
  // Up and W together still give 1, as they are joined before the subtraction; adding S gives 0.
  in.throttle = axis(k.down || k.s, k.up || k.w);
  in.steer = axis(k.left || k.a, k.right || k.d);
  in.brake = k.space ? 1.0f : 0.0f;
  return in;
}

DrivingKeys heldDrivingKeys(const ui::Input& input) {
  using ui::Key;
  DrivingKeys k;
  k.up = input.keyHeld(Key::Up);
  k.down = input.keyHeld(Key::Down);
  k.left = input.keyHeld(Key::Left);
  k.right = input.keyHeld(Key::Right);
  k.w = input.keyHeld(Key::W);
  k.a = input.keyHeld(Key::A);
  k.s = input.keyHeld(Key::S);
  k.d = input.keyHeld(Key::D);
  k.space = input.keyHeld(Key::Space);
  return k;
}

}  // namespace engine::vehicle
