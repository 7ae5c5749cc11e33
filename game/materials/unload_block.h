// The drop zone for planks and containers: a carried copy (tagged "WoodPlank" or
// "Container") entering its trigger volume is put away, the zone's own child 0 (the placed
// copy) is shown and the task is reported.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"

namespace game {

class unloadBlock : public engine::Component {
 public:
  void onTriggerEnter(engine::physics::Collider& other) override;

  static void describe(engine::TypeBuilder<unloadBlock>&) {}
};

}  // namespace game
