/*
 * Adds the roadwork components to the engine's type registry, each under a string equal to its
 * class name. Scene files refer to these strings, so changing one breaks the scenes that use it.
 */
#include "game/roadwork/register.h"

#include "engine/core/describe.h"
#include "game/roadwork/animate_arrows.h"
#include "game/roadwork/disable_object.h"
#include "game/roadwork/effects.h"
#include "game/roadwork/press_road.h"

namespace game {

void registerRoadworkTypes() {
  engine::TypeRegistry::add<pressRoad>("pressRoad");
  engine::TypeRegistry::add<disableObject>("disableObject");
  engine::TypeRegistry::add<animateArrows>("animateArrows");
  engine::TypeRegistry::add<waterEffect>("waterEffect");
  engine::TypeRegistry::add<HitEffect>("HitEffect");
  engine::TypeRegistry::add<playSound>("playSound");
  engine::TypeRegistry::add<shovelSound>("shovelSound");
}

}  // namespace game
