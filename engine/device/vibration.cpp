/*
 * Counts and logs vibration requests in a system of the current engine; the count starts at zero
 * and only grows.
 */
#include "engine/device/vibration.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::device {
namespace {
struct VibrationState : System {
  int count = 0;
};
}  // namespace

void vibrate() {
  ++Engine::current().system<VibrationState>().count;
  log::info("device: vibrate");
}

int vibrationCount() { return Engine::current().system<VibrationState>().count; }

}  // namespace engine::device
