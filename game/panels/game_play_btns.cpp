#include "game/panels/game_play_btns.h"

#include "engine/audio/listener.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/vehicle/vehicle.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "game/audio/sound_controller.h"
#include "game/level/game_play_manager.h"
#include "game/level/game_play_references.h"
#include "game/level/level.h"
#include "game/level/timer.h"
#include "game/screens/level_selection.h"
#include "game/store/saved_state.h"

namespace game {

namespace {
void playClick() { SoundController::instance->normalBtnSound->play(); }
}  // namespace

void GamePlayBtns::DestOk() {
  engine::Time::setTimeScale(1);
  playClick();
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.storyPanel->setActive(false);
  Level::instance->activePlayer();
  refs.swipeImage->setActive(true);
  // The hand-over hid the banner; it stays up while the level is played.
  MobAdsNetwork::instance->ShowBanner();
}

void GamePlayBtns::Pause() {
  engine::Time::setTimeScale(0);
  SoundController& sound = *SoundController::instance;
  sound.GamePlayMusicOff();
  if (_SavedState::GetSound() == _SavedState::kOn) {
    playClick();
    // The pause panel's buttons must still be heard.
    sound.normalBtnSound->ignoreListenerPause = true;
  }
  engine::audio::Listener::setPaused(true);
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  // A second press behind the open panel must not forget how the clock stood.
  if (!refs.pausePanel->activeSelf()) timerWasRunning = Timer::timerIsRunning;
  refs.pausePanel->setActive(true);
  startRoutine(showInterstitialAfter(0.5));
  Timer::timerIsRunning = false;
  NativeAd::setCanvasEnabled(true);
}

void GamePlayBtns::Resume() {
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  // A level that ended behind the panel stays frozen on its outcome.
  if (GamePlayManager::isLevelComp || Timer::timeRanOut || refs.levelFailed->activeSelf()) {
    refs.pausePanel->setActive(false);
    return;
  }
  NativeAd::setCanvasEnabled(false);
  // With sound switched off the listener stays paused.
  if (_SavedState::GetSound() == _SavedState::kOn) engine::audio::Listener::setPaused(false);
  playClick();
  SoundController::instance->GamePlayMusicOn();
  refs.pausePanel->setActive(false);
  engine::Time::setTimeScale(1);
  if (timerWasRunning) Timer::run();
}

namespace {
// Leaving frozen play: the loading screen's waits run in game time, so it goes back to 1.
void unfreezeForLoad() {
  engine::Time::setTimeScale(1);
  if (_SavedState::GetSound() == _SavedState::kOn) engine::audio::Listener::setPaused(false);
}
}  // namespace

void GamePlayBtns::Menu() {
  unfreezeForLoad();
  playClick();
  GamePlayReferences::Instance->menuLoadScreen->setActive(true);
}

void GamePlayBtns::Restart() {
  engine::Time::setTimeScale(1);
  if (_SavedState::GetSound() == _SavedState::kOn) {
    SoundController::instance->normalBtnSound->ignoreListenerPause = true;
    engine::audio::Listener::setPaused(false);
  }
  playClick();
  GamePlayReferences::Instance->restartLoadScreen->setActive(true);
}

void GamePlayBtns::NextLevel() {
  unfreezeForLoad();
  playClick();
  GamePlayReferences::Instance->restartLoadScreen->setActive(true);
  // Past a machine's last level lies another machine's slot or none at all.
  if (LevelSelection::SelectedLevel < GamePlayReferences::kLevelsPerMachine) ++LevelSelection::SelectedLevel;
}

void GamePlayBtns::onUpdate() { resetTime += static_cast<float>(engine::Time::deltaTime()); }

void GamePlayBtns::Reset() {
  if (resetTime <= kResetGuard) return;
  engine::Ref<engine::vehicle::Vehicle> vehicle = engine::vehicle::current();
  if (!vehicle) return;
  vehicle->gameObject().transform().translate({2, 2, 0});
  resetTime = 0;
  playClick();
}

void GamePlayBtns::describe(engine::TypeBuilder<GamePlayBtns>& t) {
  t.method("DestOk", &GamePlayBtns::DestOk)
      .method("Pause", &GamePlayBtns::Pause)
      .method("Resume", &GamePlayBtns::Resume)
      .method("Menu", &GamePlayBtns::Menu)
      .method("Restart", &GamePlayBtns::Restart)
      .method("NextLevel", &GamePlayBtns::NextLevel)
      .method("Reset", &GamePlayBtns::Reset);
  describeOffers(t);
  describeControls(t);
}

}  // namespace game
