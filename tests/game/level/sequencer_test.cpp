#include <gmock/gmock.h>

#include "engine/core/clock.h"
#include "game/level/timer.h"
#include "tests/game/level/gameplay_fixture.h"

using game::Timer;
using testing::Contains;
using testing::ElementsAre;

namespace {

constexpr double kFrame = 1.0 / 60;

class SequencerTest : public gameplay_test::GameplayTest {
 protected:
  // Plays slot 0 up to the hand-over of task 0.
  void startPlaying() {
    loadGameplay();
    step();
    confirmStory();
  }
  std::string part(const std::string& name) { return levelPart(0, name); }
  // Game seconds from now until `done` holds, stepping frames.
  double gameSecondsUntil(const std::function<bool()>& done) {
    double from = engine.time().time();
    EXPECT_TRUE(stepUntil(done, 5000));
    return engine.time().time() - from;
  }
  double completedAt() {
    for (const auto& r : log->records())
      if (r.text == "Level Complete ") return r.gameTime;
    return -1;
  }
};

TEST_F(SequencerTest, CutScenesPlayForTheirGameTimeAndTheLevelCompletesTwoSecondsAfterTheLast) {
  shape.cutSceneTime = {4, 6};
  startPlaying();
  EXPECT_TRUE(active(part("Task 0")));
  EXPECT_FALSE(active(part("Start 0")));
  EXPECT_TRUE(Timer::timerIsRunning);

  level().taskComplete();
  EXPECT_TRUE(active(part("Cut 0")));
  EXPECT_FALSE(Timer::timerIsRunning);
  EXPECT_NEAR(gameSecondsUntil([&] { return !active(part("Cut 0")); }), 4, kFrame);
  // Handed over in the same step.
  EXPECT_FALSE(active(part("Task 0")));
  EXPECT_TRUE(active(part("Task 1")));
  EXPECT_FALSE(active(part("Start 1")));
  EXPECT_TRUE(Timer::timerIsRunning);
  EXPECT_EQ(level().currentTask(), 1);

  // Half speed: the cut-scene takes twice as long in real time, the same in game time.
  level().taskComplete();
  engine::Time::setTimeScale(0.5);
  double realFrom = engine.time().realtime();
  EXPECT_NEAR(gameSecondsUntil([&] { return !active(part("Cut 1")); }), 6, kFrame);
  EXPECT_NEAR(engine.time().realtime() - realFrom, 12, 2 * kFrame);
  engine::Time::setTimeScale(1);

  // The last task has no cut-scene: it goes away on the next frame, and the level
  // completes two seconds of game time after that.
  level().taskComplete();
  double reportedAt = engine.time().time();
  step();
  EXPECT_FALSE(active(part("Task 2")));
  EXPECT_FALSE(Timer::timerIsRunning);
  EXPECT_TRUE(stepUntil([&] { return completedAt() >= 0; }, 500));
  EXPECT_NEAR(completedAt() - reportedAt, 2 + kFrame, kFrame / 2);
  EXPECT_TRUE(active("Panels/LevelComplete"));
}

TEST_F(SequencerTest, APauseHoldsTheCutSceneAndTheFinalWait) {
  shape.tasks = 1;
  shape.cutSceneTime = {3};
  startPlaying();
  level().taskComplete();
  step(60);
  buttons().Pause();
  stepRealSeconds(20);
  EXPECT_TRUE(active(part("Cut 0")));
  buttons().Resume();
  EXPECT_NEAR(gameSecondsUntil([&] { return !active(part("Cut 0")); }), 2, 2 * kFrame);
  step(60);
  buttons().Pause();
  stepRealSeconds(20);
  EXPECT_EQ(completions(), 0);
  buttons().Resume();
  EXPECT_NEAR(gameSecondsUntil([&] { return completions() == 1; }), 1, 2 * kFrame);
}

TEST_F(SequencerTest, ALaterStartSceneComesToLifeAndIsPutAwayInTheSameStep) {
  shape.tasks = 2;
  startPlaying();
  object(part("Start 1")).addComponent<testing_support::Probe>(&journal, "Start 1");
  level().taskComplete();
  step();
  EXPECT_THAT(journal, ElementsAre("Start 1.create", "Start 1.enable", "Start 1.disable"));
  EXPECT_FALSE(active(part("Start 1")));
  EXPECT_TRUE(active(part("Task 1")));
}

// A second report for the same task used to start a second advance, skip the next task
// and complete a level whose tasks were not all done.
TEST_F(SequencerTest, AReportWhileTheAdvanceRunsIsIgnored) {
  shape.cutSceneTime = {4};
  startPlaying();
  level().taskComplete();
  level().taskComplete();
  EXPECT_THAT(log->texts(), Contains("taskComplete ignored: task 0 is already done and its advance is running"));
  step(2 * 60);
  level().taskComplete();  // still in the cut-scene
  ASSERT_TRUE(stepUntil([&] { return active(part("Task 1")); }, 300));
  EXPECT_EQ(level().currentTask(), 1);
  EXPECT_TRUE(active(part("Task 1")));
  EXPECT_FALSE(active(part("Task 2")));

  // Without a cut-scene the window is the one frame before the hand-over.
  level().taskComplete();
  level().taskComplete();
  step();
  EXPECT_EQ(level().currentTask(), 2);
  EXPECT_TRUE(active(part("Task 2")));

  // The final wait and the finished level take no reports either.
  level().taskComplete();
  step();
  level().taskComplete();
  ASSERT_TRUE(stepUntil([&] { return completions() == 1; }, 300));
  level().taskComplete();
  EXPECT_THAT(log->texts(), Contains("taskComplete ignored: every task of the level is already done"));
  step(300);
  EXPECT_EQ(completions(), 1);
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(SequencerTest, AMissingCutSceneTimeStopsTheLevelWithAnError) {
  shape.tasks = 2;
  shape.cutSceneTime = {4};
  loadGameplay();
  step();
  level().cutSceneTime.clear();
  confirmStory();
  level().taskComplete();
  step(600);
  EXPECT_EQ(log->errors().size(), 1u);
  EXPECT_EQ(level().currentTask(), 0);
  EXPECT_EQ(completions(), 0);
}

TEST_F(SequencerTest, ATaskDestroyedDuringItsCutSceneIsLeftAloneAndTheLevelGoesOn) {
  shape.tasks = 2;
  shape.cutSceneTime = {1};
  startPlaying();
  level().taskComplete();
  engine::destroy(object(part("Task 0")));
  ASSERT_TRUE(stepUntil([&] { return level().currentTask() == 1; }, 300));
  EXPECT_TRUE(active(part("Task 1")));
  EXPECT_TRUE(log->errors().empty());
}

}  // namespace
