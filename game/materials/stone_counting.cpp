/*
 * Counts stone contacts, sounding each one, and reports the task at the required number.
 */
#include "game/materials/stone_counting.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"

namespace game {

void stoneCounting::onContactBegin(const engine::physics::Contact& contact) {
  if (!contact.other.gameObject().compareTag("Stone")) return;
  SoundController::instance->singleStonePickingSound->play();
  ++stoneCount;
  // The count is raised first, so counting from 0, a `stoneReq` of 0 is never matched.
  if (stoneCount == stoneReq) Level::instance->taskComplete();
}

}  // namespace game
