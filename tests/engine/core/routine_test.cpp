/*
 * Checks when a routine started on a component resumes, what each kind of wait is measured
 * against, and how a routine ends. The routines append to marks, so its contents after a given
 * number of step() calls show in which frame each part ran. The host component is what ties a
 * routine to an object: deactivating that object ends it, and error lines name it. Where a routine
 * should be over, routineCount() confirms that none is left.
 */
#include <gmock/gmock.h>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

struct Host : Component {};

class RoutineTest : public EngineTest {
 protected:
  // The EngineTest base is built before this member, so an engine is already there for make() to
  // use.
  Host& host = make("Host").addComponent<Host>();
  std::vector<std::string> marks;
};

TEST_F(RoutineTest, RunsSynchronouslyToTheFirstWait) {
  // State comes in as parameters, not captures. The lambda object is a temporary that is gone
  // after this statement, while the routine's frame, which keeps its parameters, lives on across
  // the waits.
  host.startRoutine([](std::vector<std::string>& m) -> Routine {
    m.push_back("a");
    co_await nextFrame();
    m.push_back("b");
  }(marks));
  EXPECT_THAT(marks, ElementsAre("a"));
  step();
  EXPECT_THAT(marks, ElementsAre("a", "b"));
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineTest, GameTimeWaitsStandStillAtTimeScaleZeroWhileOthersGoOn) {
  // The name and the wait are taken by value so that the routine keeps its own copies; `m` refers
  // to the fixture's vector.
  auto waiter = [](std::vector<std::string>& m, std::string name, detail::WaitAwaiter wait) -> Routine {
    co_await wait;
    m.push_back(name);
  };
  host.startRoutine(waiter(marks, "game", seconds(0.5)));
  host.startRoutine(waiter(marks, "real", realSeconds(0.5)));
  host.startRoutine(waiter(marks, "next", nextFrame()));
  engine.time().setTimeScale(0);
  step();
  EXPECT_THAT(marks, ElementsAre("next"));
  stepRealSeconds(0.5);
  EXPECT_THAT(marks, ElementsAre("next", "real"));
  // However many frames pass at scale zero, no game time does, so "game" stays out. Once the scale
  // is 1 again it needs its half second of game time.
  step(100);
  EXPECT_THAT(marks, ElementsAre("next", "real"));
  engine.time().setTimeScale(1);
  stepRealSeconds(0.5);
  EXPECT_THAT(marks, ElementsAre("next", "real", "game"));
}

TEST_F(RoutineTest, SecondsWaitEndsOnTheFrameItsTimeIsReached) {
  double resumedAt = -1;
  host.startRoutine([](double& at) -> Routine {
    co_await seconds(2);
    at = Time::time();
  }(resumedAt));
  // At 1/60 s a frame, 119 frames come to about 1.983 s and the 120th reaches 2 s. Rounding in the
  // summed time must not push the end to frame 121.
  step(119);
  EXPECT_LT(resumedAt, 0);
  step();
  EXPECT_NEAR(resumedAt, 2.0, 1e-9);
}

TEST_F(RoutineTest, SecondsZeroResumesNextFrameAndEndOfFrameAfterLateUpdate) {
  host.startRoutine([](std::vector<std::string>& m) -> Routine {
    // A wait of zero still suspends, which is why marks is empty after the start.
    co_await seconds(0);
    m.push_back("zero");
    co_await endOfFrame();
    m.push_back("end");
    // Begun while the end-of-frame step is running, so it must wait for the next frame's step and
    // not be resumed again in this one.
    co_await endOfFrame();
    m.push_back("end2");
  }(marks));
  EXPECT_TRUE(marks.empty());
  step();
  EXPECT_THAT(marks, ElementsAre("zero", "end"));
  step();
  EXPECT_THAT(marks, ElementsAre("zero", "end", "end2"));
}

// Started from late update after frames in which nothing waited for the end of a frame:
// the wait still ends in that frame's end-of-frame step, not a frame later.
struct LateStarter : Component {
  std::vector<std::string>* marks = nullptr;
  int lateCalls = 0;
  void onLateUpdate() override {
    // Acts on the third call alone: two idle frames come first, and later frames must not start
    // another routine.
    if (++lateCalls != 3) return;
    startRoutine([](std::vector<std::string>& m) -> Routine {
      m.push_back("late");
      co_await endOfFrame();
      m.push_back("end of frame " + std::to_string(Engine::current().frameCount()));
    }(*marks));
  }
};

TEST_F(RoutineTest, EndOfFrameWaitBegunInLateUpdateAfterIdleFramesEndsThatFrame) {
  auto& starter = make("Starter").addComponent<LateStarter>();
  starter.marks = &marks;
  step(2);
  EXPECT_TRUE(marks.empty());
  step();
  // Read after the step, frameCount() still gives the frame just run, so a wait that ended one
  // frame late would show a different number or no mark at all.
  EXPECT_THAT(marks, ElementsAre("late", "end of frame " + std::to_string(engine.frameCount())));
  step(2);
  EXPECT_EQ(marks.size(), 2u);
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndFirst) {
  auto inner = [](std::vector<std::string>& m) -> Routine {
    m.push_back("inner-a");
    co_await nextFrame();
    m.push_back("inner-b");
  };
  host.startRoutine([](std::vector<std::string>& m, auto innerFn) -> Routine {
    // The inner routine starts within this wait, so "inner-a" is there before any frame. When it
    // ends, the outer one goes on in the same frame.
    co_await innerFn(m);
    m.push_back("outer");
  }(marks, inner));
  EXPECT_THAT(marks, ElementsAre("inner-a"));
  step();
  EXPECT_THAT(marks, ElementsAre("inner-a", "inner-b", "outer"));
}

TEST_F(RoutineTest, ThrowingStepIsReportedAndTheRoutineEnds) {
  int after = 0;
  host.startRoutine([](int& a) -> Routine {
    co_await nextFrame();
    std::vector<int> empty;
    // at() on an empty vector throws before the assignment, so `a` keeps its 0 and the line after
    // it is not reached.
    a = empty.at(3);
    a = 99;
  }(after));
  host.startRoutine([](std::vector<std::string>& m) -> Routine {
    co_await nextFrame();
    m.push_back("still runs");
  }(marks));
  step(2);
  EXPECT_EQ(after, 0);
  EXPECT_THAT(marks, ElementsAre("still runs"));
  ASSERT_EQ(log->errors().size(), 1u);
  // Just the start is compared, as the rest is the standard library's own text for the exception.
  EXPECT_THAT(log->errors()[0], testing::StartsWith("Host [Host] routine: "));
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectEndsCleanly) {
  host.startRoutine([](Host& h, std::vector<std::string>& m) -> Routine {
    co_await nextFrame();
    h.gameObject().setActive(false);
    m.push_back("after deactivate");  // the step runs to its next wait, then ends
    co_await nextFrame();
    m.push_back("never");
  }(host, marks));
  step(3);
  EXPECT_THAT(marks, ElementsAre("after deactivate"));
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsAnError) {
  host.gameObject().setActive(false);
  host.startRoutine([](std::vector<std::string>& m) -> Routine {
    m.push_back("ran");
    co_return;
  }(marks));
  // The lambda is called before startRoutine can look at the host, so a routine's body must not
  // begin until it has been accepted.
  EXPECT_TRUE(marks.empty());
  EXPECT_EQ(log->errors().size(), 1u);
}

}  // namespace
