/*
 * Holds the settings' storage; starting values and reset values are written separately, so change
 * a default in both places.
 */
#include "engine/vehicle/settings.h"

namespace engine::vehicle {

ControllerType Settings::controllerType = ControllerType::Keyboard;
MobileInputMode Settings::mobileInputMode = MobileInputMode::TouchButtons;

void Settings::resetToDefaults() {
  controllerType = ControllerType::Keyboard;
  mobileInputMode = MobileInputMode::TouchButtons;
}

}  // namespace engine::vehicle
