// On a solid part of a container or block whose parent is the load's root: a touch of the
// hook (tagged "Hook") swaps the load lying in the world for the hidden copy on the hook
// (child 0 for a container, child 1 for a block, whose root is named "Block") and
// reports the task.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"

namespace game {

class pickContainer : public engine::Component {
 public:
  void onContactBegin(const engine::physics::Contact& contact) override;

  static void describe(engine::TypeBuilder<pickContainer>&) {}
};

}  // namespace game
