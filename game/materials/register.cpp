#include "game/materials/register.h"

#include "engine/core/describe.h"
#include "game/materials/drop_cement.h"
#include "game/materials/pick_cement.h"
#include "game/materials/pick_stone.h"
#include "game/materials/stone_counting.h"

namespace game {

void registerMaterialTypes() {
  engine::TypeRegistry::add<pickCement>("pickCement");
  engine::TypeRegistry::add<dropCement>("dropCement");
  engine::TypeRegistry::add<pickStone>("pickStone");
  engine::TypeRegistry::add<stoneCounting>("stoneCounting");
}

}  // namespace game
