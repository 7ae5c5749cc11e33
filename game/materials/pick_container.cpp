#include "game/materials/pick_container.h"

#include "engine/audio/source.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"

namespace game {

namespace {
constexpr std::size_t kCarriedContainer = 0;
constexpr std::size_t kCarriedBlock = 1;
}  // namespace

void pickContainer::onContactBegin(const engine::physics::Contact& contact) {
  engine::GameObject& hook = contact.other.gameObject();
  if (!hook.compareTag("Hook")) return;
  engine::GameObject& load = *engine::Ref<engine::GameObject>(gameObject().parent());
  bool block = load.name() == "Block";
  // Blocks go on silently.
  if (!block) SoundController::instance->containerAttach->play();
  // The part carrying this component goes with its root, so it takes no further contacts.
  load.setActive(false);
  hook.child(block ? kCarriedBlock : kCarriedContainer).setActive(true);
  Level::instance->taskComplete();
}

}  // namespace game
