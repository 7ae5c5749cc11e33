// One wheel of a Vehicle, on a child object of the vehicle. The object's pose when the
// vehicle is built is the wheel's centre at rest; from then on the simulated wheel moves
// the object (suspension, steering, spin). Give the object a trigger collider so that
// volumes such as road patches see the wheel by its name and tag.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::vehicle {

namespace detail {
class Drive;
}

class Wheel : public Component {
 public:
  float radius = 0.4f;                 // metres
  float suspensionRestLength = 0.25f;  // metres of travel above the rest position
  // Spring force per metre of compression per kilogram of chassis (1/s²).
  float suspensionStiffness = 40;
  // Damper force per m/s per kilogram of chassis (1/s), extending and compressing.
  float suspensionDamping = 4.5f;
  float suspensionCompression = 3;
  // Largest friction force as a multiple of the load on the wheel.
  float friction = 2;
  // Share of the sideways force that rolls the chassis; below 1 keeps machines upright.
  float rollInfluence = 0.1f;
  bool driven = false;
  bool steered = false;

  static void describe(TypeBuilder<Wheel>& t);

 private:
  friend class detail::Drive;
  // Rest pose in the chassis frame, taken when the wheel first joins a vehicle.
  bool restKnown_ = false;
  Vec3 restCentre_{};
  Quat restRotation_{};
};

}  // namespace engine::vehicle
