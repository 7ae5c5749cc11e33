/*
 * Holds the screen time-out choice in a system of the current engine; setting it stores and logs
 * the value, and no device call is made here.
 */
#include "engine/device/screen_sleep.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::device {
namespace {
struct SleepState : System {
  SleepTimeout timeout = SleepTimeout::SystemSetting;
};
}  // namespace

void setSleepTimeout(SleepTimeout timeout) {
  SleepTimeout& current = Engine::current().system<SleepState>().timeout;
  // Repeating the current value adds no log line.
  if (current == timeout) return;
  current = timeout;
  log::info("device: sleep time-out ",
            timeout == SleepTimeout::NeverSleep ? "never sleep" : "system setting");
}

SleepTimeout sleepTimeout() { return Engine::current().system<SleepState>().timeout; }

}  // namespace engine::device
