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
  // Set when the time ran out: the level is over until a revive, so nothing may complete
  // it and no hand-over may start the clock again. The level's start clears it.
  static bool timeRanOut;

  // Starts the clock unless the time ran out; every hand-over and resume goes through here,
  // so a run-out clock is never set running with no time left.
  static void run();

  engine::Ref<engine::ui::Text> timeText;
  engine::Ref<engine::GameObject> levelFailed;

  void onUpdate() override;
  // The expiry step: ends the level (controls and the machine's control flag off), shows
  // the failure panel and vibrates.
  void levelFail();
  // Writes whole minutes and seconds as "MM:SS" (at least two digits each) into timeText.
  void DisplayTime(float timeToDisplay);
  static std::string formatTime(float seconds);

  static void describe(engine::TypeBuilder<Timer>& t);

 private:
  // The text DisplayTime last made and the whole seconds it was made for (-1 for none): a
  // second's frames all show the same text, which is made once.
  std::string shownText_;
  int shownWhole_ = -1;
};

}  // namespace game
