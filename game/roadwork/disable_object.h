// Hides a group (the road patches) a set time of game time after this object becomes
// active, each time it does.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class disableObject : public engine::Component {
 public:
  engine::Ref<engine::GameObject> roadPatches;
  // Game seconds before the group is deactivated.
  float time = 0;

  void onEnable() override;

  static void describe(engine::TypeBuilder<disableObject>& t);

 private:
  engine::Routine hideLater();
};

}  // namespace game
