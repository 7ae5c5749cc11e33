/*
 * Checks how the countdown clock formats its time, updates its label and expires. The clock's
 * state is static, so the tests set the remaining time and the running flag directly, then step
 * frames and read the label, the panel and the vibration count. Each frame shows the time it
 * starts with before subtracting its own length, so expiry comes one frame after the time is used
 * up.
 */
#include <gmock/gmock.h>

#include "engine/device/vibration.h"
#include "engine/ui/text.h"
#include "game/level/timer.h"
#include "game/store/saved_state.h"
#include "tests/support/engine_fixture.h"

using game::Timer;

namespace {

TEST(TimerFormat, WholeMinutesAndSecondsAtLeastTwoDigitsEach) {
  struct Case {
    float seconds;
    const char* shown;
  };
  // Values just under a whole second, such as 59.999996, must not round up to 01:00. Negative
  // input rounds down in both fields, so -0.5 gives -1:-1.
  for (Case c : {Case{125.7f, "02:05"}, Case{59.99f, "00:59"}, Case{0.5f, "00:00"}, Case{600, "10:00"},
                 Case{6000, "100:00"}, Case{61, "01:01"}, Case{59.999996f, "00:59"}, Case{3599.9998f, "59:59"},
                 Case{16777215, "279620:15"}, Case{16777216, "279620:16"}, Case{-0.0f, "00:00"},
                 Case{-0.5f, "-1:-1"}}) {
    EXPECT_EQ(Timer::formatTime(c.seconds), c.shown) << c.seconds;
  }
}

class TimerTest : public testing_support::EngineTest {
 protected:
  TimerTest() {
    auto& label = make("TimeText").addComponent<engine::ui::Text>();
    label.text = "scene text";
    engine::GameObject& panel = make("LevelFailed");
    panel.setActive(false);
    timer.timeText = label;
    timer.levelFailed = panel;
    game::_SavedState::SetVibration(2);
  }
  // The statics outlive the fixture; without this reset a running clock would leak into the next
  // test.
  ~TimerTest() override {
    Timer::timeRemaining = 0;
    Timer::timerIsRunning = false;
    Timer::timeRanOut = false;
  }
  std::string shown() const { return timer.timeText->text; }
  bool failed() const { return timer.levelFailed->activeInHierarchy(); }

  // Initialised before the constructor body runs, which wires the label and panel into it.
  Timer& timer = make("Clock").addComponent<Timer>();
};

TEST_F(TimerTest, ShowsTheTimeFromBeforeEachFramesStep) {
  Timer::timeRemaining = 125.7f;
  Timer::timerIsRunning = true;
  step();
  EXPECT_EQ(shown(), "02:05");
  EXPECT_NEAR(Timer::timeRemaining, 125.7f - 1.0f / 60, 1e-4);
}

TEST_F(TimerTest, TheLabelFollowsEachSecondAndIsPutBackWhenWrittenOverWithinOne) {
  Timer::timeRemaining = 30.02f;
  Timer::timerIsRunning = true;
  step();
  EXPECT_EQ(shown(), "00:30");
  timer.timeText->text = "written over";
  step();  // shows 30.003 s: the same second
  EXPECT_EQ(shown(), "00:30");
  step();  // shows 29.987 s
  EXPECT_EQ(shown(), "00:29");
}

TEST_F(TimerTest, ExpiresOnTheFrameAfterTheTimeIsUsedUpWithoutTouchingTheLabel) {
  // Less than one frame of 1/60 s, so the first step leaves about -0.007.
  Timer::timeRemaining = 0.01f;
  Timer::timerIsRunning = true;
  step();  // uses the time up
  EXPECT_EQ(shown(), "00:00");
  EXPECT_LT(Timer::timeRemaining, 0);
  EXPECT_TRUE(Timer::timerIsRunning);
  EXPECT_FALSE(failed());

  timer.timeText->text = "last shown";
  step();
  EXPECT_TRUE(failed());
  EXPECT_EQ(shown(), "last shown");
  EXPECT_EQ(Timer::timeRemaining, 0);
  EXPECT_FALSE(Timer::timerIsRunning);
  EXPECT_EQ(engine::device::vibrationCount(), 1);
}

TEST_F(TimerTest, StandsStillWhileStoppedOrFrozen) {
  Timer::timeRemaining = 30;
  step(30);
  EXPECT_EQ(shown(), "scene text");
  EXPECT_EQ(Timer::timeRemaining, 30);

  Timer::timerIsRunning = true;
  // The clock still counts as running, but frames now last zero game time.
  engine.time().setTimeScale(0);
  step(30);
  EXPECT_EQ(Timer::timeRemaining, 30);
}

TEST_F(TimerTest, ExpiryWithVibrationOffOnlyShowsThePanel) {
  game::_SavedState::SetVibration(1);
  Timer::timerIsRunning = true;  // nothing left: expires at once
  step();
  EXPECT_TRUE(failed());
  EXPECT_EQ(engine::device::vibrationCount(), 0);
}

}  // namespace
