/*
 * Builds small scenes of colliders and rigidbodies, steps the world and compares the outcome with
 * values worked out by hand. Events arrive through one shared journal: only objects given to
 * record write to it, with lines such as Zone.enter(Crate), and tests clear it before the part
 * they want to check. A step stands for 0.02 s, and moves made from code are picked up by the step
 * that follows. Tests that run several cases in one world set them far apart or destroy the old
 * objects and step before the next. The determinism test at the end runs engines of its own.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/physics/colliders.h"
#include "engine/physics/contact.h"
#include "engine/physics/detail/bullet_world.h"
#include "engine/physics/register.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"
#include "tests/engine/physics/physics_fixture.h"

using namespace engine;
using namespace engine::physics;
using testing::ElementsAre;
using testing::IsEmpty;

using namespace physics_testing;

namespace {

// 0.9 degrees, so 50 steps turn 45 degrees. As a velocity the same motion is 50 * kTurn, about
// 0.785 rad/s, there being 50 steps in a second.
constexpr float kTurn = 0.9f * 3.14159265f / 180;  // radians per step

// --- which pairs report ------------------------------------------------------------------

enum class Kind { Static, Kinematic, Dynamic };
// One half of a pair. A Static side gets no rigidbody at all; the other two get one, and the
// trigger flag is independent of that.
struct Side {
  Kind kind;
  bool trigger;
};
struct MatrixCase {
  Side a, b;
  const char* event;  // what A sees of B in the first step, or nullptr
};

// Names a side for failure messages: a kinematic side with the flag set reads "kinematicTrigger".
std::string label(Side s) {
  const char* k = s.kind == Kind::Static ? "static" : s.kind == Kind::Kinematic ? "kinematic" : "dynamic";
  return std::string(k) + (s.trigger ? "Trigger" : "Solid");
}

// Runs 18 pairs in both orders of creation. The two boxes share the origin, so they overlap from
// the first step, and gravity is off so that dynamic ones do not fall out of the pair.
TEST_F(PhysicsTest, EventMatrixWhichPairsReport) {
  constexpr Side sT{Kind::Static, true}, sS{Kind::Static, false}, kT{Kind::Kinematic, true},
      kS{Kind::Kinematic, false}, dT{Kind::Dynamic, true}, dS{Kind::Dynamic, false};
  const MatrixCase cases[] = {
      // Triggers report when at least one side belongs to a rigidbody.
      {sT, sT, nullptr},
      {sT, sS, nullptr},
      {sT, kT, "A.enter(B)"},
      {sT, kS, "A.enter(B)"},
      {sT, dT, "A.enter(B)"},
      {sT, dS, "A.enter(B)"},
      {kT, kT, "A.enter(B)"},
      {kT, kS, "A.enter(B)"},
      {kT, dS, "A.enter(B)"},
      {dT, dT, "A.enter(B)"},
      {sS, kT, "A.enter(B)"},
      {sS, dT, "A.enter(B)"},
      // Solid pairs report contacts when at least one side is dynamic.
      {sS, sS, nullptr},
      {sS, kS, nullptr},
      {kS, kS, nullptr},
      {sS, dS, "A.begin(B)"},
      {kS, dS, "A.begin(B)"},
      {dS, dS, "A.begin(B)"},
  };
  for (const MatrixCase& c : cases) {
    for (bool swapped : {false, true}) {
      // Both orders of creation, so neither side's place in the world decides.
      world().setGravity({});
      // The name belongs to the side in the table and not to the order of creation, so the
      // expected line is the same for both orders.
      auto makeSide = [&](const char* name, Side s) -> GameObject& {
        GameObject& o = box(name, {0, 0, 0}, Vec3::one(), s.trigger);
        if (s.kind != Kind::Static) body(o, s.kind == Kind::Kinematic);
        record(o);
        return o;
      };
      GameObject& first = makeSide(swapped ? "B" : "A", swapped ? c.b : c.a);
      GameObject& second = makeSide(swapped ? "A" : "B", swapped ? c.a : c.b);
      step();
      std::vector<std::string> seenByA;
      // Searching backwards from position 0 can match only at the start of the line, so this keeps
      // what A received and leaves out B's lines.
      for (auto& line : journal)
        if (line.rfind("A.", 0) == 0) seenByA.push_back(line);
      SCOPED_TRACE(label(c.a) + " with " + label(c.b) + (swapped ? " (B made first)" : ""));
      if (c.event)
        EXPECT_THAT(seenByA, ElementsAre(c.event));
      else
        EXPECT_THAT(journal, IsEmpty());
      // Both sides hear of it, each once.
      EXPECT_EQ(journal.size(), c.event ? 2u : 0u);
      // The next boxes are made at the same spot, so these have to be out of the world first,
      // which takes the step. The journal is cleared after it, so that nothing from this case is
      // counted in the next.
      engine::destroy(first);
      engine::destroy(second);
      step();
      journal.clear();
    }
  }
}

// --- receivers and order -----------------------------------------------------------------

TEST_F(PhysicsTest, ChildColliderOfARigidbodyReachesBothObjectsWithTheOtherSideAsArgument) {
  // The zone is solid and static; the trigger is the wheel, which has no rigidbody of its own and
  // belongs to the truck's. One overlap therefore gives three lines: the zone hears of the wheel,
  // the collider it met, while wheel and truck both hear of the zone.
  GameObject& zone = box("Zone", {0, 0, 0});
  record(zone);
  GameObject& truck = make("Truck");
  truck.transform().setPosition({0, 0, 5});
  body(truck, true);
  record(truck);
  GameObject& wheel = make("Wheel", &truck);
  wheel.transform().setLocalPosition({0, 0, 0.2f});
  wheel.addComponent<SphereCollider>().setTrigger(true);
  record(wheel);
  step();
  EXPECT_THAT(journal, IsEmpty());

  truck.transform().setPosition({0, 0, 0});
  step();
  // Pairs are ordered by when their colliders entered the world: the zone's side first.
  EXPECT_THAT(journal, ElementsAre("Zone.enter(Wheel)", "Wheel.enter(Zone)", "Truck.enter(Zone)"));
  EXPECT_EQ(wheel.getComponent<Collider>()->attachedRigidbody(), truck.getComponent<Rigidbody>());

  journal.clear();
  truck.transform().setPosition({0, 0, 5});
  step();
  EXPECT_THAT(journal, ElementsAre("Zone.exit(Wheel)", "Wheel.exit(Zone)", "Truck.exit(Zone)"));
}

// Left entered the world before Right, so world order alone would put Left.enter first. The
// expected order shows that the exit goes ahead of it.
TEST_F(PhysicsTest, EndsComeBeforeBeginsAndEachGroupKeepsWorldOrder) {
  GameObject& left = box("Left", {-3, 0, 0}, Vec3::one(), true);
  GameObject& right = box("Right", {3, 0, 0}, Vec3::one(), true);
  record(left);
  record(right);
  GameObject& probe = box("Probe", {3, 0, 0}, {0.5f, 0.5f, 0.5f});
  body(probe, true);
  step();
  journal.clear();
  probe.transform().setPosition({-3, 0, 0});
  step();
  EXPECT_THAT(journal, ElementsAre("Right.exit(Probe)", "Left.enter(Probe)"));
}

// --- ending pairs without exit events ----------------------------------------------------

TEST_F(PhysicsTest, SwitchingOffDeactivatingOrDestroyingEndsPairsSilently) {
  // A way for a collider to leave the world, and the way back where there is one.
  struct Way {
    const char* name;
    std::function<void(GameObject&)> end;
    std::function<void(GameObject&)> restore;  // null: cannot come back
  };
  const Way ways[] = {
      {"collider switched off", [](GameObject& o) { o.getComponent<Collider>()->setEnabled(false); },
       [](GameObject& o) { o.getComponent<Collider>()->setEnabled(true); }},
      {"object deactivated", [](GameObject& o) { o.setActive(false); },
       [](GameObject& o) { o.setActive(true); }},
      {"object destroyed", [](GameObject& o) { engine::destroy(o); }, nullptr},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    journal.clear();
    GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    record(zone);
    GameObject& mover = box("Mover", {0, 0, 0});
    body(mover, true);
    step();
    EXPECT_THAT(journal, ElementsAre("Zone.enter(Mover)"));

    journal.clear();
    way.end(mover);
    // More than one step, so that an exit delivered late would be caught as well.
    step(3);
    EXPECT_THAT(journal, IsEmpty()) << "no exit for a collider that left the world";
    // Also guards the lines below: after the last way the mover is destroyed and must not be
    // touched, so it is destroyed here only if it could come back.
    if (way.restore) {
      EXPECT_FALSE(mover.getComponent<Collider>()->inWorld());
      way.restore(mover);
      step();
      EXPECT_THAT(journal, ElementsAre("Zone.enter(Mover)")) << "back inside: a fresh enter on the next step";
      engine::destroy(mover);
    }
    engine::destroy(zone);
    step();
  }
}

TEST_F(PhysicsTest, ARigidbodyThatLeavesEndsThePairsItsCollidersCanNoLongerReport) {
  // The colliders stay and become static; static against static reports nothing, so those
  // pairs end with their end and exit, and nothing may still look at the body that left.
  GameObject& ground = box("Ground", {0, 0, 0}, {10, 1, 10});
  record(ground);
  GameObject& crate = box("Crate", {0, 1, 0});
  // The lid covers y 1.5 to 1.7, right on top of the crate, and lies inside the zone, which
  // reaches up to 2.5. It never touches the ground, so the ground reports the crate alone.
  box("Lid", {0, 1.6f, 0}, {1, 0.2f, 1}, false, &crate);  // a compound body, too
  GameObject& zone = box("Zone", {0, 1, 0}, {3, 3, 3}, true);
  record(zone);
  Rigidbody& rb = body(crate, false);
  step(5);
  EXPECT_THAT(journal, testing::UnorderedElementsAre("Ground.begin(Crate)", "Zone.enter(Crate)",
                                                     "Zone.enter(Lid)"));

  journal.clear();
  // Destroys the component only; crate and lid stay where they are, now as static colliders.
  engine::destroy(rb);
  step(5);
  // Here the order counts: the ground entered the world before the zone, and the crate before the
  // lid.
  EXPECT_THAT(journal, ElementsAre("Ground.end(Crate)", "Zone.exit(Crate)", "Zone.exit(Lid)"));
  EXPECT_EQ(crate.getComponent<Collider>()->attachedRigidbody(), nullptr);

  journal.clear();
  body(crate, false);
  step(2);
  EXPECT_THAT(journal, testing::UnorderedElementsAre("Ground.begin(Crate)", "Zone.enter(Crate)",
                                                     "Zone.enter(Lid)"))
      << "a new body starts the pairs that had ended";
}

// Each case changes which body the stone belongs to, or what kind of collider it is, between two
// steps. Whether the pair lasts depends on two things afterwards: the shapes still overlap, and
// the new combination is one that reports.
TEST_F(PhysicsTest, PairsSurviveACollidersChangeOfBody) {
  // A stone held under one body is handed on: pairs that still touch go on without new
  // events; pairs that stopped get their exit or end.
  struct Case {
    const char* name;
    bool zoneIsBody;  // a kinematic zone still reports against a static stone
    std::function<void(GameObject& stone, GameObject& holder, GameObject& other)> change;
    std::vector<std::string> afterChange;
  };
  // What the stone's change should leave in the journal: nothing if the pair goes on, or one exit
  // on each side. With local pose kept, the stone lands at z = 5 under the other body, well out of
  // a zone that reaches to z = 2. With its body gone it is static, and against a static zone that
  // combination reports nothing, so it exits as well.
  const std::vector<std::string> none;
  const std::vector<std::string> exits{"Zone.exit(Stone)", "Stone.exit(Zone)"};
  const Case cases[] = {
      {"re-parented under another body in place", false,
       [](GameObject& s, GameObject&, GameObject& o) { s.setParent(&o); }, none},
      {"re-parented under another body, out of the zone", false,
       [](GameObject& s, GameObject&, GameObject& o) { s.setParent(&o, false); }, exits},
      {"a rigidbody added on its own object", false,
       [](GameObject& s, GameObject&, GameObject&) { s.addComponent<Rigidbody>().setKinematic(true); }, none},
      {"its body removed, the zone a body too", true,
       [](GameObject&, GameObject& h, GameObject&) { engine::destroy(*h.getComponent<Rigidbody>()); }, none},
      {"its body removed, the zone static", false,
       [](GameObject&, GameObject& h, GameObject&) { engine::destroy(*h.getComponent<Rigidbody>()); }, exits},
      {"re-parented to the root, the zone a body too", true,
       [](GameObject& s, GameObject&, GameObject&) { s.setParent(nullptr); }, none},
      {"made a trigger, inside a trigger", false,
       [](GameObject& s, GameObject&, GameObject&) { s.getComponent<Collider>()->setTrigger(true); }, none},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    GameObject& zone = box("Zone", {x, 0, 0}, {4, 4, 4}, true);
    if (c.zoneIsBody) body(zone, true);
    record(zone);
    GameObject& holder = make("Holder");
    holder.transform().setPosition({x, 0, 0});
    body(holder, true);
    GameObject& other = make("Other");
    other.transform().setPosition({x, 0, 5});
    body(other, true);
    GameObject& stone = box("Stone", {x, 0, 0}, Vec3::one(), false, &holder);
    record(stone);
    step();
    ASSERT_THAT(journal, ElementsAre("Zone.enter(Stone)", "Stone.enter(Zone)"));

    journal.clear();
    c.change(stone, holder, other);
    // Three steps, so that an exit followed by a fresh enter one step later would show up too.
    step(3);
    EXPECT_EQ(journal, c.afterChange);
    if (c.afterChange.empty()) {
      // The pair went on: taking the stone away still ends it, once.
      stone.transform().setPosition({x, 20, 0});
      step(2);
      EXPECT_EQ(journal, exits);
    }
    // The stone goes with whichever parent it has. In the case that sets it free at the root it
    // stays behind, which is harmless because the next case is built 20 m further on.
    for (GameObject* o : {&zone, &holder, &other}) engine::destroy(*o);
    step();
    x += 20;
  }
}

// The cart has a body but no collider of its own, so the crate's contact belongs to the cart's
// body until the crate gets one. The crate's bottom and the ground's top both lie at 0.5.
TEST_F(PhysicsTest, AContactThatStillTouchesGoesOnWhenItsColliderGetsItsOwnBody) {
  GameObject& ground = box("Ground", {0, 0, 0}, {10, 1, 10});
  record(ground);
  GameObject& cart = make("Cart");
  cart.transform().setPosition({0, 1, 0});
  body(cart, false);
  GameObject& crate = box("Crate", {0, 1, 0}, Vec3::one(), false, &cart);
  step(30);
  ASSERT_THAT(journal, ElementsAre("Ground.begin(Crate)"));
  journal.clear();
  body(crate, false);
  step(10);
  EXPECT_THAT(journal, IsEmpty());
  // Two steps of falling cover little more than a centimetre, so the crate is still far above the
  // ground when the end is checked.
  crate.transform().setPosition({0, 5, 0});
  step(2);
  EXPECT_THAT(journal, ElementsAre("Ground.end(Crate)"));
}

TEST_F(PhysicsTest, ASolidMadeATriggerEndsItsContactAndEntersInstead) {
  GameObject& ground = box("Ground", {0, 0, 0}, {10, 1, 10});
  record(ground);
  GameObject& crate = box("Crate", {0, 1, 0});
  body(crate, false);
  step(30);
  ASSERT_THAT(journal, ElementsAre("Ground.begin(Crate)"));
  journal.clear();
  // The shapes still touch, but a contact and a trigger overlap are different kinds of pair. One
  // ends and the other starts in the same step, the end first.
  crate.getComponent<Collider>()->setTrigger(true);
  step();
  EXPECT_THAT(journal, ElementsAre("Ground.end(Crate)", "Ground.enter(Crate)"));
}

// Both the machine and its wheel lie inside the target, so two enters are due in one step. The
// first handler call switches the collider off, and the second must then not be delivered, in this
// step or the two after it.
TEST_F(PhysicsTest, AHandlerThatSwitchesItsTriggerOffStopsTheRestOfItsEvents) {
  // The usual fire-once trigger: several colliders of one machine arrive in the same step.
  struct FireOnce : Component {
    int fired = 0;
    void onTriggerEnter(Collider&) override {
      ++fired;
      gameObject().getComponent<Collider>()->setEnabled(false);
    }
  };
  GameObject& target = box("Target", {0, 0, 0}, {4, 4, 4}, true);
  auto& once = target.addComponent<FireOnce>();
  GameObject& machine = box("Machine", {0, 0, 0});
  body(machine, true);
  box("Wheel", {1, 0, 0}, {0.5f, 0.5f, 0.5f}, true, &machine);
  step(3);
  EXPECT_EQ(once.fired, 1);
}

// The recorder sits on the same object as the handler that throws, so its line shows that the
// exception did not stop the other listeners. The log has to hold exactly one error, with the
// object, the callback and the exception's text.
TEST_F(PhysicsTest, AThrowingHandlerIsReportedAndOthersStillRun) {
  struct Throws : Component {
    void onTriggerEnter(Collider&) override { throw std::out_of_range("bad index"); }
  };
  GameObject& zone = box("Zone", {0, 0, 0}, Vec3::one(), true);
  zone.addComponent<Throws>();
  record(zone);
  GameObject& mover = box("Mover", {0, 0, 0});
  body(mover, true);
  step();
  EXPECT_THAT(journal, ElementsAre("Zone.enter(Mover)"));
  EXPECT_THAT(log->errors(), ElementsAre(testing::HasSubstr("Zone [")));
  EXPECT_THAT(log->errors().front(), testing::HasSubstr("onTriggerEnter: bad index"));
}

// --- simulation ----------------------------------------------------------------------------

TEST_F(PhysicsTest, BoxFallingOntoGroundRestsOnItsTopWithOneContact) {
  GameObject& ground = box("Ground", {0, 0, 0}, {10, 1, 10});
  record(ground);
  GameObject& crate = box("Crate", {0, 3, 0});
  body(crate, false, 5);
  // The fall from 3 to 1 takes about 0.64 s, or 32 steps, which leaves more than two seconds to
  // settle.
  step(150);
  // Ground top at 0.5, crate half height 0.5: Bullet's solver leaves a millimetre or so.
  EXPECT_NEAR(crate.transform().position().y, 1.0f, 0.01f);
  EXPECT_NEAR(crate.transform().position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(crate.getComponent<Rigidbody>()->velocity().y, 0.0f, 0.01f);
  EXPECT_THAT(journal, ElementsAre("Ground.begin(Crate)")) << "resting contact does not flicker";
  // The ground is the one that recorded this, and from its side the normal is -y.
  EXPECT_NEAR(ground.getComponent<Recorder>()->lastNormal.y, -1.0f, 1e-3f)
      << "normal points from crate to ground";
  journal.clear();
  crate.transform().setPosition({0, 3, 0});  // lifted off by code
  step(2);
  EXPECT_THAT(journal, ElementsAre("Ground.end(Crate)"));
}

TEST_F(PhysicsTest, ABodyOnAStaticSwitchedOffFallsToTheOneBelowAndRestsThere) {
  // Static colliders come and go among many others while a body rests on them.
  for (int i = 0; i < 20; ++i) box("Post" + std::to_string(i), {20.0f + 2 * i, 0, 0}, Vec3::one(), i % 2 == 0);
  GameObject& lower = box("Lower", {0, 0, 0}, {10, 1, 10});
  GameObject& upper = box("Upper", {0, 3, 0}, {10, 1, 10});
  record(lower);
  record(upper);
  GameObject& crate = box("Crate", {0, 5, 0});
  body(crate, false);
  step(100);
  // Upper's top is at 3.5 and the crate is half a metre from centre to bottom, so it rests at 4.
  // On Lower, with its top at 0.5, it rests at 1.
  EXPECT_NEAR(crate.transform().position().y, 4.0f, 0.01f);
  EXPECT_THAT(journal, ElementsAre("Upper.begin(Crate)"));
  journal.clear();
  upper.getComponent<Collider>()->setEnabled(false);
  step(100);
  EXPECT_NEAR(crate.transform().position().y, 1.0f, 0.01f) << "it fell through where the upper one was";
  EXPECT_THAT(journal, ElementsAre("Lower.begin(Crate)"));
  // The ray would meet Upper's top at 3.5 before the crate's at 1.5, so this shows that the
  // collider is gone from queries as well as from contacts.
  EXPECT_EQ(world().raycast({0, 10, 0}, {0, -1, 0}, 20).front().collider->gameObject().name(), "Crate");
}

TEST_F(PhysicsTest, ScaleAppliesToColliderSizesAndOffsets) {
  struct Case {
    const char* name;
    Vec3 rootScale;
    Vec3 partAt;  // local position of the collider's object under the body, if any
    Vec3 partScale;
    float restY;  // where the body's origin comes to rest on a ground whose top is 0.5
  };
  // The resting height is 0.5 for the ground plus the distance from the body's origin down to the
  // lowest face. Scaled body: 0.5 + 1 = 1.5. Flattened part: 0.5 + 1 + 0.25 = 1.75. Part under a
  // scaled body: its offset doubles to 1 and its half height to 1, so 0.5 + 1 + 1 = 2.5.
  const Case cases[] = {
      {"collider on a scaled body", {2, 2, 2}, {}, {1, 1, 1}, 1.5f},
      {"flattened part under the body", {1, 1, 1}, {0, -1, 0}, {1, 0.5f, 1}, 1.75f},
      {"part under a scaled body", {2, 2, 2}, {0, -0.5f, 0}, {1, 1, 1}, 2.5f},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box("Ground", {x, 0, 0}, {3, 1, 3});
    GameObject& root = make("Root");
    root.transform().setPosition({x, 4, 0});
    root.transform().setLocalScale(c.rootScale);
    // No offset means that the collider goes on the body's own object; otherwise it sits on a
    // child, whose offset and scale come into play as well.
    if (c.partAt == Vec3{}) {
      root.addComponent<BoxCollider>();
    } else {
      GameObject& part = box("Part", {}, Vec3::one(), false, &root);
      // box() places the part in world space, so the local position is written over it afterwards.
      part.transform().setLocalPosition(c.partAt);
      part.transform().setLocalScale(c.partScale);
    }
    body(root, false);
    step(150);
    EXPECT_NEAR(root.transform().position().y, c.restY, 0.02f);
    x += 10;
  }
}

// A static collider or a body's trigger scaled from step to step: each step's queries and
// pairs see the size it has now, and a crate resting on a growing block rides up with it.
TEST_F(PhysicsTest, ACollidersNewScaleHoldsFromTheNextStep) {
  GameObject& block = box("Block", {0, 0, 0}, {2, 1, 2});
  GameObject& crate = box("Crate", {0, 1, 0});
  body(crate, false);
  GameObject& rig = make("Rig");
  rig.transform().setPosition({10, 0, 0});
  body(rig, true);
  GameObject& sensor = box("Sensor", {10, 0, 0}, Vec3::one(), true, &rig);
  GameObject& ball = make("Ball");
  ball.transform().setPosition({10, 3, 0});
  ball.addComponent<SphereCollider>().setRadius(0.25f);
  record(ball);
  step(30);
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    // Block and sensor are 1 m tall and centred at y = 0, so their tops are at half this. For i =
    // 2 the height is 2, the top is at 1 and the crate should ride at 1.5.
    const float height = 1 + 0.5f * static_cast<float>(i);  // of the block and the sensor
    block.transform().setLocalScale({1, height, 1});
    sensor.transform().setLocalScale({1, height, 1});
    step(20);
    // The ray may meet the crate on its way down, so the block is looked up among the hits and not
    // taken from the front.
    auto hits = world().raycast({0.5f, 10, 0.5f}, {0, -1, 0}, 20);
    auto onBlock = std::find_if(hits.begin(), hits.end(),
                                [&](const RayHit& h) { return &h.collider->gameObject() == &block; });
    ASSERT_NE(onBlock, hits.end());
    EXPECT_NEAR(onBlock->point.y, height / 2, 1e-4f);
    EXPECT_NEAR(crate.transform().position().y, height / 2 + 0.5f, 0.02f);
    // The sensor is a trigger, which this query has to ask for explicitly.
    auto sensed = world().raycast({10, 10, 0}, {0, -1, 0}, 20, kAllLayers, Triggers::Include);
    auto onSensor = std::find_if(sensed.begin(), sensed.end(),
                                 [&](const RayHit& h) { return &h.collider->gameObject() == &sensor; });
    ASSERT_NE(onSensor, sensed.end());
    EXPECT_NEAR(onSensor->point.y, height / 2, 1e-4f);
    // The ball's bottom is at 2.75: the sensor reaches it once it is 5.5 tall.
    EXPECT_EQ(journal,
              height < 5.5f ? std::vector<std::string>{} : std::vector<std::string>{"Ball.enter(Sensor)"});
  }
}

TEST_F(PhysicsTest, ABodyMadeKinematicStaysWhereItIs) {
  box("Ground", {0, -5, 0}, {10, 1, 10});
  GameObject& crate = box("Crate", {0, 3, 0});
  Rigidbody& rb = body(crate, false);
  step(20);
  Vec3 falling = crate.transform().position();
  // Free fall over 20 steps is about 0.82 m, so the crate is near 2.18: moving, and nowhere near
  // the ground. Otherwise standing still afterwards would prove nothing.
  ASSERT_LT(falling.y, 2.5f);
  rb.setKinematic(true);
  step(50);
  // Compared exactly: a kinematic body is not to drift by even a rounding error.
  EXPECT_EQ(crate.transform().position(), falling);
  EXPECT_EQ(rb.velocity(), Vec3{});
  // And back to dynamic: it falls again from there, starting at rest.
  rb.setKinematic(false);
  // The check needs only a small drop: from rest, five steps give about 6 cm.
  step(5);
  EXPECT_LT(crate.transform().position().y, falling.y);
}

// A kinematic body and a static collider never pair; once the body is dynamic they must.
TEST_F(PhysicsTest, AKinematicBodyOnTheGroundMadeDynamicRestsOnIt) {
  box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  GameObject& crate = box("Crate", {0, 0.5f, 0});
  record(crate);
  Rigidbody& rb = body(crate, true);
  // The crate's bottom is level with the ground's top from the start, yet a kinematic and a static
  // solid report nothing.
  step(10);
  EXPECT_TRUE(journal.empty());
  rb.setKinematic(false);
  step(50);
  // Without a pair the crate would fall straight through: in 50 steps it would be about 5 m lower.
  EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(journal, std::vector<std::string>{"Crate.begin(Ground)"});
}

// A crate on a kinematic table falls asleep once the table stands still, and wakes to
// fall when the table, or the part of it under the crate, moves away.
TEST_F(PhysicsTest, ABodyAsleepOnAKinematicOneFallsWhenItMovesAway) {
  struct Case {
    const char* what;
    bool part;    // the table's top moves, not the table
    Vec3 offset;  // of the move; none: the top is switched off
  };
  const Case cases[] = {{"the table drops", false, {0, -2, 0}},
                        {"the table slides away", false, {5, 0, 0}},
                        {"the table's top drops", true, {0, -2, 0}},
                        {"the table's top is switched off", true, {}}};
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a place of its own, 50 m from the last. The table's own object has no
    // collider; what carries the crate is the top, a child whose upper face is at y = 0.
    Vec3 at{x += 50, 0, 0};
    GameObject& table = make("Table");
    table.transform().setPosition(at);
    body(table, true);
    GameObject& top = box("Top", at + Vec3{0, -0.5f, 0}, {2, 1, 2}, false, &table);
    GameObject& crate = box("Crate", at + Vec3{0, 0.5f, 0});
    Rigidbody& rb = body(crate, false);
    // Looks the Bullet body up anew on each call and may give null, which is why the callers test
    // it before asking whether it is active.
    auto simulated = [&] { return physics::detail::bulletOf(world()).bodyOf(rb); };
    // Sleep has to be reached first, since a body that is still awake would notice the missing
    // support anyway.
    ASSERT_TRUE(stepUntil([&] { return simulated() && !simulated()->isActive(); }, 500)) << "falls asleep";
    float resting = crate.transform().position().y;
    EXPECT_NEAR(resting, 0.5f, 0.02f);
    GameObject& moved = c.part ? top : table;
    if (c.offset == Vec3{})
      top.getComponent<BoxCollider>()->setEnabled(false);
    else
      moved.transform().setPosition(moved.transform().position() + c.offset);
    // In 30 steps a free fall covers about 1.8 m, well over the half metre asked for below.
    step(30);
    EXPECT_LT(crate.transform().position().y, resting - 0.5f) << "falls";
    destroy(table);
    destroy(crate);
    step();
  }
}

TEST_F(PhysicsTest, MovingADynamicBodyFromCodeTeleportsItAndKeepsItsVelocity) {
  world().setGravity({});
  GameObject& puck = box("Puck", {0, 0, 0});
  Rigidbody& rb = body(puck, false);
  rb.setVelocity({1, 0, 0});
  step(10);
  EXPECT_NEAR(puck.transform().position().x, 0.2f, 1e-4f);
  puck.transform().setPosition({0, 2, 2});
  step(10);
  EXPECT_NEAR(puck.transform().position().x, 0.2f, 1e-4f);
  EXPECT_NEAR(puck.transform().position().y, 2.0f, 1e-4f);
  EXPECT_NEAR(puck.transform().position().z, 2.0f, 1e-4f);
  EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-4f);
}

TEST_F(PhysicsTest, ASlowBodyFallsAsleepWithItsObjectWhereItStopped) {
  // Bullet lets a slow body (under 0.8 m/s for two seconds) sleep in mid-glide.
  world().setGravity({});
  GameObject& puck = box("Puck", {0, 0, 0});
  Rigidbody& rb = body(puck, false);
  rb.setVelocity({0.5f, 0, 0});
  auto simulated = [&] { return physics::detail::bulletOf(world()).bodyOf(rb); };
  ASSERT_TRUE(stepUntil([&] { return simulated() && !simulated()->isActive(); }, 500));
  // Two seconds at 0.5 m/s make about a metre, so the body was still gliding when it fell asleep.
  EXPECT_GT(puck.transform().position().x, 0.9f);
  // Compared exactly: the last pose before sleep has to reach the object too, or it would stay a
  // step behind Bullet.
  EXPECT_EQ(physics::detail::fromBt(simulated()->getWorldTransform().getOrigin()),
            puck.transform().position());
}

TEST_F(PhysicsTest, DragSlowsABodyAsItsRateSays) {
  world().setGravity({});
  GameObject& puck = box("Puck", {0, 0, 0});
  Rigidbody& rb = body(puck, false);
  rb.setDrag(3);
  rb.setVelocity({10, 0, 0});
  step(50);  // one second
  // The speed decays as exp(-drag * t), here to about 0.498. Taking off 3 * 0.02 of it in each
  // step would give about 0.453, which is outside the tolerance.
  EXPECT_NEAR(rb.velocity().x, 10 * std::exp(-3.0f), 0.01f);
}

TEST_F(PhysicsTest, ABodyUnderAMovingParentIsCarriedThenSimulated) {
  // The parent lifts 0.5 m and turns 45 degrees in 50 steps, each of its own kind of motion.
  struct Lift : Component {
    void onPhysicsStep() override {
      transform().setPosition(transform().position() + Vec3{0, 0.01f, 0});
      transform().setLocalRotation(transform().localRotation() * Quat::axisAngle(Vec3::up(), kTurn));
    }
  };
  enum class Parent { Plain, Kinematic, Dynamic };
  struct Case {
    const char* name;
    Parent parent;
    bool gravity;  // on the carried body
  };
  const Case cases[] = {
      {"a plain object moved from code", Parent::Plain, false},
      {"a kinematic body", Parent::Kinematic, false},
      {"a simulated body", Parent::Dynamic, false},
      {"a plain object, the load falling meanwhile", Parent::Plain, true},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& arm = box("Arm", {x, 0, 0});
    // The simulated arm makes the same motion through its velocity: 0.5 m/s up and 45 degrees a
    // second. Gravity and angular drag are switched off, as either would change it.
    if (c.parent == Parent::Dynamic) {
      Rigidbody& rb = body(arm, false);
      rb.setUseGravity(false);
      rb.setAngularDrag(0);
      rb.setVelocity({0, 0.5f, 0});
      rb.setAngularVelocity({0, 50 * kTurn, 0});
    } else {
      // The plain and the kinematic arm are moved by the same component; they differ only in
      // having a body.
      if (c.parent == Parent::Kinematic) body(arm, true);
      arm.addComponent<Lift>();
    }
    // Well clear of the arm's own box: nothing but the carrying moves it along.
    GameObject& stone = box("Stone", {x + 3, 0, 0}, Vec3::one(), false, &arm);
    body(stone, false).setUseGravity(c.gravity);
    step(50);

    EXPECT_NEAR(arm.transform().position().y, 0.5f, 0.01f);
    EXPECT_NEAR(Quat::angleDegrees(arm.transform().rotation(), Quat{}), 45, 0.5f);
    // Measured under the arm, so perfect carrying leaves the stone at (3, 0, 0). The arm turns
    // about the vertical, so the fall still shows in y alone. Each step adds to the speed before
    // it moves the stone, so the drop is the sum of 1 to 50, or 1275, times g * 0.02 * 0.02: about
    // 5.0 m, not the 4.9 of the smooth formula.
    Vec3 local = stone.transform().localPosition();
    EXPECT_NEAR(local.x, 3, 1e-3f);
    EXPECT_NEAR(local.z, 0, 1e-3f);
    // Then simulated: one second of falling after each step's carrying (0.5·g·t², stepwise).
    EXPECT_NEAR(local.y, c.gravity ? -9.81f * 0.02f * 0.02f * 50 * 51 / 2 : 0, 1e-3f);
    EXPECT_NEAR(Quat::angleDegrees(stone.transform().localRotation(), Quat{}), 0, 0.05f);
    engine::destroy(arm);
    step();
    x += 20;
  }
}

TEST_F(PhysicsTest, APairLastsWhileWithinTheThresholdThoughItsPartMovesWithinItsBody) {
  // A parked machine (a kinematic body) with a plate, a part of its body, that is moved from
  // code along itself as a slewing top moves it, 5 cm a step; the slab on it is carried as its
  // child. Bullet drops a pair's points whenever a part moves within its body and keeps points
  // only within its own, size-dependent distance, yet a pair lasts while the two stay within
  // 2 cm of each other, and ends beyond.
  struct Slide : Component {
    void onPhysicsStep() override { transform().setLocalPosition(transform().localPosition() + Vec3{0.05f, 0, 0}); }
  };
  world().setGravity({});
  GameObject& machine = box("Machine", {0, 0, 0}, {2, 1, 3});
  body(machine, true);
  // The arm has no collider or body. It only carries the plate, so that moving it shifts a part
  // within the machine's body while the machine itself stands still.
  GameObject& arm = make("Arm", &machine);
  GameObject& plate = box("Plate", {0, 2, 5}, {0.6f, 0.1f, 0.8f}, false, &arm);
  GameObject& slab = box("Slab", {0, 2.199f, 5}, {0.5f, 0.3f, 1.3f}, false, &plate);  // sunk 1 mm
  Rigidbody& rb = body(slab, false, 40);
  record(slab);
  step(2);
  ASSERT_THAT(journal, ElementsAre("Slab.begin(Plate)"));

  journal.clear();
  // Puts the slab this far above the plate: half heights of 0.05 and 0.15 make 0.2 the distance at
  // which they just touch. The velocities are cleared because the slab is simulated and would
  // otherwise drift out of the gap.
  auto holdApart = [&](float gap) {
    slab.transform().setLocalPosition({0, 0.2f + gap, 0});
    rb.setVelocity({});
    rb.setAngularVelocity({});
  };
  holdApart(0.015f);
  arm.addComponent<Slide>();
  // 30 steps of 5 cm make the 1.5 m checked below, so the pair has lasted through 30 moves of the
  // part.
  step(30);
  EXPECT_NEAR(slab.transform().position().x, 1.5f, 0.01f) << "carried along";
  EXPECT_NEAR(slab.transform().localPosition().y, 0.215f, 0.002f);
  EXPECT_THAT(journal, IsEmpty()) << "1.5 cm apart: no end and no new begin";

  holdApart(0.03f);
  step();
  EXPECT_THAT(journal, ElementsAre("Slab.end(Plate)")) << "3 cm apart";
}

// A trigger under a body that has long stood still still meets what comes to it, and what
// it is moved to.
TEST_F(PhysicsTest, ATriggerUnderAStillBodyMeetsWhatComesAndWhereItGoes) {
  struct Case {
    const char* what;
    std::function<void(GameObject& sensor, GameObject& other)> bring;
    bool otherFalls;  // a dynamic crate dropped from above
  };
  const Case cases[] = {
      {"a static box moved onto it", [](GameObject&, GameObject& o) { o.transform().translate({0, -3, 0}); }, false},
      {"a crate falling onto it", [](GameObject&, GameObject&) {}, true},
      {"the trigger moved into a box", [](GameObject& s, GameObject&) { s.transform().translate({0, 3, 0}); },
       false},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    journal.clear();
    Vec3 at{x += 50, 0, 0};
    GameObject& holder = make("Holder");
    holder.transform().setPosition(at);
    body(holder, true);
    GameObject& sensor = box("Sensor", at, Vec3::one(), true, &holder);
    record(sensor);
    GameObject& other = box("Other", at + Vec3{0, 3, 0});
    // Lets the holder stand still for a while with nothing near: the other box is 3 m up, 2 m
    // clear of the sensor.
    step(20);
    ASSERT_THAT(journal, IsEmpty());
    // The body is added only now, or the crate would already have been falling during the wait.
    if (c.otherFalls) body(other, false);
    c.bring(sensor, other);
    // The crate touches the sensor after 2 m and would leave it after 4. In 40 steps it falls
    // about 3.2 m, so exactly one enter and no exit is due.
    step(c.otherFalls ? 40 : 2);
    EXPECT_THAT(journal, ElementsAre("Sensor.enter(Other)"));
    destroy(holder);
    destroy(other);
    step();
  }
}

TEST_F(PhysicsTest, TriggerUnderABodyMovesWithItAndPushesNothing) {
  world().setGravity({});
  GameObject& bystander = box("Bystander", {0, 0, 0});
  body(bystander, false);
  record(bystander);
  GameObject& cart = make("Cart");
  cart.transform().setPosition({-4, 0, 0});
  Rigidbody& rb = body(cart, false);
  box("Sensor", {-4, 0, 0}, {2, 2, 2}, true, &cart);
  rb.setVelocity({4, 0, 0});
  // One second at 4 m/s takes the cart from x = -4 to 0. The sensor meets the bystander when the
  // cart is at -1.5 and still covers it at the end, so there is no exit.
  step(50);  // the cart passes right through the bystander
  EXPECT_NEAR(cart.transform().position().x, 0.0f, 1e-3f);
  // An exact comparison, as the slightest push would move a free body without gravity.
  EXPECT_EQ(bystander.transform().position(), Vec3{}) << "a trigger pushes nothing";
  EXPECT_THAT(journal, ElementsAre("Bystander.enter(Sensor)"));
}

TEST_F(PhysicsTest, MovedStaticColliderFollowsItsObject) {
  GameObject& zone = box("Zone", {10, 0, 0}, Vec3::one(), true);
  record(zone);
  GameObject& mover = box("Mover", {0, 0, 0});
  body(mover, true);
  step();
  EXPECT_THAT(journal, IsEmpty());
  // Nothing but the transform is told of the move, and the very next step has to see it.
  zone.transform().setPosition({0, 0, 0});
  step();
  EXPECT_THAT(journal, ElementsAre("Zone.enter(Mover)"));
}

TEST_F(PhysicsTest, AStaticColliderFollowsEveryKindOfMoveOfItsObject) {
  struct Row {
    const char* how;
    // Builds the volume 10 m off the probe at `at` and returns the move that brings it there.
    std::function<std::function<void()>(Vec3 at, GameObject& zone)> arrange;
  };
  const Vec3 away{10, 0, 0};
  const Row rows[] = {
      {"its own write", [&](Vec3 at, GameObject& zone) { return [&zone, at] { zone.transform().setPosition(at); }; }},
      {"its parent's write",
       [&](Vec3 at, GameObject& zone) {
         // The zone's local position is cleared under the new parent, so it starts at the parent's
         // place, 10 m off, and the parent's write alone brings it onto the probe.
         GameObject& holder = make("Holder");
         holder.transform().setPosition(at + away);
         zone.setParent(&holder, false);
         zone.transform().setLocalPosition({});
         return [&holder, at] { holder.transform().setPosition(at); };
       }},
      {"a grandparent's write, its pose read by game code before the step",
       [&](Vec3 at, GameObject& zone) {
         GameObject& top = make("Top");
         GameObject& middle = make("Middle", &top);
         top.transform().setPosition(at + away);
         zone.setParent(&middle, false);
         zone.transform().setLocalPosition({});
         return [&top, &zone, at] {
           // The pose is read between the write and the step: reading it must not make the step
           // miss the move.
           top.transform().setPosition(at);
           (void)zone.transform().position();
         };
       }},
      {"a new parent",
       [&](Vec3, GameObject& zone) {
         // Its local pose stays: the new parent sits where that puts it on the probe.
         GameObject& there = make("There");
         // The zone's local position is at + away, and the parent is at -away, so together they
         // give `at`. In this row that is 410 - 10 = 400 along x.
         there.transform().setPosition(-away);
         return [&zone, &there] { zone.setParent(&there, false); };
       }},
      {"its own write, after its other collider was switched off",
       [&](Vec3 at, GameObject& zone) {
         // The object now has two trigger boxes. One is switched off just before the move, so the
         // one that is left has to follow and report, once.
         zone.addComponent<BoxCollider>().setTrigger(true);
         return [&zone, at] {
           zone.getComponent<BoxCollider>()->setEnabled(false);
           zone.transform().setPosition(at);
         };
       }},
  };
  float x = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    Vec3 at{x += 100, 0, 0};
    GameObject& probe = box("Probe", at);
    body(probe, true);
    GameObject& zone = box("Zone", at + away, Vec3::one(), true);
    record(zone);
    // Arranged before the first steps, so the zone is already in the world at its starting place
    // and the move is a real change of pose.
    std::function<void()> move = row.arrange(at, zone);
    step(3);
    journal.clear();
    move();
    step();
    EXPECT_THAT(journal, ElementsAre("Zone.enter(Probe)"));
    engine.destroy(probe);
    engine.destroy(zone);
    step();
    journal.clear();
  }
}

// The zone is static and the crate asleep, so neither moves by itself. The move, or the new zone,
// has to be enough to get the pair looked at, both on the way in and on the way out.
TEST_F(PhysicsTest, AStaticTriggerMovedOrAddedAroundASleepingBodyIsNoticed) {
  box("Ground", {0, 0, 0}, {10, 1, 10});
  GameObject& crate = box("Crate", {0, 1, 0});
  body(crate, false);
  GameObject& zone = box("Zone", {5, 1, 0}, Vec3::one(), true);
  record(zone);
  step(250);  // five seconds: the crate has long gone to sleep
  ASSERT_THAT(journal, IsEmpty());
  zone.transform().setPosition({0, 1, 0});
  step();
  EXPECT_THAT(journal, ElementsAre("Zone.enter(Crate)"));
  // Sleep is given time to set in again before each change, so no check gains from a crate that is
  // still awake after the one before.
  step(250);
  journal.clear();
  zone.transform().setPosition({5, 1, 0});
  step();
  EXPECT_THAT(journal, ElementsAre("Zone.exit(Crate)"));

  step(250);
  journal.clear();
  GameObject& lateZone = box("LateZone", {0, 1, 0}, Vec3::one(), true);
  record(lateZone);
  step();
  EXPECT_THAT(journal, ElementsAre("LateZone.enter(Crate)")) << "a volume that appears around it";
}

TEST_F(PhysicsTest, AddingARigidbodyTakesOverTheCollidersBelowIt) {
  GameObject& root = make("Root");
  GameObject& part = box("Part", {0, 3, 0}, Vec3::one(), false, &root);
  box("Ground", {0, 0, 0}, {10, 1, 10});
  step();
  // Without a body above it the part is static, so the step has left it at y = 3.
  EXPECT_EQ(part.getComponent<Collider>()->attachedRigidbody(), nullptr);
  Rigidbody& rb = body(root, false);
  step(100);
  // The part was in the world before the body came, and has to be handed over to it without being
  // made again.
  EXPECT_EQ(part.getComponent<Collider>()->attachedRigidbody(), &rb);
  EXPECT_NEAR(part.transform().position().y, 1.0f, 0.01f) << "the part falls with its body and lands";
}

TEST_F(PhysicsTest, SceneFieldsTakeEffectOnLiveComponents) {
  // Scene files and the developer overlay write fields through the descriptions.
  registerTypes();
  // Writes a field by name, as data would, and expects the empty string that means no error. A
  // failed ASSERT_NE leaves only this lambda, but it does so before the null pointer is used.
  auto set = [](Component& c, const char* type, const char* field, Value v) {
    const FieldInfo* f = TypeRegistry::find(type)->field(field);
    ASSERT_NE(f, nullptr) << type << "." << field;
    EXPECT_EQ(f->set(c, v), "");
  };
  box("Ground", {0, -5, 0}, {10, 1, 10});
  GameObject& crate = box("Crate", {0, 3, 0});
  Rigidbody& rb = body(crate, false);
  step(10);
  set(rb, "Rigidbody", "isKinematic", Value::makeBool(true));
  Vec3 held = crate.transform().position();
  step(10);
  EXPECT_EQ(crate.transform().position(), held);

  GameObject& zone = box("Zone", {0, 20, 0}, Vec3::one());
  record(zone);
  set(*zone.getComponent<BoxCollider>(), "BoxCollider", "isTrigger", Value::makeBool(true));
  // The zone is 40 m tall around y = 20, so it reaches down to 0. The crate was stopped at about
  // 2.8, inside it; at its first size the zone ended at 19.5.
  Value size = Value::makeArray();
  for (double d : {1.0, 40.0, 1.0}) size.items.push_back(Value::makeNumber(d));
  set(*zone.getComponent<BoxCollider>(), "BoxCollider", "size", size);
  step();
  EXPECT_THAT(journal, ElementsAre("Zone.enter(Crate)")) << "the stretched zone reaches down to the crate";
}

// --- determinism ---------------------------------------------------------------------------

std::vector<float> runPile() {
  testing_support::CapturedLog log;
  // Each call has an engine of its own, so whatever the two runs share lies outside it.
  Engine engine({.frameStep = 0.02});
  GameObject& ground = engine.createObject("Ground");
  ground.addComponent<BoxCollider>().setSize({20, 1, 20});
  std::vector<GameObject*> crates;
  for (int i = 0; i < 12; ++i) {
    GameObject& c = engine.createObject("Crate");
    // The offsets and the growing turn make the stack topple into many uneven contacts. Crate 7,
    // for example, starts at (0.3, 8.7, 0.2), turned by 119 degrees.
    c.transform().setPosition({0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i),
                               0.2f * static_cast<float>(i % 2)});
    c.transform().setLocalEulerAngles({0, 17.0f * static_cast<float>(i), 5});
    c.addComponent<BoxCollider>();
    c.addComponent<Rigidbody>();
    crates.push_back(&c);
  }
  for (int f = 0; f < 200; ++f) engine.frame();
  std::vector<float> poses;
  for (GameObject* c : crates) {
    Vec3 p = c->transform().position();
    Quat q = c->transform().rotation();
    // Seven floats a crate, 84 in all, always in the order of creation, so the same index means
    // the same value in both runs.
    poses.insert(poses.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
  }
  return poses;
}

TEST(PhysicsDeterminism, TheSameRunTwiceGivesBitIdenticalPoses) {
  std::vector<float> first = runPile();
  std::vector<float> second = runPile();
  // memcmp reads the first run's length from both vectors, so the sizes have to match before it.
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

}  // namespace
