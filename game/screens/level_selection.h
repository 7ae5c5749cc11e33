// Level selection: the chosen machine's picture and one button per level; levels not yet
// open carry a lock. An open level is launched through the loading screen to gameplay.
#pragma once

#include <vector>

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class LevelSelection : public engine::Component {
 public:
  // The level being played, 1 to 5; 0 until level selection sets it. Lives for the whole
  // process, so the gameplay scene finds it after every load.
  static int SelectedLevel;
  // The pause between choosing a level and the loading screen.
  static constexpr double kLaunchDelay = 0.3;

  std::vector<engine::Ref<engine::GameObject>> Levels;         // buttons; first child: lock
  std::vector<engine::Ref<engine::GameObject>> machineImages;  // by machine index
  engine::Ref<engine::GameObject> LoadScreen;                  // leads to gameplay
  engine::Ref<engine::GameObject> NoInternet;
  engine::Ref<engine::GameObject> WatchAd;
  engine::Ref<engine::audio::Source> LevelSelectSound;

  // A level button, with its level number from 1.
  void LevelSelected(int i);
  // Straight back to machine selection.
  void BackBtn();
  // The screen's rewarded offer grants nothing yet: without internet it says so.
  void ShowRewardedAd();
  void RewardGiven();
  void RewardFailed();

  // Shows the locks of machine `sm`'s levels beyond its open level.
  void LockLevels(int sm);
  // Whether level `i` of the chosen machine may be played.
  static bool isOpen(int i);

  void onStart() override;
  void onQuit() override;

  static void describe(engine::TypeBuilder<LevelSelection>& t);

 private:
  void SetSettings();
  engine::Routine launch(int pressed);
};

}  // namespace game
