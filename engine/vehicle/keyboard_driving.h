// Drives the current vehicle from the keyboard (arrows or WASD, space to brake) under
// either controller type: the gameplay scene always picks the on-screen controls, and a
// desktop player must still be able to drive with the keys. Runs in the input phase, after the ui module has taken in
// this frame's key events, so the desktop window and input scripts that press keys drive
// the same way.
#pragma once

#include "engine/core/system.h"
#include "engine/vehicle/driving_keys.h"

namespace engine::vehicle {

class KeyboardDriving : public System {
 public:
  void input() override;
  // After the ui input, whose order is 0.
  int order() const override { return 10; }

 private:
  // Keys only write the inputs while some are held and once more when the last is let go,
  // so inputs set in code (the runner's drive steps) are not overwritten by idle keys.
  bool keysWereHeld_ = false;
};

}  // namespace engine::vehicle
