// Keyboard driving: arrows or WASD steer and drive, space brakes. A pure mapping, so the
// headless runner's input scripts and the desktop window share it.
#pragma once

namespace engine::ui {
class Input;
}

namespace engine::vehicle {

struct DrivingKeys {
  bool up = false, down = false, left = false, right = false;
  bool w = false, a = false, s = false, d = false;
  bool space = false;
};

struct DrivingInputs {
  float throttle = 0;  // -1 .. 1
  float brake = 0;     // 0 .. 1
  float steer = 0;     // -1 (left) .. 1 (right)
  friend bool operator==(const DrivingInputs&, const DrivingInputs&) = default;
};

// Forward and back cancel each other, as do left and right.
DrivingInputs drivingInputs(const DrivingKeys& keys);

// The driving keys held in this frame's input state.
DrivingKeys heldDrivingKeys(const ui::Input& input);

}  // namespace engine::vehicle
