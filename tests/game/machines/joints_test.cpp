#include <gmock/gmock.h>

#include <functional>

#include "engine/core/clock.h"
#include "engine/ui/input.h"
#include "game/machines/lifter.h"
#include "game/machines/move_y_slider.h"
#include "game/machines/rotate_arm.h"
#include "game/machines/rotate_crane_y.h"
#include "tests/game/support/parts_fixture.h"

using engine::GameObject;
using engine::Vec3;
using engine::ui::Slider;
using game::SliderJoint;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr float kStep = 0.02f;  // one physics step per frame

// How a test builds each member and reads the one quantity it moves.
struct Member {
  const char* label;
  std::function<SliderJoint&(GameObject&, Slider&)> add;
  std::function<float(const GameObject&)> quantity;
  std::function<void(GameObject&, float)> place;
};

template <class T>
SliderJoint& withSlider(GameObject& o, Slider& s) {
  T& joint = o.addComponent<T>();
  if constexpr (std::is_same_v<T, game::lifter>) joint.lifterSlider = s;
  else joint.slider = s;
  return joint;
}

// The arms, limited to -30..45 degrees, about local X (pitch) or local Y (swing).
template <class T>
Member arm(const char* label, float engine::Vec3::*axis) {
  return {label,
          [](GameObject& o, Slider& s) -> SliderJoint& {
            auto& a = static_cast<T&>(withSlider<T>(o, s));
            a.minClampAngle = -30;
            a.maxClampAngle = 45;
            return a;
          },
          [axis](const GameObject& o) { return o.transform().localEulerAngles().*axis; },
          [axis](GameObject& o, float v) {
            Vec3 e{};
            e.*axis = v;
            o.transform().setLocalEulerAngles(e);
          }};
}
const Member kArm = arm<game::rotateArm>("rotateArm", &Vec3::x);
const Member kArm2 = arm<game::rotateArm2>("rotateArm2", &Vec3::y);
const Member kCrane{"rotateCraneY",
                    [](GameObject& o, Slider& s) -> SliderJoint& {
                      auto& crane = static_cast<game::rotateCraneY&>(withSlider<game::rotateCraneY>(o, s));
                      crane.moveSpeed = 10;
                      return crane;
                    },
                    [](const GameObject& o) { return o.transform().eulerAngles().y; },
                    [](GameObject& o, float v) { o.transform().setEulerAngles({0, v, 0}); }};
const Member kTrolley{"moveYSlider", withSlider<game::moveYSlider>,
                      [](const GameObject& o) { return o.transform().localPosition().x; },
                      [](GameObject& o, float v) { o.transform().setLocalPosition({v, 0, 0}); }};
const Member kFork{"lifter", withSlider<game::lifter>,
                   [](const GameObject& o) { return o.transform().localPosition().y; },
                   [](GameObject& o, float v) { o.transform().setLocalPosition({0, v, 0}); }};

class JointTest : public parts_test::PartsTest {
 protected:
  struct Rig {
    GameObject& object;
    Slider& slider;
    SliderJoint& joint;
  };
  // A joint on an object under a parent turned a quarter about Y, so world and local
  // angles differ, its slider inactive; one frame starts it.
  Rig rig(const Member& m, float min, float max, const std::string& name = "Joint") {
    GameObject& base = make("Base");
    base.transform().setEulerAngles({0, 90, 0});
    GameObject& o = make(name, &base);
    Slider& s = slider(name + " Slider", min, max);
    SliderJoint& joint = m.add(o, s);
    // Wired as the scenes wire it.
    s.onPointerDown.add([&joint] { joint.OnPointerDown(); }, joint, "OnPointerDown");
    s.onPointerUp.add([&joint] { joint.OnPointerUp(); }, joint, "OnPointerUp");
    step();
    return {o, s, joint};
  }
  // The slider pressed by the pointer at `value` (its ends land exactly on them); the input
  // comes after the frame's physics, so the joint first acts in the next frame.
  void press(Slider& s, float value) {
    engine::ui::Input::get().pointerDown(s.screenPointFor(value));
    step();
  }
  void release(Slider& s) {
    engine::ui::Input::get().pointerUp(s.screenPointFor(s.value()));
    step();
  }
};

