// A part that slides along its local X coordinate (a trolley, say) between `minValue` and
// `maxValue`, at a fixed speed.
#pragma once

#include "game/machines/slider_joint.h"

namespace game {

class moveYSlider : public TravelJoint {
 public:
  moveYSlider();

  engine::Ref<engine::ui::Slider> slider;

  static void describe(engine::TypeBuilder<moveYSlider>& t) {
    describeTravel(t);
    t.field("slider", &moveYSlider::slider);
    describeCommon(t, false);
  }

 protected:
  engine::Ref<engine::ui::Slider> drivingSlider() const override { return slider; }
};

}  // namespace game
