/*
 * Runs tweens frame by frame and checks the values they write, when their callbacks fire and what
 * ends them early. A test starts a tween on a fresh object, advances the engine with step(n), n
 * frames of 1/60 s, and compares the object's transform or rect with the easing curve. Scaling and
 * rotation stand still while the time scale is zero, but a slide may choose the real clock. A
 * newer tween of the same kind on the same target, a kill or the target's destruction ends a tween
 * without its callback.
 */
#include "engine/tween/tween.h"

#include <gmock/gmock.h>

#include <stdexcept>

#include "engine/tween/tweens.h"
#include "engine/ui/rect.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::HasSubstr;
using testing_support::EngineTest;

namespace {

class TweenTest : public EngineTest {
 protected:
  float scaleX(GameObject& o) { return o.transform().localScale().x; }
};

TEST_F(TweenTest, CompletesOnceAtItsDurationWithTheExactEndValue) {
  GameObject& card = make("Card");
  int completions = 0;
  tween::scale(card, 1.2f, 0.2f).onComplete([&] { ++completions; });
  step(11);  // 11/60 s: not yet
  EXPECT_EQ(completions, 0);
  EXPECT_LT(scaleX(card), 1.2f);
  step();  // 12/60 s = 0.2 s
  EXPECT_EQ(completions, 1);
  // Exact equality is meant: the last frame must land on the end value itself, not on a fraction
  // of the way that rounding leaves just short of it.
  EXPECT_EQ(card.transform().localScale(), (Vec3{1.2f, 1.2f, 1.2f}));
  step(30);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(engine.system<tween::Tweens>().activeCount(), 0u);
}

TEST_F(TweenTest, EasesOutQuadByDefault) {
  struct Case {
    tween::Ease ease;
    float halfway;  // scale after half the time, going from 1 to 2
  };
  for (Case c : {Case{tween::Ease::OutQuad, 1.75f}, Case{tween::Ease::Linear, 1.5f},
                 Case{tween::Ease::InQuad, 1.25f}}) {
    GameObject& o = make("O");
    auto t = tween::scale(o, 2, 1);
    // OutQuad is left unset so that its row tests the default. At half time OutQuad gives 1 - 0.5
    // * 0.5 = 0.75, InQuad 0.5 * 0.5 = 0.25 and Linear 0.5, each added to the starting scale of 1.
    if (c.ease != tween::Ease::OutQuad) t.setEase(c.ease);
    step(30);
    EXPECT_NEAR(scaleX(o), c.halfway, 1e-4);
    destroy(o);
  }
}

TEST_F(TweenTest, StandsStillAtTimeScaleZero) {
  GameObject& gate = make("Gate");
  bool done = false;
  tween::rotateLocal(gate, {0, 50, 0}, 1).onComplete([&] { done = true; });
  step(30);
  Vec3 halfway = gate.transform().localEulerAngles();
  engine.time().setTimeScale(0);
  step(120);
  EXPECT_EQ(gate.transform().localEulerAngles(), halfway);
  EXPECT_FALSE(done);
  engine.time().setTimeScale(1);
  step(30);
  EXPECT_TRUE(done);
  EXPECT_EQ(gate.transform().localEulerAngles(), (Vec3{0, 50, 0}));
}

TEST_F(TweenTest, RotatesTheShortestWay) {
  GameObject& o = make("O");
  o.transform().setLocalEulerAngles({0, 350, 0});
  // Linear makes half the time half the angle: 10 of the 20 degrees from 350 to 370, which is 0.
  // The default ease would already be at 5.
  tween::rotateLocal(o, {0, 10, 0}, 1).setEase(tween::Ease::Linear);
  step(30);
  // Through 0, not back round through 180.
  EXPECT_LT(Quat::angleDegrees(o.transform().localRotation(), Quat::identity()), 0.01f);
}

TEST_F(TweenTest, DiesWithItsObjectWithoutCompleting) {
  GameObject& o = make("O");
  bool done = false;
  auto t = tween::scale(o, 2, 0.5f).onComplete([&] { done = true; });
  step(10);
  destroy(o);
  // Asked before the next step, because the handle must report the end as soon as the object is
  // destroyed.
  EXPECT_FALSE(t.isActive());
  step(60);
  EXPECT_FALSE(done);
  EXPECT_TRUE(log->errors().empty());
  EXPECT_EQ(engine.system<tween::Tweens>().activeCount(), 0u);
}

TEST_F(TweenTest, KillAndReplacementEndWithoutTheCallback) {
  GameObject& card = make("Card");
  int grown = 0, shrunk = 0;
  tween::scale(card, 1.2f, 0.2f).onComplete([&] { ++grown; });
  step(5);
  // Leaving the centre half-way through growing: the shrink takes over.
  tween::scale(card, 1, 0.2f).onComplete([&] { ++shrunk; });
  // 30 more frames outlast both tweens, so a grow tween still alive would have raised its count.
  step(30);
  EXPECT_EQ(grown, 0);
  EXPECT_EQ(shrunk, 1);
  EXPECT_EQ(scaleX(card), 1.0f);

  auto killed = tween::rotateLocal(card, {0, 90, 0}, 1).onComplete([&] { ++grown; });
  step(10);
  killed.kill();
  // Read after the kill: the next 60 frames, enough to finish the rotation, must leave this angle
  // alone.
  Vec3 where = card.transform().localEulerAngles();
  step(60);
  EXPECT_EQ(grown, 0);
  EXPECT_EQ(card.transform().localEulerAngles(), where);
}

TEST_F(TweenTest, FailingCallbackIsReportedAndOthersStillRun) {
  GameObject& a = make("A");
  GameObject& b = make("B");
  bool bDone = false;
  tween::scale(a, 2, 0.1f).onComplete([] { throw std::out_of_range("bad index"); });
  tween::scale(b, 2, 0.1f).onComplete([&] { bDone = true; });
  // 0.1 s is 6 frames, so both tweens end in the same frame, and the one that throws was started
  // first.
  step(6);
  EXPECT_TRUE(bDone);
  EXPECT_THAT(log->errors(), testing::ElementsAre("A [tween] onComplete: bad index"));
}

TEST_F(TweenTest, CallbackMayStartTheNextTween) {
  GameObject& o = make("O");
  bool back = false;
  // The first tween ends in frame 6 and the second, started inside its callback, in frame 12. The
  // inner lambda's references reach the test's own locals, so they do not depend on the outer
  // closure living on.
  tween::scale(o, 2, 0.1f).onComplete([&] { tween::scale(o, 1, 0.1f).onComplete([&] { back = true; }); });
  step(12);
  EXPECT_TRUE(back);
  EXPECT_EQ(scaleX(o), 1.0f);
}

}  // namespace

