// Handlers of the gameplay scene's buttons: leaving the story panel, pause and resume, the
// way out to the menu, restart, the next level, and freeing a stuck machine.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"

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

  static constexpr float kResetGuard = 3.0f;

  void onUpdate() override;

  static void describe(engine::TypeBuilder<GamePlayBtns>& t);

 private:
  // Game seconds since the machine was last freed.
  float resetTime = 0;
};

}  // namespace game
