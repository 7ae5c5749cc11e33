/*
 * Handles a delivery entirely inside the trigger callback: objects with neither tag are ignored,
 * and a tagged one is hidden before the placed copy is shown, so the load seems to change hands.
 */
#include "game/materials/unload_block.h"

#include "engine/audio/source.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"

namespace game {

void unloadBlock::onTriggerEnter(engine::physics::Collider& other) {
  engine::GameObject& carried = other.gameObject();
  if (!carried.compareTag("WoodPlank") && !carried.compareTag("Container")) return;
  SoundController::instance->concreteBlockDropping->play();
  carried.setActive(false);
  gameObject().child(0).setActive(true);
  Level::instance->taskComplete();
}

}  // namespace game
