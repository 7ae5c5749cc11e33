// The level clock: counts the level time down while a task is in play and shows the
// failure panel when it runs out.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/ui/text.h"

namespace game {

class Timer : public engine::Component {
 public:
  // Level time left, in seconds. Process-wide: the level's sequencer fills it in when the
  // level starts.
  static float timeRemaining;
  // Whether the clock counts; hand-overs, resume and revive set it, everything that takes
  // a task out of play clears it.
  static bool timerIsRunning;

  engine::Ref<engine::ui::Text> timeText;
  engine::Ref<engine::GameObject> levelFailed;

  void onUpdate() override;
  // The expiry step: the failure panel and a vibration, nothing else.
  void levelFail();
  // Writes whole minutes and seconds as "MM:SS" (at least two digits each) into timeText.
  void DisplayTime(float timeToDisplay);
  static std::string formatTime(float seconds);

  static void describe(engine::TypeBuilder<Timer>& t);
};

}  // namespace game
