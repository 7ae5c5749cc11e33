// On the cement heap, with a trigger volume: the "Stone Picker" entering it fills the bucket
// above it. The bucket snaps to its scooping pose, its load (child 0) comes on and grows a
// fixed step per frame. Filling reports no task; the drop site does.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class pickCement : public engine::Component {
 public:
  // Local Y scale above which a load counts as full: it grows no further.
  static constexpr float fullLoad = 0.047757f;

  void onTriggerEnter(engine::physics::Collider& other) override;
  static void describe(engine::TypeBuilder<pickCement>&) {}

 private:
  // Grows the load's Y scale by 0.01 a frame until it passes `fullLoad`.
  engine::Routine press(engine::Ref<engine::GameObject> load);
};

}  // namespace game
