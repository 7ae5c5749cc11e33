// Handlers of the gameplay scene's buttons: leaving the story panel, pause and resume.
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

  static void describe(engine::TypeBuilder<GamePlayBtns>& t);
};

}  // namespace game