// --- the shared rule -----------------------------------------------------------------------

struct RuleCase {
  const Member* member;
  float min, max;   // slider range
  float preValue;   // last value acted on
  float mov;        // value seen by the step
  float expectedChange;
  float expectedPreValue;
};

std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
  return os << c.member->label << " range " << c.min << ".." << c.max << " preValue " << c.preValue << " mov " << c.mov;
}

class SliderRule : public JointTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(SliderRule, OneHeldPhysicsStepMovesByTheCaseAndRemembersTheValue) {
  const RuleCase& c = GetParam();
  Rig r = rig(*c.member, c.min, c.max);
  c.member->place(r.object, 10);
  r.joint.preValue = c.preValue;
  r.slider.setValueWithoutNotify(c.mov);
  r.joint.isPointerDown = true;
  step();
  EXPECT_NEAR(c.member->quantity(r.object), 10 + c.expectedChange, 1e-4);
  EXPECT_EQ(r.joint.preValue, c.expectedPreValue);
}

// Steps: arms 0.02 s × value × 20; crane 0.02 s × 10; travel 0.02 s × 5 (from 10 degrees or
// 10 units, where no limit applies to the rotating members; the travelling ones are tested
// against their limits below).
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderRule,
    testing::Values(
        // Forward: a value above the last one, or the maximum itself.
        RuleCase{&kArm, -1, 1, 0, 0.5f, 0.2f, 0.5f}, RuleCase{&kArm, -1, 1, 1, 1, 0.4f, 1},
        RuleCase{&kArm2, 0.8f, 1.2f, 1.2f, 1.2f, 0.48f, 1.2f}, RuleCase{&kCrane, -1, 1, 0, 0.5f, 0.2f, 0.5f},
        RuleCase{&kCrane, -1, 1, 1, 1, 0.2f, 1},
        // Backward: a value below the last one, or the minimum itself; the minimum counts as
        // backward even when it lies above the last value.
        RuleCase{&kArm, 0.8f, 1.2f, 0.8f, 0.8f, -0.32f, 0.8f}, RuleCase{&kArm, 0.8f, 1.2f, 0, 0.8f, -0.32f, 0.8f},
        RuleCase{&kArm2, 0.8f, 1.2f, 1, 0.9f, -0.36f, 0.9f}, RuleCase{&kCrane, -1, 1, 0.5f, -1, -0.2f, -1},
        RuleCase{&kCrane, 0.8f, 1.2f, 0, 0.8f, -0.2f, 0.8f},
        // Negative values turn the arms against the case's direction; a value of 0 turns
        // nothing but is still acted on. The crane ignores the value.
        RuleCase{&kArm, -1, 1, 0, -0.5f, 0.2f, -0.5f}, RuleCase{&kArm, -1, 1, -1, -1, 0.4f, -1},
        RuleCase{&kArm2, -1, 1, 0.5f, -1, 0.4f, -1}, RuleCase{&kArm, -1, 1, 0.5f, 0, 0, 0},
        RuleCase{&kArm, -1, 1, -0.5f, 0.25f, 0.1f, 0.25f},
        // Neither: held still between the ends.
        RuleCase{&kArm, -1, 1, 0.3f, 0.3f, 0, 0.3f}, RuleCase{&kArm2, -1, 1, -0.3f, -0.3f, 0, -0.3f},
        RuleCase{&kCrane, -1, 1, 0.3f, 0.3f, 0, 0.3f}, RuleCase{&kTrolley, -1, 1, 0.3f, 0.3f, 0, 0.3f},
        RuleCase{&kFork, -1, 1, 0.3f, 0.3f, 0, 0.3f}));

struct LimitCase {
  const Member* member;
  float from;
  float preValue, mov;  // slider range -1..1
  float expected;
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c) {
  return os << c.member->label << " from " << c.from << " preValue " << c.preValue << " mov " << c.mov;
}

