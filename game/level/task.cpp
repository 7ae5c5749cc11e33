#include "game/level/task.h"

#include "engine/core/game_object.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/vehicle.h"
#include "game/level/game_play_references.h"
#include "game/level/level.h"

namespace game {

namespace {
bool isMachine(const engine::physics::Collider& other) { return other.gameObject().compareTag("Player"); }

// Fires once: the volume goes off before the task is reported.
void switchOffOwnVolume(engine::GameObject& object) {
  engine::Ref<engine::physics::BoxCollider>(object.getComponent<engine::physics::BoxCollider>())->setEnabled(false);
}
}  // namespace

void task::onTriggerEnter(engine::physics::Collider& other) {
  if (!isMachine(other)) return;
  switchOffOwnVolume(gameObject());
  engine::vehicle::Vehicle& machine = *engine::vehicle::current();
  machine.canControl = false;
  // Parked for the rest of the level; the arm and slider controls go on working.
  machine.rigidbody().setKinematic(true);
  GamePlayReferences::Instance->drvControls->setActive(false);
  Level::instance->taskComplete();
}

void Finish::onTriggerEnter(engine::physics::Collider& other) {
  if (!isMachine(other)) return;
  switchOffOwnVolume(gameObject());
  if (pointer) {
    pointer->setActive(true);
    return;
  }
  Level::instance->taskComplete();
}

void Finish::describe(engine::TypeBuilder<Finish>& t) { t.field("pointer", &Finish::pointer); }

void Pointer::Disable() { gameObject().setActive(false); }

void Pointer::describe(engine::TypeBuilder<Pointer>& t) { t.method("Disable", &Pointer::Disable); }

}  // namespace game
