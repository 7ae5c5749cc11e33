// A crane top that slews about the world's vertical axis at a fixed speed, without limits.
#pragma once

#include "game/machines/slider_joint.h"

namespace game {

class rotateCraneY : public SliderJoint {
 public:
  rotateCraneY();

  int moveSpeed = 1;  // degrees per second
  engine::Ref<engine::ui::Slider> slider;

  static void describe(engine::TypeBuilder<rotateCraneY>& t) {
    t.field("moveSpeed", &rotateCraneY::moveSpeed).field("slider", &rotateCraneY::slider);
    describeCommon(t, false);
  }

 protected:
  engine::Ref<engine::ui::Slider> drivingSlider() const override { return slider; }
  float speed() const override { return static_cast<float>(moveSpeed); }
};

}  // namespace game