class PositionLimits : public JointTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(PositionLimits, AreTestedBeforeTheStep) {
  const LimitCase& c = GetParam();
  Rig r = rig(*c.member, -1, 1);
  c.member->place(r.object, c.from);
  r.joint.preValue = c.preValue;
  r.slider.setValueWithoutNotify(c.mov);
  r.joint.isPointerDown = true;
  step();
  EXPECT_NEAR(c.member->quantity(r.object), c.expected, 1e-5);
}

// Limits 0.6 to 2.5, steps of 0.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionLimits,
    testing::Values(
        // Below the lower limit: no further backward step, forward steps still go.
        LimitCase{&kTrolley, 0.59f, 0, -1, 0.59f}, LimitCase{&kTrolley, 0.59f, 0, 0.5f, 0.69f},
        // At or inside a limit the step is taken, even when it ends beyond it.
        LimitCase{&kTrolley, 0.6f, 0, -0.5f, 0.5f}, LimitCase{&kFork, 2.49f, 0, 1, 2.59f},
        LimitCase{&kFork, 2.5f, 0, 0.5f, 2.6f},
        // Beyond the upper limit: forward refused, backward allowed.
        LimitCase{&kFork, 2.59f, 0, 1, 2.59f}, LimitCase{&kFork, 2.59f, 0, -0.5f, 2.49f},
        // A refused backward case falls through to the forward one: the minimum above the
        // last value counts as both.
        LimitCase{&kTrolley, 0.59f, -1.5f, -1, 0.69f}));

TEST_F(JointTest, TravellingPastALimitEndsOneStepBeyondIt) {
  Rig r = rig(kTrolley, -1, 1);
  kTrolley.place(r.object, 2.49f);
  press(r.slider, 1);
  step(5);
  EXPECT_NEAR(r.object.transform().localPosition().x, 2.59f, 1e-5);
}

// --- angle limits --------------------------------------------------------------------------

struct ClampCase {
  float angle, from, to, expected;
};

TEST(ClampAngle, HoldsAnglesAbove180AtFromAndTheRestAtTo) {
  const ClampCase cases[] = {
      {357, -30, 45, 357},  // read as -3: inside
      {-3, -30, 45, 357},   // negative angles are read the same way
      {326, -30, 45, 330},  // below -30: held at 330
      {-31, -30, 45, 330},
      {330, -30, 45, 330},
      {49, -30, 45, 45},
      {45, -30, 45, 45},
      {0, -30, 45, 0},
      {180, -30, 45, 45},   // 180 counts as positive
      {181, -30, 45, 330},  // just past it, as negative
      {362, -30, 45, 362},  // above 360 passes through; the engine reads it back modulo 360
  };
  for (const ClampCase& c : cases)
    EXPECT_EQ(game::rotateArm::ClampAngle(c.angle, c.from, c.to), c.expected)
        << "ClampAngle(" << c.angle << ", " << c.from << ", " << c.to << ")";
}

TEST_F(JointTest, ArmStepsOfFiveDegreesAreClampedBetweenItsLimits) {
  struct Case {
    float from;
    float mov;  // 1 or -1 against a 250 speed: steps of 5 degrees
    float preValue;
    float expected;
  };
  // Range 1..2 so the minimum steps backward with a positive value.
  const Case cases[] = {{2, 1, 1.5f, 357}, {331, 1, 1.5f, 330}, {44, 2, 1.5f, 45}};
  for (const Case& c : cases) {
    Rig r = rig(kArm, 1, 2);
    static_cast<game::rotateArm&>(r.joint).moveSpeed = c.mov == 2 ? 125 : 250;
    kArm.place(r.object, c.from);
    r.joint.preValue = c.preValue;
    r.slider.setValueWithoutNotify(c.mov);
    r.joint.isPointerDown = true;
    step();
    EXPECT_NEAR(kArm.quantity(r.object), c.expected, 1e-4) << "from " << c.from;
  }
}

// --- holding and letting go ----------------------------------------------------------------

