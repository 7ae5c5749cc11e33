#include "game/roadwork/register.h"

#include "engine/core/describe.h"
#include "game/roadwork/disable_object.h"
#include "game/roadwork/press_road.h"

namespace game {

void registerRoadworkTypes() {
  engine::TypeRegistry::add<pressRoad>("pressRoad");
  engine::TypeRegistry::add<disableObject>("disableObject");
}

}  // namespace game
