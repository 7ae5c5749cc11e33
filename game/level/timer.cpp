#include "game/level/timer.h"

#include <charconv>
#include <cmath>
#include <iterator>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/vibration.h"
#include "engine/vehicle/vehicle.h"
#include "game/level/game_play_references.h"
#include "game/store/saved_state.h"

namespace game {

float Timer::timeRemaining = 0;
bool Timer::timerIsRunning = false;
bool Timer::timeRanOut = false;

void Timer::run() {
  if (timeRanOut) {
    engine::log::info("The level clock stays stopped: the time ran out");
    return;
  }
  timerIsRunning = true;
}

void Timer::onUpdate() {
  if (!timerIsRunning) return;
  if (timeRemaining > 0) {
    // The label shows the time from before this frame's step, so the frame that uses the
    // time up still shows the last positive value and expiry comes on the next one.
    DisplayTime(timeRemaining);
    timeRemaining -= static_cast<float>(engine::Time::deltaTime());
  } else {
    levelFail();
    timeRemaining = 0;
    timerIsRunning = false;
  }
}

void Timer::levelFail() {
  // Only the failure panel stays usable: the machine can no longer finish its tasks.
  timeRanOut = true;
  if (GamePlayReferences::Instance && GamePlayReferences::Instance->controls) GamePlayReferences::Instance->controls->setEnabled(false);
  if (engine::Ref<engine::vehicle::Vehicle> machine = engine::vehicle::current()) machine->canControl = false;
  levelFailed->setActive(true);
  if (_SavedState::GetVibration() == _SavedState::kOn) engine::device::vibrate();
}

namespace {
// Room for two ints of any size, a padding zero and the colon.
constexpr std::size_t kTimeTextRoom = 2 * 11 + 2;

// Writes "MM:SS" into `text` and returns its end: printf's "%02d:%02d" without its cost,
// as the label is set every frame of a level.
char* writeTime(float seconds, char* text) {
  int minutes, secs;
  if (seconds >= 0 && seconds < 16777216.0f) {
    // Below 2^24 the whole seconds split exactly as the floors of the float quotient and
    // remainder do (checked for every such float), without two calls into the maths library.
    int whole = static_cast<int>(seconds);
    minutes = whole / 60;
    secs = whole % 60;
  } else {
    minutes = static_cast<int>(std::floor(seconds / 60));
    secs = static_cast<int>(std::floor(std::fmod(seconds, 60.0f)));
  }
  char* end = text;
  auto twoDigits = [&](int n) {
    if (n >= 0 && n < 10) *end++ = '0';
    end = std::to_chars(end, text + kTimeTextRoom, n).ptr;
  };
  twoDigits(minutes);
  *end++ = ':';
  twoDigits(secs);
  return end;
}
}  // namespace

std::string Timer::formatTime(float seconds) {
  char text[kTimeTextRoom];
  return std::string(text, writeTime(seconds, text));
}

void Timer::DisplayTime(float timeToDisplay) {
  std::string& label = timeText->text;
  // Below 2^24 the text follows from the whole seconds alone (see writeTime).
  const bool byWholeSeconds = timeToDisplay >= 0 && timeToDisplay < 16777216.0f;
  const int whole = byWholeSeconds ? static_cast<int>(timeToDisplay) : -1;
  if (whole < 0 || whole != shownWhole_) {
    char text[kTimeTextRoom];
    shownText_.assign(text, writeTime(timeToDisplay, text));
    shownWhole_ = whole;
  }
  // Something else may have written the label since.
  if (label != shownText_) label = shownText_;
}

void Timer::describe(engine::TypeBuilder<Timer>& t) {
  t.field("timeText", &Timer::timeText).field("levelFailed", &Timer::levelFailed).method("levelFail", &Timer::levelFail);
}

}  // namespace game
