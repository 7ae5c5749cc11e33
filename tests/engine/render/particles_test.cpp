/*
 * Checks that a one-shot particle effect follows game time and can be stopped, rewound and
 * replayed. Each test starts from an effect that has already lived through one frame.
 */
#include "engine/render/particles.h"

#include <gmock/gmock.h>

#include "tests/support/engine_fixture.h"

using namespace engine;
using namespace engine::render;
using testing_support::EngineTest;

namespace {

class ParticlesTest : public EngineTest {
 protected:
  Particles& makeSparks() {
    auto& p = make("Sparks").addComponent<Particles>();
    p.duration = 0.5f;
    step();  // started
    return p;
  }
};

TEST_F(ParticlesTest, OneShotRunsItsDurationInGameTime) {
  Particles& p = makeSparks();
  p.play();
  step(15);
  EXPECT_NEAR(p.time(), 0.25, 1e-6);
  engine.time().setTimeScale(0);
  step(30);
  EXPECT_NEAR(p.time(), 0.25, 1e-6) << "stands still while the game is frozen";
  engine.time().setTimeScale(1);
  step(15);
  // 15 frames before the freeze and 15 after it make 30/60 = 0.5 s, the whole duration; the 30
  // frozen frames add nothing.
  EXPECT_FALSE(p.isPlaying());
  p.play();
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.time(), 0.0) << "an ended one-shot plays again from the start";
}

TEST_F(ParticlesTest, RewindThenPlayRestartsEvenWhilePlaying) {
  Particles& p = makeSparks();
  p.play();
  step(10);
  p.rewind();
  p.play();
  EXPECT_TRUE(p.isPlaying());
  EXPECT_EQ(p.time(), 0.0);
  p.stop();
  // Ten more frames show that a stopped effect no longer advances.
  step(10);
  EXPECT_EQ(p.time(), 0.0);
  EXPECT_FALSE(p.isPlaying());
}

}  // namespace
