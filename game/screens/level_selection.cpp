/*
 * Runs the level selection screen for the machine stored in the saved state. At start it shows
 * that machine's picture, applies the sound setting and puts locks on the levels not yet open. A
 * press on a level is recorded in the static SelectedLevel, and if the level is open, a short
 * routine then brings up the loading screen.
 */
#include "game/screens/level_selection.h"

#include "engine/audio/listener.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/reachability.h"
#include "engine/device/vibration.h"
#include "game/analytics/analytics.h"
#include "game/screens/screen_banner.h"
#include "game/store/saved_state.h"

namespace game {

int LevelSelection::SelectedLevel = 0;

namespace {
constexpr int kMachineSelection = 1;
}  // namespace

void LevelSelection::onStart() {
  const int machine = _SavedState::getPlayer();
  // at() throws if the stored index has no picture, so the list must cover every machine that can
  // be stored.
  machineImages.at(static_cast<std::size_t>(machine))->setActive(true);
  SetSettings();
  LockLevels(machine);
  startRoutine(showBannerAfter(1));
}

// On a first run the setting is stored as on and the listener is left as it is; otherwise the
// listener is paused for any value but on.
void LevelSelection::SetSettings() {
  const int sound = _SavedState::GetSound();
  if (sound == _SavedState::kNeverSet)
    _SavedState::SetSound(_SavedState::kOn);
  else
    engine::audio::Listener::setPaused(sound != _SavedState::kOn);
}

void LevelSelection::LockLevels(int sm) {
  const int open = _SavedState::GetOpenLevelNumber(sm);
  // Levels count from 1 and the list from 0, so index `open` is the first locked level: with 2
  // open out of 5, indexes 2 to 4 (levels 3 to 5) get their locks. A negative number is raised to
  // 0 before it becomes unsigned, where it would turn huge and skip the loop.
  for (std::size_t k = static_cast<std::size_t>(std::max(open, 0)); k < Levels.size(); ++k) {
    engine::GameObject& button = *Levels[k];
    if (button.children().empty())
      throw engine::MissingReference("the level button \"" + button.path() + "\" has no lock overlay");
    button.children().front()->setActive(true);
  }
}

// Level 1 can be played whatever is stored. With 3 stored, levels 1 to 3 are open and 4 is not.
bool LevelSelection::isOpen(int i) { return i == 1 || _SavedState::GetOpenLevelNumber(_SavedState::getPlayer()) >= i; }

void LevelSelection::LevelSelected(int i) {
  SelectedLevel = i;
  if (_SavedState::GetVibration() == _SavedState::kOn) engine::device::vibrate();
  if (!isOpen(i)) return;
  LevelSelectSound->play();
  startRoutine(launch(i));
}

// A locked press during the pause must not launch its level: the stored choice then falls
// back to the open level whose press scheduled this launch.
engine::Routine LevelSelection::launch(int pressed) {
  co_await engine::seconds(kLaunchDelay);
  // Example: level 2 is pressed, then locked level 5 within 0.3 s; SelectedLevel is 5 here and
  // goes back to 2. A second press on an open level is kept.
  if (!isOpen(SelectedLevel)) SelectedLevel = pressed;
  engine::Time::setTimeScale(1);  // the loading screen's waits run in game time
  LoadScreen->setActive(true);
}

void LevelSelection::BackBtn() { engine::Engine::current().scenes().load(kMachineSelection); }

void LevelSelection::ShowRewardedAd() {
  if (!engine::device::hasConnection()) NoInternet->setActive(true);
}

// The offer of this screen has no reward to grant yet.
void LevelSelection::RewardGiven() {}

void LevelSelection::RewardFailed() { NoInternet->setActive(true); }

void LevelSelection::onQuit() { Analytics::LogEvent("LevelSelection", "QuitGame", 1); }

void LevelSelection::describe(engine::TypeBuilder<LevelSelection>& t) {
  t.field("Levels", &LevelSelection::Levels)
      .field("machineImages", &LevelSelection::machineImages)
      .field("LoadScreen", &LevelSelection::LoadScreen)
      .field("NoInternet", &LevelSelection::NoInternet)
      .field("WatchAd", &LevelSelection::WatchAd)
      .field("LevelSelectSound", &LevelSelection::LevelSelectSound)
      .method("LevelSelected", &LevelSelection::LevelSelected)
      .method("BackBtn", &LevelSelection::BackBtn)
      .method("ShowRewardedAd", &LevelSelection::ShowRewardedAd)
      .method("RewardGiven", &LevelSelection::RewardGiven)
      .method("RewardFailed", &LevelSelection::RewardFailed);
}

}  // namespace game
