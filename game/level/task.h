// The sequencer's own task triggers: `task` parks the machine at a drive-to target and
// reports it, `Finish` reports (or first shows a pointer) when the machine arrives.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"

namespace game {

// On a drive-to target with a box trigger volume.
class task : public engine::Component {
 public:
  void onTriggerEnter(engine::physics::Collider& other) override;
  static void describe(engine::TypeBuilder<task>&) {}
};

// On a target with a box trigger volume.
class Finish : public engine::Component {
 public:
  // Optional: shown instead of completing the task when set.
  engine::Ref<engine::GameObject> pointer;

  void onTriggerEnter(engine::physics::Collider& other) override;
  static void describe(engine::TypeBuilder<Finish>& t);
};

// On a pointer object that a `Finish` shows.
class Pointer : public engine::Component {
 public:
  // Puts the pointer away; for a scene binding.
  void Disable();
  static void describe(engine::TypeBuilder<Pointer>& t);
};

}  // namespace game
