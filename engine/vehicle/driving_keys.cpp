#include "engine/vehicle/driving_keys.h"

namespace engine::vehicle {

DrivingInputs drivingInputs(const DrivingKeys& k) {
  auto axis = [](bool negative, bool positive) { return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f); };
  DrivingInputs in;
  in.throttle = axis(k.down || k.s, k.up || k.w);
  in.steer = axis(k.left || k.a, k.right || k.d);
  in.brake = k.space ? 1.0f : 0.0f;
  return in;
}

}  // namespace engine::vehicle
