// Whether the screen may dim and lock while the game runs.
#pragma once

namespace engine::device {

enum class SleepTimeout {
  SystemSetting,  // the device's own time-out (the start-up state)
  NeverSleep,
};

void setSleepTimeout(SleepTimeout timeout);
SleepTimeout sleepTimeout();

}  // namespace engine::device