TEST_F(JointTest, StartingShowsTheSliderCentredAndTheJointNotHeld) {
  Rig r = rig(kArm, -1, 1);
  EXPECT_TRUE(r.slider.gameObject().activeSelf());
  EXPECT_EQ(r.slider.value(), 0);
  EXPECT_FALSE(r.joint.isPointerDown);
  EXPECT_THAT(playing(), IsEmpty());
}

TEST_F(JointTest, AJointWithoutASliderStartsAndStepsQuietly) {
  for (const Member* m : {&kArm, &kArm2, &kCrane}) {
    GameObject& o = make(std::string(m->label) + " without slider");
    SliderJoint& joint = m->add(o, slider("unused", -1, 1));
    if (auto* arm = dynamic_cast<game::ArmJoint*>(&joint)) arm->slider.reset();
    else static_cast<game::rotateCraneY&>(joint).slider.reset();
    joint.isPointerDown = true;
    step(3);
    EXPECT_EQ(m->quantity(o), 0) << m->label;
  }
  EXPECT_THAT(log->errors(), IsEmpty());
}

TEST_F(JointTest, AnArmHeldAgainstItsMaximumTurnsEveryPhysicsStepUntilItsLimit) {
  struct Case {
    float max;
    float perStep;
  };
  for (Case c : {Case{1, 0.4f}, Case{0.5f, 0.2f}}) {
    Rig r = rig(kArm, -c.max, c.max);
    press(r.slider, c.max);
    float before = kArm.quantity(r.object);
    step(10);
    EXPECT_NEAR(kArm.quantity(r.object) - before, 10 * c.perStep, 1e-3) << "maximum " << c.max;
    step(1000);
    EXPECT_FLOAT_EQ(kArm.quantity(r.object), 45) << "held at the upper limit";
    release(r.slider);
  }
}

TEST_F(JointTest, TheCraneHeldAgainstAnEndSlewsWithoutLimit) {
  Rig r = rig(kCrane, -1, 1);
  press(r.slider, -1);
  step(200);  // steps of 0.2 degrees
  EXPECT_NEAR(r.object.transform().eulerAngles().y, engine::wrapDegrees(90 - 40), 1e-2);
  EXPECT_NEAR(r.object.transform().localEulerAngles().y, engine::wrapDegrees(-40), 1e-2);
}

TEST_F(JointTest, AHeldSliderAtRestBetweenItsEndsMovesNothingAfterItsFirstStep) {
  Rig r = rig(kTrolley, -1, 1);
  kTrolley.place(r.object, 1);
  press(r.slider, 0.5f);
  step();
  float after = kTrolley.quantity(r.object);
  EXPECT_NEAR(after, 1.1f, 1e-5) << "the press itself moved the value from 0 to 0.5";
  step(20);
  EXPECT_EQ(kTrolley.quantity(r.object), after);
}

TEST_F(JointTest, ReleaseCentresTheSliderAndStopsTheSteps) {
  Rig r = rig(kFork, -1, 1);
  kFork.place(r.object, 1);
  press(r.slider, 1);
  step(2);
  release(r.slider);
  EXPECT_FALSE(r.joint.isPointerDown);
  EXPECT_EQ(r.slider.value(), 0);
  float resting = kFork.quantity(r.object);
  step(20);
  EXPECT_EQ(kFork.quantity(r.object), resting);
}

TEST_F(JointTest, PausedGameMovesNoJoint) {
  Rig r = rig(kArm, -1, 1);
  engine::Time::setTimeScale(0);
  press(r.slider, 1);
  step(20);
  EXPECT_EQ(kArm.quantity(r.object), 0);
  engine::Time::setTimeScale(1);
  step();
  EXPECT_GT(kArm.quantity(r.object), 0);
}

// --- sounds --------------------------------------------------------------------------------

struct SoundCase {
  const Member* member;
  const char* name;
  std::vector<std::string> pressed;  // right after the press, before a step
  std::vector<std::string> moving;   // while stepping
};

std::ostream& operator<<(std::ostream& os, const SoundCase& c) { return os << c.member->label << " \"" << c.name << "\""; }