namespace {

class SlideTest : public TweenTest {
 protected:
  ui::Rect& panel() { return make("Panel").addComponent<ui::Rect>(); }
};

TEST_F(SlideTest, ARealTimeSlideRunsOverAFrozenGameAndAGameTimeSlideWaits) {
  struct Case {
    tween::Clock clock;
    Vec2 afterHalfASecond;  // frozen game, 0.5 s slide from (0, -1080) to (0, 0)
    bool done;
  };
  for (Case c : {Case{tween::Clock::Real, {0, 0}, true}, Case{tween::Clock::Game, {0, -1080}, false}}) {
    engine.time().setTimeScale(0);
    ui::Rect& rect = panel();
    int completions = 0;
    tween::slide(rect, {0, -1080}, {0, 0}, 0.5f, c.clock).onComplete([&] { ++completions; });
    EXPECT_EQ(rect.position, (Vec2{0, -1080}));  // at its start at once
    step(30);
    EXPECT_EQ(rect.position, c.afterHalfASecond);
    EXPECT_EQ(completions, c.done ? 1 : 0);
    // Another half second would expose a second completion, or a game-time slide that was only
    // late.
    step(30);
    EXPECT_EQ(completions, c.done ? 1 : 0);
    // The game-time slide now gets its 0.5 s, while the finished real-time one must not complete
    // again.
    engine.time().setTimeScale(1);
    step(30);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(rect.position, (Vec2{0, 0}));
    destroy(rect.gameObject());
  }
}

TEST_F(SlideTest, EasesOutAndANewSlideReplacesTheOneRunning) {
  ui::Rect& rect = panel();
  bool firstDone = false;
  tween::slide(rect, {-400, 0}, {0, 0}, 1).onComplete([&] { firstDone = true; });
  step(30);
  EXPECT_NEAR(rect.position.x, -100, 1e-3);  // ease-out quad: three quarters of the way at half time
  tween::slide(rect, {0, 0}, {0, 300}, 0.5f, tween::Clock::Real);
  // 60 frames outlast both slides: the first had 30 left and the new one needs 30.
  step(60);
  EXPECT_FALSE(firstDone);
  EXPECT_EQ(rect.position, (Vec2{0, 300}));
}

TEST_F(SlideTest, EndsSilentlyWhenItsRectGoes) {
  GameObject& o = make("Panel");
  ui::Rect& rect = o.addComponent<ui::Rect>();
  bool done = false;
  auto t = tween::slide(rect, {0, 0}, {100, 0}, 0.5f).onComplete([&] { done = true; });
  step(5);
  // Only the component goes and its object stays, so the slide must be tied to the rect itself.
  engine.destroy(rect);
  step(60);
  EXPECT_FALSE(done);
  EXPECT_FALSE(t.isActive());
  EXPECT_TRUE(log->errors().empty());
}

}  // namespace
