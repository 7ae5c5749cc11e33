// A raised road patch that the roller presses flat: the front wheel ("Wheel FR2") settles
// it a little, the rear wheel ("Wheel RR2") flattens it to `minValue`. Every rear-wheel
// pass counts; once 25 have been counted, the next patch to finish flattening completes
// the level. The height is the patch's local Y scale; steps are per frame and go on while
// the game is frozen.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class pressRoad : public engine::Component {
 public:
  // Height taken off per frame while the rear wheel flattens the patch.
  float pressSpeed = 0.002f;
  // The flattened height.
  float minValue = 0;
  // Any body tagged "Player" has entered the patch; never cleared.
  bool isPressed = false;
  // Rear-wheel passes counted since a patch last started.
  static int count;

  void onStart() override;
  void onTriggerEnter(engine::physics::Collider& other) override;

  static void describe(engine::TypeBuilder<pressRoad>& t);

 private:
  engine::Routine press();
  engine::Routine press1();
  float height() const;
  void lower(float by);

  // Target height of the front wheel's settling.
  float scale = 0;
};

}  // namespace game
