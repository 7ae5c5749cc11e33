/*
 * Carries an offer from opening to its end. Opening one stops the music, the listener, game time
 * and the level clock; the watch button then leads either to a rewarded ad or to the no-internet
 * notice. The ad manager answers through one of two callbacks: success starts a short routine that
 * undoes the freeze and gives the reward, failure shows the notice. Each way out has to restore
 * the shared time scale itself, and the listener only if sound is on.
 */
#include "engine/audio/listener.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/reachability.h"
#include "engine/vehicle/vehicle.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "game/analytics/analytics.h"
#include "game/audio/sound_controller.h"
#include "game/level/game_play_manager.h"
#include "game/level/game_play_references.h"
#include "game/level/level.h"
#include "game/level/timer.h"
#include "game/panels/game_play_btns.h"
#include "game/store/saved_state.h"

namespace game {

namespace {
void playClick() { SoundController::instance->normalBtnSound->play(); }

bool soundOn() { return _SavedState::GetSound() == _SavedState::kOn; }

// Closing an offer or notice lets the listener go only while the sound switch is on.
void releaseListener() {
  if (soundOn()) engine::audio::Listener::setPaused(false);
}

// Freezes play in a fixed way for both offers, so the handlers that close them can undo the same
// set of changes. The click is started before the listener is paused.
void openOffer(engine::GameObject& offer) {
  SoundController::instance->GamePlayMusicOff();
  if (soundOn()) playClick();
  engine::audio::Listener::setPaused(true);
  offer.setActive(true);
  engine::Time::setTimeScale(0);
  Timer::timerIsRunning = false;
}

// The watch buttons: offline the notice opens and the ad manager is never asked.
void watch(GamePlayBtns& owner, void (GamePlayBtns::*success)()) {
  playClick();
  if (!engine::device::hasConnection()) {
    GamePlayReferences::Instance->noInternet->setActive(true);
    return;
  }
  MobAdsNetwork::instance->ShowRewardedAd(MobAdsNetwork::Action(&owner, success),
                                          MobAdsNetwork::Action(&owner, &GamePlayBtns::RewardFailed));
}
}  // namespace

void GamePlayBtns::WatchAddRevive() { openOffer(*GamePlayReferences::Instance->watchAdRevive); }

void GamePlayBtns::WatchAdd() { openOffer(*GamePlayReferences::Instance->watchAd); }

void GamePlayBtns::ShowRewardedAdRevive() { watch(*this, &GamePlayBtns::Revive); }

void GamePlayBtns::ShowRewardedAd() { watch(*this, &GamePlayBtns::RewardGiven); }

void GamePlayBtns::Revive() { startRoutine(ReviveDelay()); }

// The offer has set the time scale to 0, so the wait is for the end of the frame and not for game
// seconds. After it nothing suspends the routine, and the whole revival happens in one go.
engine::Routine GamePlayBtns::ReviveDelay() {
  co_await engine::endOfFrame();
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  // A revived level plays on: time on the clock, the machine and its controls back.
  if (Timer::timeRanOut || Timer::timeRemaining <= 0) {
    Timer::timeRanOut = false;
    // Time is refilled only if it has run out: a player revived with 12 seconds left keeps those
    // 12. The 30 seconds apply when there is no level to ask.
    Timer::timeRemaining = Level::instance ? Level::instance->reviveTime : 30;
  }
  refs.Player->setActive(true);
  if (engine::Ref<engine::vehicle::Vehicle> machine = engine::vehicle::current()) machine->canControl = true;
  // Comes after the refill above, so the clock starts with time on it and with the ran-out flag
  // cleared.
  Timer::run();
  refs.watchAdRevive->setActive(false);
  refs.levelFailed->setActive(false);
  releaseListener();
  SoundController::instance->GamePlayMusicOn();
  refs.controls->setEnabled(true);
  refs.miniMap->setEnabled(true);
  GamePlayManager::instance->SetSettings();
  NativeAd::setCanvasEnabled(false);
  engine::Time::setTimeScale(1);
  Analytics::rewardGivenToUser("GamePlay", 1);
}

void GamePlayBtns::RewardGiven() { startRoutine(Delay()); }

engine::Routine GamePlayBtns::Delay() {
  co_await engine::endOfFrame();
  releaseListener();
  Analytics::rewardGivenToUser("GamePlay", 1);
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.watchAd->setActive(false);
  refs.levelFailed->setActive(false);
  engine::Time::setTimeScale(1);
  // The help skips the task the player is stuck on, reported as its own component would;
  // the last task is left to the player, so the help never completes a level.
  Level* level = Level::instance.get();
  // Both early exits come after the panels are closed and time runs again, so play goes on even
  // when no task is skipped.
  if (!level) co_return;
  if (level->onLastTask()) {
    engine::log::info("The help reward skips no task: task ", level->currentTask(), " is the level's last");
    co_return;
  }
  level->taskComplete();
}

// Leaves the offer open beneath the notice and the game frozen; NoInterOk later closes all three
// panels and lets time run.
void GamePlayBtns::RewardFailed() {
  Analytics::rewardedVideoFailed("GamePlay", 1);
  GamePlayReferences::Instance->noInternet->setActive(true);
}

// Serves both offers without knowing which one was open, so it closes both.
void GamePlayBtns::NoInterOk() {
  engine::Time::setTimeScale(1);
  Timer::run();
  playClick();
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.watchAd->setActive(false);
  refs.watchAdRevive->setActive(false);
  refs.noInternet->setActive(false);
  releaseListener();
}

void GamePlayBtns::NoWatchAdBtn() {
  engine::Time::setTimeScale(1);
  playClick();
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.watchAd->setActive(false);
  refs.watchAdRevive->setActive(false);
  releaseListener();
}

void GamePlayBtns::RateUs() {
  playClick();
  // The choice is saved before the ad manager is called, so it is stored whatever that call leads
  // to.
  _SavedState::SetRateUs(1);
  MobAdsNetwork::instance->RateUs();
  GamePlayReferences::Instance->rateUsPanel->setActive(false);
  Analytics::LogEvent("GamePlay", "RateUs", 1);
}

void GamePlayBtns::RateLater() {
  playClick();
  GamePlayReferences::Instance->rateUsPanel->setActive(false);
  Timer::timerIsRunning = false;
}

// Button bindings in the content refer to a handler by its name, so renaming one of these strings
// means changing the bindings that use it.
void GamePlayBtns::describeOffers(engine::TypeBuilder<GamePlayBtns>& t) {
  t.method("WatchAddRevive", &GamePlayBtns::WatchAddRevive)
      .method("WatchAdd", &GamePlayBtns::WatchAdd)
      .method("ShowRewardedAdRevive", &GamePlayBtns::ShowRewardedAdRevive)
      .method("ShowRewardedAd", &GamePlayBtns::ShowRewardedAd)
      .method("Revive", &GamePlayBtns::Revive)
      .method("RewardGiven", &GamePlayBtns::RewardGiven)
      .method("RewardFailed", &GamePlayBtns::RewardFailed)
      .method("NoWatchAdBtn", &GamePlayBtns::NoWatchAdBtn)
      .method("NoInterOk", &GamePlayBtns::NoInterOk)
      .method("RateUs", &GamePlayBtns::RateUs)
      .method("RateLater", &GamePlayBtns::RateLater);
}

}  // namespace game
