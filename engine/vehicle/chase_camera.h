// Camera rig that follows the current vehicle from behind and above, damped: each frame
// it moves a share of the way to its spot behind the machine and looks at the machine.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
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
  Ref<Vehicle> following_;
  float orbit_ = 0;  // degrees the swipes turned the camera round the machine
};

}  // namespace engine::vehicle
