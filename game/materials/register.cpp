/*
 * Enters the load-handling components in the engine's type registry, under the strings by which
 * scene files name them. A new component of this family needs its own line here, with a string no
 * other type uses.
 */
#include "game/materials/register.h"

#include "engine/core/describe.h"
#include "game/materials/drop_cement.h"
#include "game/materials/pick_cement.h"
#include "game/materials/pick_container.h"
#include "game/materials/pick_stone.h"
#include "game/materials/stone_counting.h"
#include "game/materials/throw_effect.h"
#include "game/materials/throw_material.h"
#include "game/materials/unload_block.h"
#include "game/materials/unload_cement.h"
#include "game/materials/unload_stones.h"

namespace game {

void registerMaterialTypes() {
  engine::TypeRegistry::add<pickCement>("pickCement");
  engine::TypeRegistry::add<dropCement>("dropCement");
  engine::TypeRegistry::add<pickStone>("pickStone");
  // The string is independent of the C++ name, so a class can be renamed as long as its string
  // stays.
  engine::TypeRegistry::add<stoneCounting>("stoneCounting");
  engine::TypeRegistry::add<unloadCement>("unloadCement");
  engine::TypeRegistry::add<unloadStones>("unloadStones");
  engine::TypeRegistry::add<throwEffect>("throwEffect");
  engine::TypeRegistry::add<throwMaterial>("throwMaterial");
  engine::TypeRegistry::add<pickContainer>("pickContainer");
  engine::TypeRegistry::add<unloadBlock>("unloadBlock");
}

}  // namespace game
