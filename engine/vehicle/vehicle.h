// A drivable machine: the Rigidbody on the same object is its chassis, the Wheel
// components below it its wheels (Bullet's raycast vehicle). Inputs act only while
// `canControl` is set; with the throttle released (or control taken away) engine braking
// brings the machine to a stop. While the controller type is Keyboard, held driving keys
// set the current vehicle's inputs (keyboard_driving.h).
// While its body is kinematic (a parked machine) the vehicle neither drives nor moves its
// wheels.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"

namespace engine::physics {
class Rigidbody;
}

namespace engine::vehicle {

class Wheel;
namespace detail {
class Drive;
}

class Vehicle : public Component {
 public:
  Vehicle();
  ~Vehicle() override;

  // Player input drives the machine.
  bool canControl = false;
  float acceleration = 4;       // m/s² at full throttle, shared by the driven wheels
  float brakeDeceleration = 8;  // m/s² at full brake, all wheels
  float engineBraking = 1.5f;   // m/s² through the driven wheels while the throttle is released
  float maxSpeed = 12;          // m/s; the motor stops pushing beyond it
  float maxSteerAngle = 30;     // degrees, steered wheels at full lock

  // throttle -1 (full reverse) .. 1, brake 0 .. 1, steer -1 (left) .. 1 (right); clamped.
  void setInputs(float throttle, float brake, float steer);
  float throttle() const { return throttle_; }
  float brake() const { return brake_; }
  float steer() const { return steer_; }

  // The chassis body; throws MissingReference when the object has none.
  physics::Rigidbody& rigidbody() const;
  // Signed speed along the machine's forward axis, m/s.
  float forwardSpeed() const;
  // The wheels in use, in hierarchy order (empty until the first physics step).
  std::vector<Wheel*> wheels() const;

  void onEnable() override;
  void onDisable() override;

  static void describe(TypeBuilder<Vehicle>& t);

 private:
  float throttle_ = 0, brake_ = 0, steer_ = 0;
  std::unique_ptr<detail::Drive> drive_;
};

// The most recently activated vehicle (empty when none, or once it is destroyed).
Ref<Vehicle> current();

}  // namespace engine::vehicle
