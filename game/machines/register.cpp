/*
 * Enters the joint classes in the engine's type registry. Scene files refer to the strings, so
 * renaming a class must leave its string as it is.
 */
#include "game/machines/register.h"

#include "engine/core/describe.h"
#include "game/machines/lifter.h"
#include "game/machines/move_y_slider.h"
#include "game/machines/rotate_arm.h"
#include "game/machines/rotate_crane_y.h"

namespace game {

void registerMachineTypes() {
  engine::TypeRegistry::add<rotateArm>("rotateArm");
  engine::TypeRegistry::add<rotateArm2>("rotateArm2");
  engine::TypeRegistry::add<rotateCraneY>("rotateCraneY");
  engine::TypeRegistry::add<moveYSlider>("moveYSlider");
  engine::TypeRegistry::add<lifter>("lifter");
}

}  // namespace game
