#include <gmock/gmock.h>

#include "engine/core/clock.h"
#include "engine/device/vibration.h"
#include "engine/vehicle/vehicle.h"
#include "game/level/timer.h"
#include "tests/game/level/gameplay_fixture.h"

using game::Timer;
using testing::Contains;

namespace {

// The level clock once the time has run out, and the pause panel over a clock that stands
// still or an outcome.
class RunOutTest : public gameplay_test::GameplayTest {
 protected:
  void play() {
    enterGameplay();
    confirmStory();
    step();
  }
  bool logged(const std::string& line) {
    for (const auto& text : log->texts())
      if (text == line) return true;
    return false;
  }
};

TEST_F(RunOutTest, RunningOutEndsTheLevelSoNothingCanCompleteIt) {
  shape.tasks = 1;
  play();
  runOutOfTime();
  EXPECT_FALSE(refs().controls->enabled());
  EXPECT_FALSE(engine::vehicle::current()->canControl);

  level().taskComplete();
  step(300);
  EXPECT_TRUE(logged("taskComplete ignored: the time ran out"));
  EXPECT_EQ(level().currentTask(), 0);
  manager().LevelComplete();
  EXPECT_TRUE(logged("LevelComplete ignored: the time ran out"));
  EXPECT_EQ(completions(), 0);
  EXPECT_FALSE(active("Panels/LevelComplete"));
  EXPECT_FALSE(game::GamePlayManager::isLevelComp);
}

TEST_F(RunOutTest, NoHandOverRestartsAClockThatRanOut) {
  play();
  runOutOfTime();
  int vibrations = engine::device::vibrationCount();
  level().activePlayer();
  buttons().DestOk();
  step(10);
  EXPECT_FALSE(Timer::timerIsRunning);
  EXPECT_EQ(engine::device::vibrationCount(), vibrations);
}

TEST_F(RunOutTest, ResumeRestoresTheClockAsThePauseFoundIt) {
  shape.tasks = 2;
  shape.cutSceneTime = {3};
  play();
  // Paused in play: the clock runs again.
  buttons().Pause();
  buttons().Pause();  // a second press behind the panel
  buttons().Resume();
  EXPECT_TRUE(Timer::timerIsRunning);

  // A task done, then paused and resumed while the level moves on: the clock stays stopped.
  auto pauseWhileAdvancing = [&] {
    level().taskComplete();
    step(30);
    buttons().Pause();
    buttons().Resume();
    EXPECT_FALSE(Timer::timerIsRunning);
  };
  // In the cut-scene: the clock stands still until the next hand-over.
  pauseWhileAdvancing();
  float left = Timer::timeRemaining;
  step(60);
  EXPECT_EQ(Timer::timeRemaining, left);
  ASSERT_TRUE(stepUntil([&] { return level().currentTask() == 1; }, 600));
  EXPECT_TRUE(Timer::timerIsRunning);

  // In the final wait: the level completes with the clock stopped.
  pauseWhileAdvancing();
  ASSERT_TRUE(stepUntil([&] { return completions() == 1; }, 600));
}

TEST_F(RunOutTest, TheLevelsStartClearsTheClockFlags) {
  play();
  runOutOfTime();
  Timer::timerIsRunning = true;
  enterGameplay();
  EXPECT_FALSE(Timer::timerIsRunning);
  EXPECT_FALSE(Timer::timeRanOut);
  EXPECT_EQ(Timer::timeRemaining, shape.timeLimit);
}

TEST_F(RunOutTest, ResumeAfterTheLevelEndedOnlyHidesThePausePanel) {
  for (bool completed : {true, false}) {
    SCOPED_TRACE(completed ? "completed" : "ran out");
    play();
    if (completed) {
      // Road pressing completes its level straight away, also behind the pause panel.
      buttons().Pause();
      manager().LevelComplete();
    } else {
      runOutOfTime();
      buttons().Pause();
    }
    buttons().Resume();
    EXPECT_FALSE(active("Panels/PausePanel"));
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_FALSE(Timer::timerIsRunning);
  }
}

}  // namespace
