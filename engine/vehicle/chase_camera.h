// Camera rig that follows the current vehicle from behind and above, damped: each frame
// it moves a share of the way to its spot behind the machine and looks at the machine.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::vehicle {

class Vehicle;

class ChaseCamera : public Component {
 public:
  float distance = 7;    // metres behind the machine
  float height = 3;      // metres above the machine's origin
  float lookHeight = 1;  // metres above the origin where the camera looks
  float damping = 4;     // 1/s: the gap to the target spot shrinks as e^(-damping·t)
  // The player may orbit the camera around the machine by swiping (dragging across the
  // free screen): a swipe across the whole screen's width turns it half way round.
  bool swipeToOrbit = false;

  void onLateUpdate() override;
  static void describe(TypeBuilder<ChaseCamera>& t);

 private:
  // What a frame works from: the same inputs give the same pose to the bit. Floats alone,
  // so no padding spoils a comparison of the bytes.
  struct Inputs {
    Vec3 machinePosition;
    Quat machineRotation;
    Vec3 rigPosition;
    Quat rigRotation;
    float deltaTime;
    float distance, height, lookHeight, damping;
  };
  static_assert(sizeof(Inputs) == 19 * sizeof(float));

  Ref<Vehicle> following_;
  float orbit_ = 0;  // degrees the swipes turned the camera round the machine
  Inputs last_{};
  // The last frame left the rig as it found it: the same inputs again would only write
  // back the pose the rig holds.
  bool settled_ = false;
  float shareExponent_ = 0, share_ = 0;  // the share of the way moved each frame, for its exponent
};

}  // namespace engine::vehicle
