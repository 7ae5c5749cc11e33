/*
 * Supplies the lift's motion rule and the pick-up: the inherited joint code moves the fork, while
 * the trigger handler swaps planks.
 */
#include "game/machines/lifter.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/level/level.h"
#include "game/machines/parent_of.h"

namespace game {

namespace {
const JointRule kLift{.moves = JointRule::Quantity::LocalPositionY,
                      .specialName = "Bone",
                      .named = {&SoundController::craneArmWorking, nullptr, &SoundController::craneArmWorking},
                      .sounds = {nullptr, &SoundController::lifterMovSound, &SoundController::lifterMovSound}};
}  // namespace

lifter::lifter() : TravelJoint(kLift) {}

void lifter::onTriggerEnter(engine::physics::Collider& other) {
  if (!other.gameObject().compareTag("WoodPlank")) return;
  Level::instance->taskComplete();
  // Hiding the parent takes the whole plank away, not just the touched shape, so the same plank
  // cannot be picked up again.
  parentOf(other.gameObject()).setActive(false);
  woodPlank->setActive(true);
}

}  // namespace game
