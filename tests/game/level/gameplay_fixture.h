// A gameplay scene built in code: the registry with every panel and canvas it names, the
// outcome manager, the sound controller, the level clock, the button handlers, and one
// machine, start marker and level root per slot. Each level is made to `shape`: plain task
// objects ("Task k") that tests report done by calling taskComplete, start scenes ("Start k")
// and cut-scenes ("Cut k").
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/text.h"
#include "game/ads/mob_ads_network.h"
#include "game/level/game_play_manager.h"
#include "game/level/game_play_references.h"
#include "game/level/level.h"
#include "game/panels/game_play_btns.h"
#include "tests/support/engine_fixture.h"

namespace gameplay_test {

struct LevelShape {
  int tasks = 3;
  std::vector<float> cutSceneTime;  // one cut-scene per entry, after tasks 0, 1, ...
  bool startScenes = true;          // a start scene for every task
  float timeLimit = 300;
};

class GameplayTest : public testing_support::EngineTest {
 protected:
  GameplayTest();
  ~GameplayTest() override;

  // Builds the scene (`slots` level slots, every level of the shape given) and loads it;
  // the stored machine and the selected level pick the slot, as in the game. The first load
  // also puts an ad manager and a native-ad canvas in the persistent set, as the front end
  // leaves them.
  void loadGameplay();
  // The same scene loaded again, as a restart does: after this its objects exist and the
  // next step starts them.
  void reloadGameplay();
  // The first load or a restart, whichever is due, and the step that starts the scene.
  void enterGameplay();

  engine::GameObject& object(const std::string& path);
  bool active(const std::string& path) { return object(path).activeInHierarchy(); }
  // Path of a level root's child, "Task 0" of slot 2 say.
  static std::string levelPart(int slot, const std::string& part);

  game::GamePlayReferences& refs() { return *game::GamePlayReferences::Instance; }
  game::GamePlayManager& manager() { return *game::GamePlayManager::instance; }
  game::Level& level() { return *game::Level::instance; }
  game::GamePlayBtns& buttons();
  // Leaves the story panel, as its confirm button does.
  void confirmStory() { buttons().DestOk(); }
  // Lets the level clock run out while a task is in play: the failure panel comes up.
  void runOutOfTime();

  game::MobAdsNetwork& ads();
  // Starts the ad manager with only an interstitial and waits until one is loaded.
  void readyInterstitial();
  // Interstitials the ad network has put on screen so far.
  int interstitialsShown();
  // Completions logged so far.
  int completions() const;

  int slots = 5;
  // Slots of machines not in the game yet: null in every slot array.
  std::vector<int> emptySlots;
  LevelShape shape;

 private:
  void build(engine::Scene& scene);
};

}  // namespace gameplay_test
