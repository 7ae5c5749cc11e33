/*
 * Builds a truck body with a gate, a load and a pouring effect, then checks the components that
 * tip it, either by calling unload() or by entering and leaving a trigger volume. A body short of
 * its limit takes its first tipping step inside that call and the later ones from step(). Progress
 * is read back from the body's X angle, the gate's Y angle, the sounds and reports(). A test calls
 * playLevel() before it makes objects, and hands the body to the component before triggering it.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "game/materials/throw_effect.h"
#include "game/materials/unload_cement.h"
#include "game/materials/unload_stones.h"
#include "tests/game/materials/work_fixture.h"

using engine::GameObject;
using engine::Vec3;

namespace {

class DumperTest : public gameplay_test::WorkTest {
 protected:
  // A body at rest (270, 270, 90) with its gate, the cement load and the pouring effect.
  GameObject& body(float pitch = 270) {
    GameObject& b = make("Body");
    b.transform().setPosition({5, 1, 2});
    b.transform().setLocalEulerAngles({pitch, 270, 90});
    // The order of these calls matters: gate() reads child 0, and the tests take the load as child
    // 1 and the pouring effect as child 2.
    make("Gate", &b);
    make("Load", &b);
    make("Pour", &b).setActive(false);
    return b;
  }
  static float pitch(GameObject& b) { return b.transform().localEulerAngles().x; }
  static Vec3 gate(GameObject& b) { return b.child(0).transform().localEulerAngles(); }
  // Frames stepped until the body stops moving, plus the steps it took from `from`.
  int stepsUntilStill(GameObject& b, float from, float stepSize) {
    // Equality is exact, so the loop ends on the first frame that leaves the angle untouched. That
    // frame has already been stepped, and a body that never settles would keep the loop running.
    float last = pitch(b);
    while (true) {
      step();
      if (pitch(b) == last) break;
      last = pitch(b);
    }
    // Passing the angle from before the press counts the step taken inside it too: (310 - 270) /
    // 0.5 = 80. When lowering, a negative step size keeps the result positive, and rounding
    // absorbs float error.
    return static_cast<int>(std::lround((last - from) / stepSize));
  }
};

template <class Unloader>
Unloader& unloaderFor(DumperTest&, GameObject& site, GameObject& b) {
  auto& u = site.addComponent<Unloader>();
  // Set before unload() is called, since the press itself already turns the body.
  u.dumper = b;
  return u;
}

// One unloader with the angle it tips to and the half-degree steps from 270 to get there; for
// stones (340 - 270) / 0.5 = 140.
struct Tipping {
  std::string unloader;
  float limit;
  int steps;
};

void PrintTo(const Tipping& t, std::ostream* os) { *os << t.unloader << " to " << t.limit; }

class TippingTest : public DumperTest, public testing::WithParamInterface<Tipping> {};

TEST_P(TippingTest, StepsHalfADegreeAFrameToTheLimitThenOpensTheGateOverTwoSeconds) {
  const Tipping& c = GetParam();
  playLevel();
  GameObject& b = body();
  GameObject& site = make("Site");
  make("Pile", &site).setActive(false);
  if (c.unloader == "cement")
    unloaderFor<game::unloadCement>(*this, site, b).unload();
  else
    unloaderFor<game::unloadStones>(*this, site, b).unload();
  EXPECT_FLOAT_EQ(pitch(b), 270.5f) << "the first step runs inside the press";
  EXPECT_TRUE(sound("normalBtnSound").isPlaying());

  EXPECT_EQ(stepsUntilStill(b, 270, 0.5f), c.steps);
  EXPECT_FLOAT_EQ(pitch(b), c.limit);
  Vec3 held = b.transform().localEulerAngles();
  EXPECT_FLOAT_EQ(held.y, 270);
  EXPECT_FLOAT_EQ(held.z, 90);
  step();
  EXPECT_GT(gate(b).y, 0) << "the gate starts opening once the limit is reached";
  stepRealSeconds(2.1);
  EXPECT_NEAR(gate(b).y, 50, 1e-3);
  EXPECT_FLOAT_EQ(pitch(b), c.limit) << "the unloaders never lower the body";
}

INSTANTIATE_TEST_SUITE_P(Loads, TippingTest,
                         testing::Values(Tipping{"cement", 310, 80}, Tipping{"stones", 340, 140}),
                         [](const testing::TestParamInfo<Tipping>& p) { return p.param.unloader; });

TEST_F(DumperTest, ABodyAlreadyAtItsLimitOpensTheGateInThePressWithoutAStep) {
  playLevel();
  GameObject& atLimit = body(310);
  GameObject& site = make("Site");
  make("Pile", &site).setActive(false);
  unloaderFor<game::unloadCement>(*this, site, atLimit).unload();
  EXPECT_FLOAT_EQ(pitch(atLimit), 310);

  // Half a degree short: the press steps it to 310, and the limit is found on the next frame,
  // which starts the tween with the gate still at 0.
  GameObject& below = body(309.5f);
  GameObject& site2 = make("Site 2");
  make("Pile", &site2).setActive(false);
  unloaderFor<game::unloadCement>(*this, site2, below).unload();

  step();
  EXPECT_FLOAT_EQ(pitch(atLimit), 310);
  EXPECT_GT(gate(atLimit).y, 0) << "its tween began inside the press";
  EXPECT_FLOAT_EQ(gate(below).y, 0) << "one step first, then the tween from the next frame";
}

TEST_F(DumperTest, CementEmptiesTheBodyIntoAPileAheadOfItThatReportsOnceWhenFull) {
  playLevel();
  GameObject& b = body();
  GameObject& site = make("Site");
  site.transform().setPosition({-4, 0.25f, 9});
  GameObject& pile = make("Pile", &site);
  pile.transform().setLocalScale({0, 0, 0});
  pile.setActive(false);
  unloaderFor<game::unloadCement>(*this, site, b).unload();
  GameObject& load = b.child(1);
  GameObject& pour = b.child(2);

  ASSERT_TRUE(stepUntil([&] { return pile.activeSelf(); }, 400));
  EXPECT_TRUE(pour.activeSelf());
  EXPECT_TRUE(sound("concreteDroppingSound").isPlaying());
  // The pile is expected 1.3 units along the body's forward axis in X and Z, while Y stays at the
  // site's 0.25 and does not follow the body's height.
  Vec3 ahead = b.transform().position() + b.transform().forward() * 1.3f;
  Vec3 at = pile.transform().position();
  EXPECT_FLOAT_EQ(at.x, ahead.x);
  EXPECT_FLOAT_EQ(at.y, 0.25f) << "the pile keeps its own height";
  EXPECT_FLOAT_EQ(at.z, ahead.z);

  ASSERT_TRUE(stepUntil([&] { return reports() == 1; }, 700));
  float z = pile.transform().localScale().z;
  EXPECT_GT(z, 0.5f);
  // Adding 0.5 before truncating rounds to the nearest step. About 500 steps reach 0.5 without
  // passing it, so one more is needed and 501 is the count.
  EXPECT_EQ(static_cast<int>(z / 0.001f + 0.5f), 501) << "growth steps of 0.001 until above 0.5";
  EXPECT_FALSE(load.activeSelf());
  float loadZ = load.transform().localScale().z;
  EXPECT_LT(loadZ, 0);
  EXPECT_GT(loadZ, -0.0025f) << "the load goes the first time its scale is found below 0";
  step(60);
  EXPECT_EQ(reports(), 1);
}

TEST_F(DumperTest, StonesPlayTheirDropAtThePressAndReportWhenTheGateIsOpen) {
  playLevel();
  GameObject& b = body();
  unloaderFor<game::unloadStones>(*this, make("Site"), b).unload();
  EXPECT_TRUE(sound("stoneDroppingSound").isPlaying());
  // Covers the tipping from 270 to 340 but not the gate's two seconds, so no report is due yet.
  step(140);
  EXPECT_EQ(reports(), 0);
  stepRealSeconds(2.1);
  step();
  EXPECT_EQ(reports(), 1);
}

TEST_F(DumperTest, ThrowZoneSlowsTheTruckTipsAndPoursThenLowersAndClosesOnLeaving) {
  playLevel();
  GameObject& b = body();
  GameObject& truck = make("Truck");
  auto& rb = truck.addComponent<engine::physics::Rigidbody>();
  auto& effect = truck.addComponent<game::throwEffect>();
  effect.dumper = b;
  effect.particleEffect = b.child(2);
  auto& zone = volume("Zone", "ThrowMat");

  effect.onTriggerEnter(volume("Road", "Untagged"));
  EXPECT_FLOAT_EQ(rb.drag(), 0) << "other volumes are ignored";
  EXPECT_FLOAT_EQ(pitch(b), 270);

  effect.onTriggerEnter(zone);
  EXPECT_FLOAT_EQ(rb.drag(), 3);
  EXPECT_FLOAT_EQ(pitch(b), 270.25f);
  step();
  EXPECT_GT(gate(b).y, 0) << "the gate opens while the body rises";
  // The count starts from 270 and so includes the steps already taken by the entry and the step()
  // above: 40 / 0.25 = 160.
  EXPECT_EQ(stepsUntilStill(b, 270, 0.25f), 160);
  EXPECT_TRUE(b.child(2).activeSelf()) << "pouring once the gate is open";
  EXPECT_TRUE(sound("concretePickingSound").isPlaying());

  effect.onTriggerExit(zone);
  EXPECT_FALSE(sound("concretePickingSound").isPlaying());
  EXPECT_FALSE(b.child(2).activeSelf());
  EXPECT_FLOAT_EQ(rb.drag(), 0.01f);
  EXPECT_EQ(stepsUntilStill(b, 310, -0.25f), 160);
  EXPECT_FLOAT_EQ(pitch(b), 270);
  stepRealSeconds(1.1);
  EXPECT_NEAR(gate(b).y, 0, 1e-3);
  EXPECT_EQ(reports(), 0) << "the zone's pieces report, not the truck";
}

}  // namespace
