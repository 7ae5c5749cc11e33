// A fork that travels along its local Y coordinate and picks up a plank: a shape tagged
// "WoodPlank" entering the fork's trigger volume reports the task, hides the plank lying in
// the world (the shape's parent) and shows the copy carried on the fork. A lifter named
// "Bone" (a crane's hoist) sounds `craneArmWorking` while it steps; any other sounds
// `lifterMovSound` from press to release.
#pragma once

#include "game/machines/slider_joint.h"

namespace game {

class lifter : public TravelJoint {
 public:
  lifter();

  engine::Ref<engine::ui::Slider> lifterSlider;
  // The plank carried on the fork, shown once a plank is picked up.
  engine::Ref<engine::GameObject> woodPlank;

  void onTriggerEnter(engine::physics::Collider& other) override;

  static void describe(engine::TypeBuilder<lifter>& t) {
    describeTravel(t);
    t.field("lifterSlider", &lifter::lifterSlider).field("woodPlank", &lifter::woodPlank);
    describeCommon(t, false);
  }

 protected:
  engine::Ref<engine::ui::Slider> drivingSlider() const override { return lifterSlider; }
};

}  // namespace game
