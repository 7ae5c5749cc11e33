// Handlers of the gameplay scene's buttons: leaving the story panel, pause and resume, the
// way out to the menu, restart, the next level, freeing a stuck machine, the revive and help
// offers, the rating prompt, and the control-scheme and camera switches.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class GamePlayBtns : public engine::Component {
 public:
  // The story panel's confirm button: hands the first task to the player.
  void DestOk();
  // Freezes the game behind the pause panel.
  void Pause();
  void Resume();
  // Each leaves the level through a loading screen, with the game running again.
  void Menu();
  void Restart();
  // The next level of the same machine; on the last level it plays that level again.
  void NextLevel();
  // Lifts the machine free, at most once every kResetGuard seconds of game time.
  void Reset();

  // The offers: opening one freezes the game; its watch button asks for a rewarded ad,
  // its decline button closes it.
  void WatchAddRevive();
  void WatchAdd();
  void ShowRewardedAdRevive();
  void ShowRewardedAd();
  // Rewarded actions. A revive puts the level's reviveTime on the clock and gives the
  // machine back; the help reward skips the current task unless it is the last one.
  void Revive();
  void RewardGiven();
  void RewardFailed();
  void NoWatchAdBtn();
  // The no-internet notice's button: closes it and both offers and lets the clock run.
  void NoInterOk();
  // The rating prompt.
  void RateUs();
  void RateLater();

  // Puts the controller type to on-screen controls and the control scheme to arrow
  // buttons or the steering wheel, showing on the switch the scheme a press would pick.
  void SetController();
  void ChangController();
  // Toggles swipe-to-orbit on the free-look camera and its hint.
  void changeCamera();

  static constexpr float kResetGuard = 3.0f;

  void onStart() override;
  void onUpdate() override;

  static void describe(engine::TypeBuilder<GamePlayBtns>& t);

 private:
  static void describeOffers(engine::TypeBuilder<GamePlayBtns>& t);
  static void describeControls(engine::TypeBuilder<GamePlayBtns>& t);
  engine::Routine ReviveDelay();
  engine::Routine Delay();

  // Whether the clock ran when the pause panel opened; Resume puts it back as it was, so a
  // pause during a cut-scene or the final wait does not start it.
  bool timerWasRunning = false;
  // Game seconds since the machine was last freed.
  float resetTime = 0;
};

}  // namespace game
