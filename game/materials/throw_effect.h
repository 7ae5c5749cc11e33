// On the dumper truck's body object: while the truck is inside a zone tagged "ThrowMat" it
// is slowed, its gate opens and its body tips up (0.25° a frame, to 310°) while material
// pours; leaving the zone lowers the body back to 270° and then closes the gate.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class throwEffect : public engine::Component {
 public:
  engine::Ref<engine::GameObject> dumper;
  // The pouring effect, shown while material flows.
  engine::Ref<engine::GameObject> particleEffect;

  void onTriggerEnter(engine::physics::Collider& other) override;
  void onTriggerExit(engine::physics::Collider& other) override;

  static void describe(engine::TypeBuilder<throwEffect>& t);

 private:
  engine::Routine smoothRotationUp();
  engine::Routine smoothRotationDown();
};

}  // namespace game
