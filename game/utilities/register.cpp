/*
 * Adds the two utility components to the type registry under the names given here as strings.
 */
#include "game/utilities/register.h"

#include "engine/core/describe.h"
#include "game/utilities/camera_detach.h"
#include "game/utilities/slide_in_panel.h"

namespace game {

void registerUtilityTypes() {
  engine::TypeRegistry::add<CameraDetach>("CameraDetach");
  engine::TypeRegistry::add<SlideInPanel>("SlideInPanel");
}

}  // namespace game
