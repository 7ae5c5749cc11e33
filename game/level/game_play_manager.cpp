/*
 * Settles how a level ends and sets up the sound and flags it runs under. Starting the scene
 * applies the sound setting and clears the completion flag; later LevelComplete or LevelFailed
 * closes the level. Completion acts at once and freezes game time, while failure takes the
 * controls away and leaves the rest to a routine that waits first. Both paths stop the level
 * clock, switch the player's machine off, pause the listener, show a panel, schedule an
 * interstitial and enable the native ad canvas.
 */
#include "game/level/game_play_manager.h"

#include "engine/audio/listener.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/screen_sleep.h"
#include "engine/device/vibration.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "game/analytics/analytics.h"
#include "game/audio/bgm_loop.h"
#include "game/audio/sound_controller.h"
#include "game/level/game_play_references.h"
#include "game/level/timer.h"
#include "game/screens/level_selection.h"
#include "game/store/saved_state.h"

namespace game {

engine::Ref<GamePlayManager> GamePlayManager::instance;
bool GamePlayManager::isLevelComp = false;
int GamePlayManager::levelCompCount = 0;

namespace {
constexpr int kLastLevel = 5;
constexpr int kCompletionsPerRatingPrompt = 3;

// An outcome sound heard through the paused listener; the panel's buttons must still be heard.
void playThroughPause(SoundController& sound, engine::audio::Source& outcome) {
  // Set before play(), since the listener is already paused when this is called.
  outcome.ignoreListenerPause = true;
  outcome.play();
  sound.normalBtnSound->ignoreListenerPause = true;
}
}  // namespace

void GamePlayManager::onCreate() { instance = this; }

void GamePlayManager::onStart() {
  if (MobAdsNetwork::instance) MobAdsNetwork::instance->HideBanner();
  engine::device::setSleepTimeout(engine::device::SleepTimeout::NeverSleep);
  Analytics::LogLevelStart(LevelSelection::SelectedLevel);
  if (BGMLoop::BGM) engine::destroy(BGMLoop::BGM->gameObject());
  SetSettings();
  NativeAd::setCanvasEnabled(false);
  // The flag is static and outlives the scene; left set, it would make the next level's
  // LevelComplete return at once.
  isLevelComp = false;
}

void GamePlayManager::SetSettings() {
  // With sound on, this also lifts the listener pause that a previous level's outcome may have
  // left.
  engine::audio::Listener::setPaused(_SavedState::GetSound() != _SavedState::kOn);
  SoundController::instance->GamePlayMusicOn();
}

void GamePlayManager::LevelComplete() {
  if (isLevelComp) return;
  // Level refuses task reports after expiry too, but this method can also be reached by the name
  // bound in describe(), so it checks for itself.
  if (Timer::timeRanOut) {
    engine::log::info("LevelComplete ignored: the time ran out");
    return;
  }
  engine::log::info("Level Complete ");
  isLevelComp = true;
  engine::Time::setTimeScale(0);
  SoundController& sound = *SoundController::instance;
  sound.GamePlayMusicOff();
  Analytics::LogLevelComplete(LevelSelection::SelectedLevel);
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.Player->setActive(false);
  if (_SavedState::GetVibration() == _SavedState::kOn) engine::device::vibrate();
  engine::audio::Listener::setPaused(true);
  if (_SavedState::GetSound() == _SavedState::kOn) playThroughPause(sound, *sound.levelCompleteSound);
  // Only finishing the open level opens the next one, and never beyond the last.
  int machine = _SavedState::getPlayer();
  int open = _SavedState::GetOpenLevelNumber(machine);
  // With level 3 open, finishing 3 opens 4, while replaying 2 leaves 3 as the open level;
  // finishing 5 opens nothing, as it is kLastLevel.
  if (LevelSelection::SelectedLevel < kLastLevel && LevelSelection::SelectedLevel == open)
    _SavedState::SetOpenLevelNumber(machine, open + 1);
  Timer::timerIsRunning = false;
  ++levelCompCount;
  // While GetRateUs() stays 0, the prompt comes up at the third completion, and the reset to 0
  // brings it back at the sixth.
  if (_SavedState::GetRateUs() == 0 && levelCompCount == kCompletionsPerRatingPrompt) {
    levelCompCount = 0;
    refs.rateUsPanel->setActive(true);
  }
  refs.controls->setEnabled(false);
  (LevelSelection::SelectedLevel >= kLastLevel ? refs.lastLevelComplete : refs.levelComplete)->setActive(true);
  startRoutine(showInterstitialAfter(1));
  NativeAd::setCanvasEnabled(true);
}

void GamePlayManager::LevelFailed() {
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.controls->setEnabled(false);
  refs.miniMap->setEnabled(false);
  Timer::timerIsRunning = false;
  // Time keeps running behind the wait; a pause holds it.
  startRoutine(failure());
}

engine::Routine GamePlayManager::failure() {
  co_await engine::seconds(3);
  SoundController& sound = *SoundController::instance;
  sound.GamePlayMusicOff();
  Analytics::LogLevelFail(LevelSelection::SelectedLevel);
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.Player->setActive(false);
  engine::audio::Listener::setPaused(true);
  if (_SavedState::GetSound() == _SavedState::kOn) {
    playThroughPause(sound, *sound.levelFailedSound);
    if (_SavedState::GetVibration() == _SavedState::kOn) engine::device::vibrate();
  }
  refs.levelFailed->setActive(true);
  startRoutine(showInterstitialAfter(1));
  NativeAd::setCanvasEnabled(true);
}

void GamePlayManager::onQuit() { Analytics::LogEvent("GamePlay", "QuitGame", 1); }

void GamePlayManager::describe(engine::TypeBuilder<GamePlayManager>& t) {
  t.method("LevelComplete", &GamePlayManager::LevelComplete)
      .method("LevelFailed", &GamePlayManager::LevelFailed)
      .method("SetSettings", &GamePlayManager::SetSettings);
}

}  // namespace game
