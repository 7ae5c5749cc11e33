/*
 * Checks how a gameplay scene starts: which level slot follows from the saved machine and the
 * selected level, what that slot brings up, and how start-up ends when the slot cannot be used.
 * The tests set the scene's shape and both choices before loading, because the slot is worked out
 * during the load, and step a frame where later state matters. Results are read from the registry,
 * the active level roots and the error log.
 */
#include <gmock/gmock.h>

#include "engine/core/clock.h"
#include "engine/ui/canvas.h"
#include "game/level/timer.h"
#include "game/screens/level_selection.h"
#include "game/store/saved_state.h"
#include "tests/game/level/gameplay_fixture.h"

using game::GamePlayReferences;
using game::LevelSelection;
using game::_SavedState;
using testing::HasSubstr;
using testing::SizeIs;

namespace {

class StartUpTest : public gameplay_test::GameplayTest {
 protected:
  // Indices of the level roots that are active.
  std::vector<int> activeLevels() {
    std::vector<int> out;
    // A slot whose root is not found is passed over, and a root counts only while active in the
    // hierarchy, so an empty result means that no level is up.
    for (int slot = 0; slot < slots; ++slot)
      if (auto* root = engine.findByPath("Level " + std::to_string(slot)); root && root->activeInHierarchy())
        out.push_back(slot);
    return out;
  }
};

// Slots count from 0 and levels from 1, so machine 2 with level 3 gives 2 * 5 + 3 - 1 = 12. A
// machine of -1 counts as machine 0, so its level 2 gives slot 1.
TEST(LevelSlot, RunsMachineByMachineFiveLevelsEach) {
  struct Case {
    int machine, level, slot;
  };
  for (Case c : {Case{0, 1, 0}, Case{0, 5, 4}, Case{1, 1, 5}, Case{1, 5, 9}, Case{2, 3, 12}, Case{-1, 2, 1}}) {
    EXPECT_EQ(GamePlayReferences::levelSlot(c.machine, c.level), c.slot) << "machine " << c.machine << " level " << c.level;
  }
}

TEST_F(StartUpTest, FirstFrameHasTheStoryUpControlsOffAndGameTimeRunning) {
  // Ten slots cover two machines; machine 1 with level 2 selects slot 5 + 1 = 6, which the object
  // names and the label below rely on.
  slots = 10;
  _SavedState::setPlayer(1);
  LevelSelection::SelectedLevel = 2;
  shape.timeLimit = 95;
  loadGameplay();

  // What the first frame's update sees.
  bool storyUp = false, controlsOn = true, miniMapOn = true, timerRunning = true;
  // The -1 in scale also marks that nothing is captured yet: the first update replaces it, and
  // later updates then return early. The local step hides the fixture's method, hence this->step()
  // below.
  double scale = -1, step = -1;
  auto& probe = make("Probe").addComponent<testing_support::Probe>(&journal);
  probe.onHook = [&](const std::string& hook) {
    if (hook != "update" || scale >= 0) return;
    storyUp = active("Panels/StoryPanel");
    controlsOn = refs().controls->enabled();
    miniMapOn = refs().miniMap->enabled();
    timerRunning = game::Timer::timerIsRunning;
    scale = engine::Time::timeScale();
    step = engine::Time::deltaTime();
  };
  this->step();

  EXPECT_TRUE(storyUp);
  EXPECT_FALSE(controlsOn);
  EXPECT_FALSE(miniMapOn);
  EXPECT_FALSE(timerRunning);
  EXPECT_EQ(scale, 1);
  EXPECT_GT(step, 0);

  EXPECT_EQ(refs().sl, 6);
  EXPECT_EQ(activeLevels(), std::vector<int>{6});
  EXPECT_EQ(&level(), object("Level 6").getComponent<game::Level>());
  EXPECT_TRUE(active(levelPart(6, "Start 0")));
  EXPECT_EQ(refs().taskText->text, "Drive to the marker 6");
  EXPECT_EQ(game::Timer::timeRemaining, 95);

  const auto& marker = object("Start 6").transform();
  for (const char* placed : {"Machine 6", "Camera"}) {
    const auto& t = object(placed).transform();
    EXPECT_TRUE(object(placed).activeInHierarchy()) << placed;
    EXPECT_EQ(t.position(), marker.position()) << placed;
    EXPECT_NEAR(t.eulerAngles().y, marker.eulerAngles().y, 1e-3) << placed;
  }
  EXPECT_FALSE(active("Machine 5"));
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(StartUpTest, EveryLoadRecomputesTheSlotFromTheValuesOfThatMoment) {
  LevelSelection::SelectedLevel = 3;
  loadGameplay();
  step();
  EXPECT_EQ(activeLevels(), std::vector<int>{2});
  reloadGameplay();  // restart
  step();
  EXPECT_EQ(activeLevels(), std::vector<int>{2});
  // Level 4 of the same machine gives slot 3; the new value takes effect only through the reload.
  ++LevelSelection::SelectedLevel;  // next level
  reloadGameplay();
  step();
  EXPECT_EQ(activeLevels(), std::vector<int>{3});
}

TEST_F(StartUpTest, ASlotOutsideTheSceneEndsStartUpWithAnErrorNamingIt) {
  struct Case {
    int selectedLevel;
    const char* slot;
  };
  // Level 6 of a scene with five slots; level 0 when the scene is started without level selection.
  for (Case c : {Case{6, "5"}, Case{0, "-1"}}) {
    SCOPED_TRACE(c.selectedLevel);
    log->clear();
    LevelSelection::SelectedLevel = c.selectedLevel;
    enterGameplay();
    EXPECT_THAT(activeLevels(), SizeIs(0));
    EXPECT_FALSE(active("Panels/StoryPanel"));
    // Both hooks report, so a failure in onCreate does not keep onStart from running. The log is
    // cleared for each case to keep the count at two, and the assertion guards the indexing below.
    ASSERT_THAT(log->errors(), SizeIs(2));
    std::string slot = std::string("level slot ") + c.slot;
    EXPECT_THAT(log->errors()[0], HasSubstr("Registry [GamePlayReferences] onCreate"));
    EXPECT_THAT(log->errors()[0], HasSubstr(slot + " is outside Players (5 entries)"));
    EXPECT_THAT(log->errors()[1], HasSubstr("Registry [GamePlayReferences] onStart"));
    EXPECT_THAT(log->errors()[1], HasSubstr(slot + " is outside Levels (5 entries)"));
  }
}

// A machine whose levels are not in the game yet leaves its slots empty: the others start
// as ever, and choosing one of its slots ends start-up with an error naming it.
TEST_F(StartUpTest, EmptySlotsAreSkippedAndChoosingOneEndsStartUpWithAnError) {
  slots = 10;
  emptySlots = {5, 6, 7, 8, 9};
  _SavedState::setPlayer(0);
  LevelSelection::SelectedLevel = 2;
  enterGameplay();
  EXPECT_EQ(activeLevels(), std::vector<int>{1});
  EXPECT_TRUE(log->errors().empty());

  // The selected level stays 2, but the other machine moves the slot from 1 to 5 + 1 = 6, one of
  // the empty ones.
  _SavedState::setPlayer(1);
  enterGameplay();
  EXPECT_THAT(activeLevels(), SizeIs(0));
  ASSERT_THAT(log->errors(), SizeIs(2));
  EXPECT_THAT(log->errors()[0], HasSubstr("level slot 6 is empty in Players"));
  EXPECT_THAT(log->errors()[1], HasSubstr("level slot 6 is empty in Levels"));
}

TEST_F(StartUpTest, ALevelWithoutStartScenesLeavesTheLabelAndCanvasesAsTheSceneHasThem) {
  shape.startScenes = false;
  loadGameplay();
  step();
  EXPECT_EQ(refs().taskText->text, "task label from the scene");
  EXPECT_TRUE(refs().controls->enabled());
  EXPECT_TRUE(refs().miniMap->enabled());
  EXPECT_TRUE(active("Panels/StoryPanel"));  // the registry shows it in any case
  EXPECT_EQ(engine::Time::timeScale(), 1);
}

}  // namespace
