/*
 * Carries a stone by reparenting it to the picker when contact begins and detaching it when
 * contact ends.
 */
#include "game/materials/pick_stone.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "game/audio/sound_controller.h"

namespace game {

namespace {
bool isPicker(const engine::physics::Contact& contact) { return contact.other.gameObject().name() == "Stone Picker"; }
}  // namespace

void pickStone::onContactBegin(const engine::physics::Contact& contact) {
  if (!isPicker(contact)) return;
  SoundController::instance->singleStonePickingSound->play();
  gameObject().setParent(&contact.other.gameObject(), true);
}

void pickStone::onContactEnd(const engine::physics::Contact& contact) {
  // Without this test, losing touch with the ground or another stone would detach a stone still
  // held by the picker.
  if (!isPicker(contact)) return;
  gameObject().setParent(nullptr, true);
}

}  // namespace game
