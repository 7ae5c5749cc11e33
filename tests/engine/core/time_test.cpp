/*
 * Runs whole frames on fresh engines and checks how frame time, time scale and the fixed physics
 * step fit together, using a component that counts its physics steps.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

struct StepCounter : Component {
  int steps = 0;
  double seenDelta = 0;
  void onPhysicsStep() override {
    ++steps;
    seenDelta = Time::deltaTime();
  }
};

TEST(TimeTest, PhysicsStepsPerFrameFollowTheTimeScale) {
  struct Row {
    double scale;
    int expectedSteps;    // over 60 frames of 1/60 s
    double kept = scale;  // what the clock keeps of it: no negative or undefined scale
  };
  // One second of frames at scale 0.5 is 0.5 s of game time, and 0.5 / 0.02 = 25 steps. A negative
  // scale and NaN both become 0.
  const Row rows[] = {{1.0, 50}, {0.5, 25}, {0.0, 0}, {-1.0, 0, 0.0}, {std::nan(""), 0, 0.0}};
  for (Row row : rows) {
    testing_support::CapturedLog log;
    Engine e;
    auto& counter = e.createObject("C").addComponent<StepCounter>();
    e.time().setTimeScale(row.scale);
    for (int i = 0; i < 60; ++i) e.frame();
    EXPECT_EQ(counter.steps, row.expectedSteps) << "time scale " << row.scale;
    // Without a step seenDelta is still 0. Inside one, deltaTime is the fixed 0.02, not the
    // frame's 1/60.
    if (row.expectedSteps) {
      EXPECT_DOUBLE_EQ(counter.seenDelta, 0.02);
    }
    EXPECT_EQ(e.time().timeScale(), row.kept);
    EXPECT_NEAR(e.time().time(), row.kept, 1e-9);
    EXPECT_NEAR(e.time().realtime(), 1.0, 1e-9);
  }
}

TEST(TimeTest, LongFramesAreClampedSoTheGameDoesNotJump) {
  testing_support::CapturedLog log;
  Engine e(EngineConfig{.frameStep = 0.5});
  auto& counter = e.createObject("C").addComponent<StepCounter>();
  e.frame();
  EXPECT_DOUBLE_EQ(e.time().unscaledDeltaTime(), 0.1);
  // The 0.5 s frame counts as 0.1 s, so 0.1 / 0.02 = 5 steps run instead of 25.
  EXPECT_EQ(counter.steps, 5);
}

}  // namespace
