// Lets a camera placed under a moving object (a machine, a load) break away from it once,
// keeping its world pose: a cut-scene camera that rides along until the moment it should
// stand and watch. Put it beside the engine's ChaseCamera for a damped follow after that.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"

namespace game {

class CameraDetach : public engine::Component {
 public:
  // Break away at the start instead of waiting for Detach().
  bool detachOnStart = true;

  // Makes the object a root object, keeping its world pose; only the first call does.
  void Detach();
  bool detached() const { return detached_; }

  void onStart() override;

  static void describe(engine::TypeBuilder<CameraDetach>& t);

 private:
  bool detached_ = false;
};

}  // namespace game
