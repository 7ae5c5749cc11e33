// Arms that pitch (`rotateArm`, about the local X axis) or swing (`rotateArm2`, about the
// local Y axis) within angle limits; the step is scaled by the slider's value. An arm named
// "Picker" sounds `craneArmPicker` from press to release instead of `craneArmWorking`.
#pragma once

#include "game/machines/slider_joint.h"

namespace game {

class rotateArm : public ArmJoint {
 public:
  rotateArm();
  static void describe(engine::TypeBuilder<rotateArm>& t) { describeArm(t); }
};

class rotateArm2 : public ArmJoint {
 public:
  rotateArm2();
  static void describe(engine::TypeBuilder<rotateArm2>& t) { describeArm(t); }
};

}  // namespace game
