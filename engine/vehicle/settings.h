// Process-wide driving settings: which controls the player uses. They live for the whole
// process and are not stored.
#pragma once

namespace engine::vehicle {

enum class ControllerType { Keyboard, Mobile };
enum class MobileInputMode { TouchButtons, SteeringWheel, Tilt, Joystick };

struct Settings {
  static ControllerType controllerType;    // default Keyboard
  static MobileInputMode mobileInputMode;  // default TouchButtons
  // Back to the values a fresh process starts with.
  static void resetToDefaults();
};

}  // namespace engine::vehicle
