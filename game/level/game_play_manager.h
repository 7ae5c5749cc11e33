// The level's outcome: completion (progress, panels, rating prompt) and failure.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class GamePlayManager : public engine::Component {
 public:
  // The manager of the loaded gameplay scene.
  static engine::Ref<GamePlayManager> instance;
  // Set by the first completion of a scene; cleared when the manager starts.
  static bool isLevelComp;
  // Completions counted for the rating prompt in this run of the game; never stored.
  static int levelCompCount;

  // Acts once per load of the gameplay scene; later calls do nothing.
  void LevelComplete();
  // Takes control away, and after 3 seconds of game time shows the failure panel.
  void LevelFailed();
  // Applies the stored sound and music switches to gameplay.
  void SetSettings();

  void onCreate() override;
  void onStart() override;
  void onQuit() override;

  static void describe(engine::TypeBuilder<GamePlayManager>& t);

 private:
  engine::Routine failure();
};

}  // namespace game