class MemberSounds : public JointTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(MemberSounds, PlayFromPressOrWhileSteppingAndStopOnRelease) {
  const SoundCase& c = GetParam();
  Rig r = rig(*c.member, -1, 1, c.name);
  c.member->place(r.object, 1);
  r.joint.OnPointerDown();
  EXPECT_EQ(playing(), c.pressed) << "pressed";
  step(3);
  EXPECT_EQ(playing(), c.pressed) << "held still: the press moved nothing";
  press(r.slider, 1);
  step(3);
  EXPECT_EQ(playing(), c.moving) << "moving";
  release(r.slider);
  EXPECT_THAT(playing(), IsEmpty()) << "released";
}

const std::vector<std::string> kNone;
const std::vector<std::string> kWorking{"craneArmWorking"};

INSTANTIATE_TEST_SUITE_P(
    Members, MemberSounds,
    testing::Values(SoundCase{&kArm, "Boom", kNone, kWorking},
                    SoundCase{&kArm, "Picker", {"craneArmPicker"}, {"craneArmPicker"}},
                    SoundCase{&kArm2, "Picker", kNone, kWorking}, SoundCase{&kCrane, "Cab", kNone, kWorking},
                    SoundCase{&kTrolley, "Trolley", kNone, kWorking},
                    SoundCase{&kFork, "Fork", {"lifterMovSound"}, {"lifterMovSound"}},
                    SoundCase{&kFork, "Bone", kNone, kWorking}));

TEST_F(JointTest, APressPlaysThePickerSoundFromItsStartEvenWhilePlaying) {
  Rig r = rig(kArm, -1, 1, "Picker");
  r.joint.OnPointerDown();
  stepRealSeconds(0.5);
  double into = sounds().craneArmPicker->time();
  r.joint.OnPointerDown();
  EXPECT_LT(sounds().craneArmPicker->time(), into);
  EXPECT_TRUE(sounds().craneArmPicker->isPlaying());
}

// --- the lifter's plank --------------------------------------------------------------------

TEST_F(JointTest, APlankEnteringTheForkReportsOnceHidesTheLyingPlankAndShowsTheCarriedOne) {
  GameObject& fork = box("Fork", {0, 1, 0}, {1, 0.2f, 1}, true);
  body(fork, true);
  auto& lift = fork.addComponent<game::lifter>();
  lift.lifterSlider = slider("Fork Slider", -1, 1);
  GameObject& carried = make("Carried Plank", &fork);
  carried.setActive(false);
  lift.woodPlank = carried;

  GameObject& lying = make("Plank");
  GameObject& stone = box("Not a plank", {0, 5, 0}, {0.5f, 0.2f, 0.5f}, false, &lying);
  stone.setTag("Stone");
  GameObject& plankShape = box("Plank Shape", {0, 10, 0}, {2, 0.2f, 0.5f}, false, &lying);
  plankShape.setTag("WoodPlank");
  step();

  fork.transform().setPosition({0, 5, 0});
  step(3);
  EXPECT_EQ(reports(), 0) << "other tags are ignored";
  EXPECT_TRUE(lying.activeSelf());

  fork.transform().setPosition({0, 10, 0});
  step();
  EXPECT_EQ(reports(), 1);
  EXPECT_FALSE(lying.activeSelf());
  EXPECT_TRUE(carried.activeSelf());
  step(10);
  EXPECT_EQ(reports(), 1);
  EXPECT_THAT(log->errors(), IsEmpty());
}

TEST_F(JointTest, APlankShapeWithoutAParentEndsTheStepWithAnError) {
  GameObject& fork = box("Fork", {0, 1, 0}, {1, 0.2f, 1}, true);
  body(fork, true);
  fork.addComponent<game::lifter>();
  GameObject& plankShape = box("Loose Plank", {0, 10, 0}, {2, 0.2f, 0.5f});
  plankShape.setTag("WoodPlank");
  step();
  fork.transform().setPosition({0, 10, 0});
  step();
  EXPECT_THAT(log->errors(), ElementsAre(testing::HasSubstr("\"Loose Plank\" has no parent")));
}

}  // namespace
