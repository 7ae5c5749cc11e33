// On the cement drop site, with a trigger volume; its child 0 is the pile, hidden until the
// first drop. The "Stone Picker" entering with a full bucket (its load shown and grown past
// the heap's full mark) tips the bucket, empties the load a fixed step per frame and grows the pile a fixed step per frame; the grown pile
// reports the task.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class dropCement : public engine::Component {
 public:
  void onTriggerEnter(engine::physics::Collider& other) override;
  static void describe(engine::TypeBuilder<dropCement>&) {}

 private:
  // Shrinks the bucket's load by 0.01 of Y scale a frame; hides it once below 0.
  engine::Routine press(engine::Ref<engine::GameObject> load);
  // Grows the pile by 0.1 of Z scale a frame; reports the task once it passes 1.
  engine::Routine unPress(engine::Ref<engine::GameObject> pile);
};

}  // namespace game
