/*
 * Exercises the vehicle simulation end to end: machines are built from code, driven for a number
 * of frames, and judged by where chassis, wheels and camera end up. Input reaches a machine in
 * three ways, set directly, from held keys, or from on-screen pedals and a steering wheel fed by
 * simulated pointers. The key, on-screen and camera tests never name a machine; they work on
 * whichever one is current, so the order in which machines are created or activated matters.
 * Controller settings are static and outlive a test, so tests that change them put the defaults
 * back.
 */
#include "engine/vehicle/vehicle.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/vehicle/chase_camera.h"
#include "engine/vehicle/driving_controls.h"
#include "engine/vehicle/driving_keys.h"
#include "engine/vehicle/settings.h"
#include "engine/vehicle/steering_wheel.h"
#include "engine/vehicle/wheel.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using namespace engine::physics;
using namespace engine::vehicle;
using testing_support::EngineTest;

namespace {

// Keeps the collider of every entering object, as a drive-to target would see it.
class Target : public Component {
 public:
  // Holds references rather than raw pointers because an entry may outlive the object that
  // entered; readers test each entry before using it.
  void onTriggerEnter(Collider& other) override { seen.emplace_back(&other); }
  std::vector<Ref<Collider>> seen;
  // Needs both tag and name: the wheels carry the "Player" tag too, so the tag alone would be
  // satisfied by a wheel arriving before the chassis.
  bool sawPlayerBody() const {
    for (auto& c : seen)
      if (c && c->gameObject().compareTag("Player") && c->gameObject().name() == "Truck") return true;
    return false;
  }
};

// A wheel's axle in the chassis frame: spin leaves it alone, steering turns it.
Vec3 axle(const Wheel& w) { return w.transform().localRotation().rotate(Vec3::right()); }

// Runs at 0.02 s per frame, so the step counts in these tests read as time: 25 frames are half a
// second, 50 a second, and 50 * 15 is a limit of 15 seconds.
class VehicleTest : public EngineTest {
 protected:
  VehicleTest() : EngineTest({.frameStep = 0.02}) {
    GameObject& ground = make("Ground");
    // The box is 1 m thick and centred half a metre down, which puts its top face at y = 0.
    // Expected wheel heights can then be written as the wheel radius alone.
    ground.transform().setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>().setSize({400, 1, 400});
  }

  // A 1.2 t machine facing +Z: chassis box above four wheels, rear wheels driven, front
  // wheels steered, every wheel with a trigger collider and the tag "Player".
  Vehicle& truck(Vec3 at = {0, 0.7f, 0}, std::string name = "Truck") {
    // The root's origin lies at axle height, since the wheels sit at local y = 0. The body box
    // spans 0.2 to 0.8 m above it (centre 0.5, height 0.6), so it clears the ground and the low
    // plates some tests put under the wheels. Control is not handed over here: a test that wants
    // to drive sets canControl itself.
    GameObject& root = make(std::move(name));
    root.setTag("Player");
    root.transform().setPosition(at);
    auto& body = root.addComponent<BoxCollider>();
    body.setSize({1.8f, 0.6f, 3.6f});
    body.setCenter({0, 0.5f, 0});
    root.addComponent<Rigidbody>().setMass(1200);
    auto& v = root.addComponent<Vehicle>();
    struct Spot {
      const char* name;
      Vec3 at;
      bool front;
    };
    // The front left wheel comes first; tests that take the first entry of wheels() as a front
    // wheel rely on that.
    for (Spot s : {Spot{"Wheel FL", {-0.9f, 0, 1.3f}, true}, Spot{"Wheel FR", {0.9f, 0, 1.3f}, true},
                   Spot{"Wheel RL", {-0.9f, 0, -1.3f}, false}, Spot{"Wheel RR", {0.9f, 0, -1.3f}, false}}) {
      GameObject& w = make(s.name, &root);
      w.setTag("Player");
      w.transform().setLocalPosition(s.at);
      auto& wheel = w.addComponent<Wheel>();
      wheel.steered = s.front;
      wheel.driven = !s.front;
      auto& c = w.addComponent<SphereCollider>();
      c.setRadius(wheel.radius);
      // As triggers, the spheres report overlaps without bearing any load, so the machine is still
      // held up by its suspension and not by these colliders.
      c.setTrigger(true);
    }
    return v;
  }
};

// The goal's near face is at z = 24 and the chassis box reaches 1.8 m ahead of the root, so first
// contact comes with the root near z = 22.2. That is why a lower bound of 20 on the final position
// is enough.
TEST_F(VehicleTest, ThrottleDrivesTheMachineIntoATriggerThatSeesItsPlayerBody) {
  Vehicle& v = truck();
  GameObject& goal = make("Goal");
  goal.transform().setPosition({0, 1, 25});
  auto& c = goal.addComponent<BoxCollider>();
  c.setSize({6, 3, 2});
  c.setTrigger(true);
  auto& target = goal.addComponent<Target>();

  step(25);  // settle on the suspension
  v.canControl = true;
  v.setInputs(1, 0, 0);
  ASSERT_TRUE(stepUntil([&] { return target.sawPlayerBody(); }, 50 * 15));
  EXPECT_GT(v.transform().position().z, 20.0f);
  EXPECT_NEAR(v.transform().position().x, 0.0f, 0.5f) << "drives straight";
  // The wheels follow the chassis in: the volume sees them by name and tag too.
  step(10);
  EXPECT_TRUE(std::any_of(target.seen.begin(), target.seen.end(),
                          [](auto& s) { return s && s->gameObject().name() == "Wheel FL"; }));
}

// Relies on canControl being false on a new machine. Full throttle and full steer are set for two
// seconds, and both the pose and the front axles must stay as they were at rest.
TEST_F(VehicleTest, WithoutControlTheInputsDoNothing) {
  Vehicle& v = truck();
  step(25);
  Vec3 rest = v.transform().position();
  v.setInputs(1, 0, 1);
  step(100);
  EXPECT_NEAR(v.transform().position().z, rest.z, 0.01f);
  EXPECT_NEAR(v.forwardSpeed(), 0.0f, 0.01f);
  for (Wheel* w : v.wheels()) EXPECT_NEAR(axle(*w).x, 1.0f, 1e-4f) << "no steering";
}

TEST_F(VehicleTest, RestsOnItsWheelsWhichFollowTheSimulation) {
  Vehicle& v = truck();
  step(50);
  ASSERT_EQ(v.wheels().size(), 4u);
  for (Wheel* w : v.wheels()) {
    // Wheel centres one radius above the ground, whatever the suspension did.
    EXPECT_NEAR(w->transform().position().y, w->radius, 0.02f) << w->gameObject().name();
  }
  v.canControl = true;
  v.setInputs(1, 0, 0);
  step(50);
  Wheel* front = v.wheels().front();
  // 1.3 is the z at which truck() mounts the front wheels, so a wheel left behind in the world, or
  // moved twice, would miss it.
  EXPECT_NEAR(front->transform().position().z - v.transform().position().z, 1.3f, 0.05f)
      << "moves with the machine";
  // No steering is applied here, so any rotation other than identity must come from rolling.
  EXPECT_NE(front->transform().localRotation(), Quat{}) << "and spins";
}

// Wheels kept under a group object below the chassis are posed in the world as wheels
// right under it are: two machines driven alike, side by side, show their wheels alike.
TEST_F(VehicleTest, WheelsUnderAGroupFollowTheSimulationAsWheelsRightUnderTheChassis) {
  Vehicle& direct = truck({-5, 0.7f, 0}, "Direct");
  Vehicle& grouped = truck({5, 0.7f, 0}, "Grouped");
  GameObject& group = make("Wheels", &grouped.gameObject());
  // The offset makes a wheel's local position differ from its position in the chassis frame. Code
  // that mixed up the two would place these wheels 0.1 m too high or low and 0.2 m off along the
  // machine, far beyond the 1 mm allowed below.
  group.transform().setLocalPosition({0, 0.1f, 0.2f});
  for (const char* name : {"Wheel FL", "Wheel FR", "Wheel RL", "Wheel RR"})
    engine.findByPath(std::string("Grouped/") + name)->setParent(&group);
  for (Vehicle* v : {&direct, &grouped}) {
    v->canControl = true;
    v->setInputs(1, 0, 0.6f);
  }
  step(60);
  ASSERT_EQ(direct.wheels().size(), 4u);
  ASSERT_EQ(grouped.wheels().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const Transform& a = direct.wheels()[i]->transform();
    const Transform& b = grouped.wheels()[i]->transform();
    // The machines stand 10 m apart and have turned, so each wheel is first expressed in its own
    // chassis frame: subtract the chassis position, then undo its rotation. Only then can the two
    // be compared.
    Vec3 offsetA = direct.transform().rotation().inverse().rotate(a.position() - direct.transform().position());
    Vec3 offsetB = grouped.transform().rotation().inverse().rotate(b.position() - grouped.transform().position());
    EXPECT_LT((offsetA - offsetB).length(), 1e-3f) << a.gameObject().name();
    Quat turnA = direct.transform().rotation().inverse() * a.rotation();
    Quat turnB = grouped.transform().rotation().inverse() * b.rotation();
    // Two axes fix a rotation completely: the right axis shows steering and the up axis shows
    // spin. Comparing rotated vectors also avoids comparing quaternions directly, where q and -q
    // stand for the same turn.
    EXPECT_LT((turnA.rotate(Vec3::right()) - turnB.rotate(Vec3::right())).length(), 1e-3f) << a.gameObject().name();
    EXPECT_LT((turnA.rotate(Vec3::up()) - turnB.rotate(Vec3::up())).length(), 1e-3f) << a.gameObject().name();
  }
  // Guards the comparison itself: had both machines gone straight, the wheels would match without
  // steering ever being tested.
  EXPECT_GT(std::fabs(direct.transform().rotation().rotate(Vec3::forward()).x), 0.05f) << "the machines turned";
}

// Wheel rays meet the ground where it is, however large the ground box and wherever on it
// the machine stands (an iterative cast strays by centimetres on a level-sized ground).
TEST_F(VehicleTest, WheelsRestOnTheGroundOfAnySizeAnywhereOnIt) {
  // The fixture's ground has its top at y = 0 as well and would hold the wheels up in the cases
  // near the origin, hiding an error on the ground under test.
  destroy(*engine.findByPath("Ground"));
  struct Case {
    float size;
    Vec3 at;
  };
  for (Case c : {Case{20, {0, 0.7f, 0}}, Case{1000, {0, 0.7f, 0}}, Case{1000, {150, 0.7f, -120}},
                 Case{4000, {-900, 0.7f, 400}}}) {
    GameObject& ground = make("Wide ground");
    ground.transform().setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>().setSize({c.size, 1, c.size});
    Vehicle& v = truck(c.at);
    step(50);
    ASSERT_EQ(v.wheels().size(), 4u);
    for (Wheel* w : v.wheels())
      EXPECT_NEAR(w->transform().position().y, w->radius, 0.005f)
          << w->gameObject().name() << " on a ground of " << c.size << " m at x " << c.at.x;
    destroy(v.gameObject());
    destroy(ground);
    // Runs a frame after the removals before the next case builds its own ground and machine at
    // the same height.
    step();
  }
}

// Each wheel meets the nearest solid collider under it, whatever stands under the others:
// a fixed plate under the rear axle, a loose block under one front wheel, and under the
// other a trigger, which wheels pass through onto the ground.
TEST_F(VehicleTest, EachWheelRestsOnWhatIsUnderItself) {
  struct Part {
    const char* name;
    Vec3 centre, size;
    float mass;  // 0: fixed
    bool trigger;
  };
  // The tops are centre plus half height: the plate reaches 0.075 + 0.075 = 0.15 m and the block
  // 0.05 + 0.05 = 0.1 m. The volume hangs between 0.2 and 0.4 m, above the ground, so a ray that
  // stopped at triggers would hold its wheel too high.
  for (Part p : {Part{"Plate", {0, 0.075f, -1.3f}, {3, 0.15f, 1}, 0, false},
                 Part{"Block", {-0.9f, 0.05f, 1.3f}, {0.6f, 0.1f, 0.6f}, 500, false},
                 Part{"Volume", {0.9f, 0.3f, 1.3f}, {0.6f, 0.2f, 0.6f}, 0, true}}) {
    GameObject& o = make(p.name);
    o.transform().setPosition(p.centre);
    auto& box = o.addComponent<BoxCollider>();
    box.setSize(p.size);
    box.setTrigger(p.trigger);
    if (p.mass > 0) o.addComponent<Rigidbody>().setMass(p.mass);
  }
  Vehicle& v = truck({0, 0.8f, 0});
  step(50);
  // Heights of the surface each wheel should find. "Wheel FR" stands at 0 because its only nearby
  // part is the trigger; both rear wheels share the plate.
  const std::map<std::string, float> surface{{"Wheel FL", 0.1f}, {"Wheel FR", 0}, {"Wheel RL", 0.15f}, {"Wheel RR", 0.15f}};
  ASSERT_EQ(v.wheels().size(), 4u);
  for (Wheel* w : v.wheels()) {
    const std::string& name = w->gameObject().name();
    EXPECT_NEAR(w->transform().position().y, surface.at(name) + w->radius, 0.005f) << name;
  }
}

// A machine that has come to rest still feels the ground change under its wheels.
TEST_F(VehicleTest, AMachineAtRestFeelsTheGroundChangeUnderIt) {
  struct Case {
    const char* what;
    float plateTop;  // before, metres; none below 0
    float raisedTo;
  };
  const Case cases[] = {{"a plate comes under them", -1, 0.1f}, {"the plate under them rises", 0.05f, 0.15f}};
  float z = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own stretch of ground 50 m further on.
    z += 50;
    const float depth = 0.2f;
    GameObject& plate = make("Plate");
    // The position is that of the centre, half a depth below the wanted top. With plateTop at -1
    // the top goes to -5, buried far under the ground; with 0.05 the centre is at 0.05 - 0.1 =
    // -0.05.
    plate.transform().setPosition({0, (c.plateTop < 0 ? -5 : c.plateTop) - depth / 2, z});
    plate.addComponent<BoxCollider>().setSize({3, depth, 4});
    Vehicle& v = truck({0, 0.8f, z});
    // Long enough to come to rest to the last bit.
    step(600);
    ASSERT_EQ(v.wheels().size(), 4u);
    for (Wheel* w : v.wheels())
      EXPECT_NEAR(w->transform().position().y, std::max(c.plateTop, 0.0f) + w->radius, 0.005f);
    // The plate has no rigidbody and is simply placed at its new height, still below the chassis
    // box. Nothing pushes the machine, so only its wheels can notice the change.
    plate.transform().setPosition({0, c.raisedTo - depth / 2, z});
    step(100);
    for (Wheel* w : v.wheels()) EXPECT_NEAR(w->transform().position().y, c.raisedTo + w->radius, 0.005f);
    destroy(v.gameObject());
    destroy(plate);
    step();
  }
}

// A turned box is met on its face, and a ground that is no box at all still holds the
// wheels up: each wheel centre stays one radius off the surface under it.
TEST_F(VehicleTest, WheelsRestOnASlopeAndOnGroundThatIsNoBox) {
  destroy(*engine.findByPath("Ground"));
  const Quat slope = Quat::euler({8, 0, 0});
  // The slope's normal. Positions along it give heights above the face, because the top face
  // passes through the origin.
  const Vec3 up = slope.rotate(Vec3::up());
  // With a radius of 200 the hilltop is at the origin. The surface falls only about 6 mm at the
  // wheels, (0.9² + 1.3²) / 400, so the machine stands almost level on it.
  const Vec3 hillCentre{0, -200, 0};
  for (bool hill : {false, true}) {
    GameObject& ground = make(hill ? "Hill" : "Slope");
    Vehicle* v = nullptr;
    if (hill) {
      ground.transform().setPosition(hillCentre);
      ground.addComponent<SphereCollider>().setRadius(200);
      v = &truck();
    } else {
      // Its top face runs through the origin.
      ground.transform().setPosition(-0.5f * up);
      ground.transform().setRotation(slope);
      ground.addComponent<BoxCollider>().setSize({60, 1, 60});
      v = &truck(0.7f * up);
      v->transform().setRotation(slope);
    }
    step(50);
    ASSERT_EQ(v->wheels().size(), 4u);
    for (Wheel* w : v->wheels()) {
      Vec3 p = w->transform().position();
      // Height above the surface, measured along its normal: distance from the centre less the
      // radius on the hill, projection on the normal on the slope. The world y would be wrong for
      // both.
      float height = hill ? (p - hillCentre).length() - 200 : Vec3::dot(p, up);
      // Boxes are met exactly; other shapes by Bullet's iterative cast.
      EXPECT_NEAR(height, w->radius, hill ? 0.02f : 0.005f) << w->gameObject().name() << " on " << ground.name();
    }
    if (!hill) {
      // Left free to roll, it rolls down the slope: the ground pushes along its face's normal.
      v->engineBraking = 0;
      Vec3 before = v->transform().position();
      step(50);
      // Straight down with its part along the normal removed, which leaves the direction down the
      // face. It is not normalised: its length is sin 8°, about 0.14, so the bound of 0.05 asks
      // for roughly 0.36 m of travel.
      Vec3 downhill = Vec3{0, -1, 0} + up.y * up;
      EXPECT_GT(Vec3::dot(v->transform().position() - before, downhill), 0.05f) << "rolls down the slope";
    }
    destroy(v->gameObject());
    destroy(ground);
    step();
  }
}

// Steering is positive to the right and negative throttle means reverse. The second machine is
// built 20 m to the side so that reversing starts from rest, apart from the first, which keeps
// driving.
TEST_F(VehicleTest, SteeringRightTurnsRightAndReverseGoesBack) {
  Vehicle& v = truck();
  step(25);
  v.canControl = true;
  v.setInputs(1, 0, 1);
  step(100);
  EXPECT_GT(v.transform().position().x, 1.0f);
  EXPECT_GT(v.transform().position().z, 1.0f);
  // The wheels show it: the front ones turned right, every one rolling forward (its top
  // moving ahead in the chassis frame).
  std::vector<Quat> before;
  // Local rotations taken one frame apart isolate a single frame of motion. Multiplying the new
  // one by the inverse of the old gives the turn in the chassis frame; applied to the up axis, a
  // forward roll yields a positive z.
  for (Wheel* w : v.wheels()) before.push_back(w->transform().localRotation());
  step();
  for (std::size_t i = 0; i < v.wheels().size(); ++i) {
    const Wheel& w = *v.wheels()[i];
    Quat now = w.transform().localRotation();
    // Turned right, an axle's right end swings back.
    if (w.steered) EXPECT_LT(axle(w).z, -0.3f) << w.gameObject().name() << " turned right";
    else EXPECT_NEAR(axle(w).x, 1.0f, 1e-4f) << w.gameObject().name() << " not steered";
    EXPECT_GT((now * before[i].inverse()).rotate(Vec3::up()).z, 0.01f) << w.gameObject().name() << " rolls forward";
  }

  Vehicle& other = truck({20, 0.7f, 0}, "Other");
  step(25);
  other.canControl = true;
  other.setInputs(-1, 0, 0);
  step(100);
  EXPECT_LT(other.transform().position().z, -1.0f);
}

TEST_F(VehicleTest, AReleasedMachineRollsToAStopAndTheBrakeStopsItSooner) {
  Vehicle& coasting = truck({0, 0.7f, 0}, "Coasting");
  Vehicle& braking = truck({10, 0.7f, 0}, "Braking");
  step(25);
  for (Vehicle* v : {&coasting, &braking}) {
    v->canControl = true;
    v->setInputs(1, 0, 0);
  }
  step(150);
  // Makes sure there is real speed to lose; otherwise both stop counts would be tiny and the
  // comparison empty.
  ASSERT_GT(coasting.forwardSpeed(), 4.0f);
  coasting.setInputs(0, 0, 0);
  braking.setInputs(0, 1, 0);
  int coastFrames = 0, brakeFrames = 0;
  // Frames count from 1, so 0 can mean "not stopped yet". Each counter is written once, on the
  // first frame below 0.05 m/s, and the loop ends when both are set or after 20 seconds.
  for (int f = 1; f <= 50 * 20 && (!coastFrames || !brakeFrames); ++f) {
    step();
    if (!coastFrames && std::fabs(coasting.forwardSpeed()) < 0.05f) coastFrames = f;
    if (!brakeFrames && std::fabs(braking.forwardSpeed()) < 0.05f) brakeFrames = f;
  }
  EXPECT_GT(coastFrames, 0) << "engine braking stops it";
  EXPECT_GT(brakeFrames, 0);
  EXPECT_LT(brakeFrames, coastFrames);
  Vec3 stopped = coasting.transform().position();
  step(50);
  EXPECT_NEAR(coasting.transform().position().z, stopped.z, 0.02f) << "and it stays stopped";
}

TEST_F(VehicleTest, ADriveToTargetParksTheMachineWhereItIs) {
  // What a drive-to task does: take control away and make the body kinematic.
  struct Park : Component {
    void onTriggerEnter(Collider& other) override {
      if (!other.gameObject().compareTag("Player")) return;
      // The wheels are tagged "Player" as well and follow the chassis in, so the volume is
      // switched off at the first contact to keep later arrivals from triggering the parking
      // again.
      gameObject().getComponent<Collider>()->setEnabled(false);
      Ref<Vehicle> v = current();
      v->canControl = false;
      v->rigidbody().setKinematic(true);
    }
  };
  Vehicle& v = truck();
  GameObject& goal = make("Goal");
  goal.transform().setPosition({0, 1, 12});
  auto& c = goal.addComponent<BoxCollider>();
  c.setSize({6, 3, 1});
  c.setTrigger(true);
  goal.addComponent<Park>();
  step(25);
  v.canControl = true;
  v.setInputs(1, 0, 0);
  // Control is taken away inside the trigger callback, so the only outward sign to wait for is the
  // body turning kinematic.
  ASSERT_TRUE(stepUntil([&] { return v.rigidbody().isKinematic(); }, 50 * 10));
  Vec3 parked = v.transform().position();
  v.canControl = true;  // even given back, a kinematic machine does not drive off
  step(50);
  EXPECT_EQ(v.transform().position(), parked);
}

TEST_F(VehicleTest, AReactivatedMachineKeepsItsWheelGeometry) {
  Vehicle& v = truck();
  step(100);
  // The settled height is the reference for the end of the test. If reactivation took the wheels'
  // compressed pose for their mounting points, the machine would come to rest at another height.
  float rideHeight = v.transform().position().y;
  v.canControl = true;
  v.setInputs(1, 0, 1);
  step(50);
  // Deactivated mid-turn, wheels compressed and steered, then back.
  v.gameObject().setActive(false);
  v.gameObject().setActive(true);
  v.canControl = false;
  // Five seconds without control let the machine stop, the suspension settle and the steering
  // return to centre.
  step(250);
  EXPECT_NEAR(v.transform().position().y, rideHeight, 0.01f);
  for (Wheel* w : v.wheels()) EXPECT_NEAR(axle(*w).x, 1.0f, 1e-4f) << "steering centred";
}

TEST_F(VehicleTest, CurrentIsTheMostRecentlyActivatedVehicle) {
  EXPECT_FALSE(current());
  Vehicle& a = truck({0, 0.7f, 0}, "A");
  GameObject& bObject = make("B");
  // The vehicle is added to an inactive object, so it must not become current until the object is
  // activated.
  bObject.setActive(false);
  auto& b = bObject.addComponent<Vehicle>();
  EXPECT_EQ(current(), &a) << "inactive vehicles do not count";
  bObject.setActive(true);
  EXPECT_EQ(current(), &b);
  a.gameObject().setActive(false);
  a.gameObject().setActive(true);
  EXPECT_EQ(current(), &a);
  engine::destroy(a.gameObject());
  // B is still active here, yet nothing is current: losing the current vehicle does not fall back
  // to an earlier one.
  EXPECT_FALSE(current());
  EXPECT_THROW(b.rigidbody(), MissingReference) << "B has no body";
}

TEST_F(VehicleTest, ChaseCameraFollowsFromBehindAndAboveDamped) {
  Vehicle& v = truck();
  GameObject& rig = make("Rig");
  auto& cam = rig.addComponent<ChaseCamera>();
  step();
  // The machine still faces +Z, so behind it is simply -distance along z. The rig is given no
  // target and has to find the current vehicle itself.
  Vec3 behind = v.transform().position() + Vec3{0, cam.height, -cam.distance};
  EXPECT_NEAR(Vec3::distance(rig.transform().position(), behind), 0.0f, 0.05f)
      << "snaps to its spot at first";
  EXPECT_NEAR(rig.transform().forward().z, 1.0f, 0.2f) << "looks ahead at the machine";
  EXPECT_LT(rig.transform().forward().y, 0.0f) << "and down";

  v.canControl = true;
  v.setInputs(1, 0, 0);
  step(100);
  // How far the camera is behind its ideal spot along the direction of travel; positive means it
  // trails. The upper bound catches a camera that is left behind altogether.
  float lag = v.transform().position().z - cam.distance - rig.transform().position().z;
  EXPECT_GT(lag, 0.1f) << "damped: it trails its spot while the machine speeds up";
  EXPECT_LT(lag, 3.0f);
}

TEST_F(VehicleTest, ASettledChaseCameraStillFollowsWhenTheMachineOrTheRigIsMoved) {
  Vehicle& v = truck();
  v.rigidbody().setKinematic(true);  // parked: it stays exactly where it is
  GameObject& rig = make("Rig");
  auto& cam = rig.addComponent<ChaseCamera>();
  cam.damping = 1000;  // at its spot each frame
  step(5);
  const Vec3 settled = rig.transform().position();
  const Quat facing = rig.transform().rotation();
  step(3);
  const Vec3 later = rig.transform().position();
  // Compares the bits and not the values within a tolerance, so even the smallest creep of a
  // resting camera fails.
  EXPECT_EQ(std::memcmp(&settled, &later, sizeof(Vec3)), 0) << "it rests behind a still machine";

  v.transform().setPosition({5, 0.7f, 0});
  step();
  EXPECT_NEAR(rig.transform().position().x, settled.x + 5, 1e-4f) << "the machine moved: so does the camera";

  rig.transform().setPosition({50, 50, 50});
  rig.transform().setRotation(Quat::euler({0, 90, 0}));
  step();
  EXPECT_NEAR(Vec3::distance(rig.transform().position(), settled + Vec3{5, 0, 0}), 0.0f, 1e-3f)
      << "moved away by code: it comes back";
  EXPECT_NEAR(Vec3::distance(rig.transform().forward(), facing.rotate(Vec3::forward())), 0.0f, 1e-4f)
      << "and looks at the machine again";

  // Facing +X, the machine now has its back towards -X. The camera's spot moves from z = -distance
  // to about z = 0, and x becomes 5 - distance.
  v.transform().setRotation(Quat::euler({0, 90, 0}));
  step();
  EXPECT_GT(rig.transform().position().z, -1.0f) << "the machine turned: the camera swings behind it";
  EXPECT_LT(rig.transform().position().x, 0.0f);
}

TEST_F(VehicleTest, ChaseCameraLooksStraightAtTheMachineWithoutRollWhateverItsHeading) {
  struct Case {
    float heading, height;
  };
  // Round the circle, both sides of 180° where the heading wraps, and from nearly
  // level to steeply down.
  const Case cases[] = {{0, 3},       {37, 3},   {90, 0.5f}, {179.9f, 3}, {180, 3},
                        {-179.9f, 3}, {-90, 12}, {-20, 40},  {130, 1.2f}};
  GameObject& rig = make("Rig");
  auto& cam = rig.addComponent<ChaseCamera>();
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << c.heading << " height " << c.height);
    cam.height = c.height;
    // Each case builds a new machine 20 m further along, which becomes the current one. Earlier
    // machines stay where they are, and the camera has to leave them for the new one.
    Vehicle& v = truck({x += 20, 0.7f, 0});
    v.transform().setRotation(Quat::euler({0, c.heading, 0}));
    step();  // a new machine: the camera snaps to it
    const Transform& eye = rig.transform();
    Vec3 look = (v.transform().position() + Vec3::up() * cam.lookHeight - eye.position()).normalized();
    Vec3 forward = eye.rotation().rotate(Vec3::forward());
    EXPECT_NEAR(forward.x, look.x, 1e-5f);
    EXPECT_NEAR(forward.y, look.y, 1e-5f);
    EXPECT_NEAR(forward.z, look.z, 1e-5f);
    // A level right axis rules out roll but would also hold for a camera hanging upside down,
    // which is why the up axis is checked as well.
    EXPECT_NEAR(eye.rotation().rotate(Vec3::right()).y, 0.0f, 1e-6f) << "no roll";
    EXPECT_GT(eye.rotation().rotate(Vec3::up()).y, 0.0f) << "upright";
  }
}

TEST_F(VehicleTest, SwipesOnTheFreeScreenOrbitTheChaseCameraOnlyWhenAllowed) {
  Vehicle& v = truck();
  GameObject& rig = make("Rig");
  auto& cam = rig.addComponent<ChaseCamera>();
  cam.damping = 1000;  // at its spot each frame
  step(2);
  auto& input = engine::ui::Input::get();
  // Pressing and moving fall in separate frames, so the press is seen before the drag. The start
  // point has no interface under it, which leaves the swipe free for the camera.
  auto swipe = [&](float pixels) {
    input.pointerDown({100, 500});
    step();
    input.pointerMove({100 + pixels, 500});
    input.pointerUp({100 + pixels, 500});
    step(2);
  };
  Vec3 machine = v.transform().position();
  // Direction from the machine to the camera in degrees: 0 is ahead (+Z) and 180 is behind. Checks
  // take the absolute value where either side is acceptable, since atan2 may return 180 or -180
  // for straight behind.
  auto bearing = [&] {
    Vec3 d = rig.transform().position() - machine;
    return std::atan2(d.x, d.z) * 180.0f / 3.14159265f;
  };
  swipe(960);  // half the 1920-pixel screen: not allowed yet
  EXPECT_NEAR(bearing(), 180, 1) << "still behind the machine";
  cam.swipeToOrbit = true;
  swipe(960);
  EXPECT_NEAR(std::abs(bearing()), 90, 1) << "a quarter turn round the machine";
  EXPECT_NEAR(Vec3::distance(rig.transform().position(), machine + Vec3{0, cam.height, 0}), cam.distance, 0.1f);
  cam.swipeToOrbit = false;
  step();
  EXPECT_NEAR(std::abs(bearing()), 180, 1) << "back behind once swiping is off";
}

TEST(VehicleDeterminism, TheSameDriveTwiceEndsInTheSamePose) {
  // Each run in a fresh engine: a machine driving, steering and braking into a crate.
  auto drive = [] {
    struct Run : VehicleTest {
      // TestBody is pure virtual in GoogleTest, so it has to be defined before the fixture can be
      // created by hand. Building it inside the lambda gives each drive its own constructor and
      // destructor.
      void TestBody() override {}
      std::vector<float> go() {
        Vehicle& v = truck();
        GameObject& crate = make("Crate");
        crate.transform().setPosition({1, 0.5f, 8});
        crate.addComponent<BoxCollider>();
        crate.addComponent<Rigidbody>().setMass(50);
        step(25);
        v.canControl = true;
        v.setInputs(1, 0, 0.3f);
        step(150);
        v.setInputs(0, 1, -1);
        step(50);
        std::vector<float> out;
        // Seven floats each for the chassis, the crate and one wheel, 21 in all, so a difference
        // in collision or wheel posing shows up as well as one in driving.
        for (GameObject* o : {&v.gameObject(), &crate, &v.wheels().front()->gameObject()}) {
          Vec3 p = o->transform().position();
          Quat q = o->transform().rotation();
          out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
      }
    } run;
    return run.go();
  };
  std::vector<float> first = drive();
  std::vector<float> second = drive();
  ASSERT_EQ(first.size(), second.size());
  // Bitwise on purpose: a tolerance would let through small differences that grow over a longer
  // drive.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

// Expected inputs are throttle, brake, steer. Arrows and letters feed the same axes and opposite
// keys cancel even across the two sets: up with S gives 0. Space sets the brake without touching
// the throttle, so up with space gives {1, 1, 0}.
TEST(DrivingKeys, ArrowsOrWasdDriveAndSpaceBrakes) {
  struct Case {
    DrivingKeys keys;
    DrivingInputs inputs;
  };
  const Case cases[] = {
      {{}, {0, 0, 0}},
      {{.up = true}, {1, 0, 0}},
      {{.w = true}, {1, 0, 0}},
      {{.down = true}, {-1, 0, 0}},
      {{.a = true, .s = true}, {-1, 0, -1}},
      {{.right = true}, {0, 0, 1}},
      {{.up = true, .d = true}, {1, 0, 1}},
      {{.left = true, .right = true}, {0, 0, 0}},
      {{.up = true, .s = true}, {0, 0, 0}},
      {{.space = true}, {0, 1, 0}},
      {{.up = true, .space = true}, {1, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(drivingInputs(c.keys), c.inputs);
}

TEST_F(VehicleTest, HeldKeysComeFromTheFramesInput) {
  auto& input = ui::Input::get();
  input.keyDown(ui::Key::W);
  input.keyDown(ui::Key::Space);
  input.keyDown(ui::Key::Left);
  step();
  EXPECT_EQ(drivingInputs(heldDrivingKeys(input)), (DrivingInputs{1, 1, -1}));
  input.keyUp(ui::Key::Space);
  step();
  EXPECT_EQ(drivingInputs(heldDrivingKeys(input)), (DrivingInputs{1, 0, -1}));
}

TEST_F(VehicleTest, HeldKeysDriveTheCurrentVehicleUnderEitherController) {
  Vehicle& v = truck();
  step(25);
  v.canControl = true;
  auto& input = ui::Input::get();
  input.keyDown(ui::Key::Up);
  input.keyDown(ui::Key::D);
  step();
  EXPECT_EQ(v.throttle(), 1.0f);
  EXPECT_EQ(v.steer(), 1.0f);
  input.keyUp(ui::Key::Up);
  input.keyUp(ui::Key::D);
  step();
  EXPECT_EQ(v.throttle(), 0.0f) << "letting go releases the pedals";
  // Inputs set from code survive because keys write only while held and once more on release.
  // Writing zeros on every idle frame would wipe this 0.5 at the next step.
  v.setInputs(0.5f, 0, 0);
  step(5);
  EXPECT_EQ(v.throttle(), 0.5f) << "idle keys leave inputs set in code alone";
  // The gameplay scene picks the on-screen controls; a desktop player keeps the keys.
  Settings::controllerType = ControllerType::Mobile;
  input.keyDown(ui::Key::Space);
  step();
  EXPECT_EQ(v.brake(), 1.0f);
  input.keyUp(ui::Key::Space);
  step();
  EXPECT_EQ(v.brake(), 0.0f);
  Settings::resetToDefaults();
}

TEST(VehicleSettings, StartAsKeyboardWithTouchButtons) {
  // Moves both settings off their defaults first, so that the reset has something to undo.
  Settings::controllerType = ControllerType::Mobile;
  Settings::mobileInputMode = MobileInputMode::SteeringWheel;
  Settings::resetToDefaults();
  EXPECT_EQ(Settings::controllerType, ControllerType::Keyboard);
  EXPECT_EQ(Settings::mobileInputMode, MobileInputMode::TouchButtons);
}

// The two layouts in screen pixels: touch buttons along the bottom, or a 300-pixel wheel on
// the left with the pedals on the right.
class DrivingControlsTest : public VehicleTest {
 protected:
  DrivingControlsTest() {
    Settings::controllerType = ControllerType::Mobile;
    GameObject& canvas = make("Controls");
    canvas.addComponent<ui::Canvas>();
    GameObject& root = make("Driving", &canvas);
    controls = &root.addComponent<DrivingControls>();
    GameObject& buttons = layout(root, "TouchButtons");
    controls->touchButtons = Ref<GameObject>(&buttons);
    controls->left = Ref<ui::Button>(&pad(buttons, "Left", {200, 150}));
    controls->right = Ref<ui::Button>(&pad(buttons, "Right", {450, 150}));
    controls->brake = Ref<ui::Button>(&pad(buttons, "Brake", {1450, 150}));
    controls->accelerate = Ref<ui::Button>(&pad(buttons, "Accelerate", {1700, 150}));
    GameObject& wheelLayout = layout(root, "SteeringWheel");
    controls->steeringWheel = Ref<GameObject>(&wheelLayout);
    GameObject& w = make("Wheel", &wheelLayout);
    place(w, {300, 250}, {300, 300});
    controls->wheel = Ref<SteeringWheel>(&w.addComponent<SteeringWheel>());
    controls->wheelBrake = Ref<ui::Button>(&pad(wheelLayout, "Brake", {1450, 150}));
    controls->wheelAccelerate = Ref<ui::Button>(&pad(wheelLayout, "Accelerate", {1700, 150}));
  }
  // The settings are static, so a controller type left at Mobile would carry over into whatever
  // test runs next.
  ~DrivingControlsTest() override { Settings::resetToDefaults(); }

  GameObject& layout(GameObject& parent, const char* name) {
    GameObject& o = make(name, &parent);
    auto& rect = o.addComponent<ui::Rect>();
    // Anchors at opposite corners with zero size stretch the layout over its whole parent, so the
    // pads inside can be placed in pixels from the screen's bottom-left corner.
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.size = {0, 0};
    return o;
  }
  void place(GameObject& o, Vec2 centre, Vec2 size) {
    auto& rect = o.addComponent<ui::Rect>();
    rect.setAnchor({0, 0});
    rect.position = centre;
    rect.size = size;
  }
  ui::Button& pad(GameObject& parent, const char* name, Vec2 centre) {
    GameObject& o = make(name, &parent);
    place(o, centre, {200, 200});
    return o.addComponent<ui::Button>();
  }
  // Looks at the whole chain of parents, not just the object's own flag. The lookup has to find
  // switched-off objects too, because hidden layouts are queried through it.
  bool shown(const char* path) { return engine.findByPath(path)->activeInHierarchy(); }
  Vec2 at(const char* path) { return ui::centreOf(*engine.findByPath(path)); }
  DrivingInputs inputs(const Vehicle& v) { return {v.throttle(), v.brake(), v.steer()}; }

  ui::Input& input = ui::Input::get();
  DrivingControls* controls = nullptr;
};

// The settings are changed between frames and one step must be enough to follow them. Tilt shares
// the wheel layout, and the keyboard hides both whatever the mobile mode says.
TEST_F(DrivingControlsTest, TheLayoutFollowsTheControllerAndTheMobileInputMode) {
  struct Case {
    ControllerType controller;
    MobileInputMode mode;
    bool buttons, wheel;
  };
  const Case cases[] = {
      {ControllerType::Mobile, MobileInputMode::TouchButtons, true, false},
      {ControllerType::Mobile, MobileInputMode::SteeringWheel, false, true},
      {ControllerType::Mobile, MobileInputMode::Tilt, false, true},
      {ControllerType::Keyboard, MobileInputMode::TouchButtons, false, false},
      {ControllerType::Keyboard, MobileInputMode::SteeringWheel, false, false},
  };
  for (const Case& c : cases) {
    Settings::controllerType = c.controller;
    Settings::mobileInputMode = c.mode;
    step();
    EXPECT_EQ(shown("Controls/Driving/TouchButtons"), c.buttons) << static_cast<int>(c.mode);
    EXPECT_EQ(shown("Controls/Driving/SteeringWheel"), c.wheel) << static_cast<int>(c.mode);
  }
}

// A button handler that switches the mode (the game's control-scheme button) runs in the
// input phase; the frame it ran in already ends in the new layout.
TEST_F(DrivingControlsTest, SwitchingTheModeShowsTheOtherLayoutInTheSameFrame) {
  step();
  GameObject& canvas = *engine.findByPath("Controls");
  GameObject& change = make("Change", &canvas);
  place(change, {960, 900}, {100, 100});
  change.addComponent<ui::Button>().onClick.add([] {
    Settings::mobileInputMode = Settings::mobileInputMode == MobileInputMode::TouchButtons
                                    ? MobileInputMode::SteeringWheel
                                    : MobileInputMode::TouchButtons;
  });
  input.click({960, 900});
  step();
  EXPECT_TRUE(shown("Controls/Driving/SteeringWheel"));
  EXPECT_FALSE(shown("Controls/Driving/TouchButtons"));
  input.click({960, 900});
  step();
  EXPECT_TRUE(shown("Controls/Driving/TouchButtons"));
}

TEST_F(DrivingControlsTest, HeldTouchButtonsDriveTheCurrentVehicleAndLetGoOnce) {
  Vehicle& v = truck();
  v.canControl = true;
  step();
  // The last argument is the pointer id. Separate ids let several fingers hold different pads at
  // once, and each must be released under its own id.
  input.pointerDown(at("Controls/Driving/TouchButtons/Accelerate"), 0);
  input.pointerDown(at("Controls/Driving/TouchButtons/Left"), 1);
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{1, 0, -1}));
  input.pointerDown(at("Controls/Driving/TouchButtons/Right"), 2);
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{1, 0, 0})) << "left and right cancel";
  for (int p : {0, 1, 2}) input.pointerUp(input.pointerPosition(p), p);
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{0, 0, 0}));
  v.setInputs(0.5f, 0, 0.25f);
  step(5);
  EXPECT_EQ(inputs(v), (DrivingInputs{0.5f, 0, 0.25f})) << "idle controls leave inputs set in code alone";
  // Switching to the keyboard while a pedal is held lets go of it.
  input.pointerDown(at("Controls/Driving/TouchButtons/Accelerate"));
  step();
  EXPECT_EQ(v.throttle(), 1.0f);
  Settings::controllerType = ControllerType::Keyboard;
  // The pad is hidden while a finger is still on it, so no release arrives through the button; the
  // controls have to zero the inputs on their own as the layout goes away.
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{0, 0, 0}));
  EXPECT_FALSE(shown("Controls/Driving/TouchButtons"));
}

TEST_F(DrivingControlsTest, TheBrakePedalBrakesWhileRollingForwardAndReversesWhenStill) {
  Vehicle& v = truck();
  v.canControl = true;
  step(25);  // settle on the wheels
  input.pointerDown(at("Controls/Driving/TouchButtons/Brake"));
  step();
  // At rest the brake pedal means reverse: throttle -1 and brake 0. The same pedal gives {0, 1, 0}
  // further down, once the machine rolls forward at over 3 m/s.
  EXPECT_EQ(inputs(v), (DrivingInputs{-1, 0, 0}));
  input.pointerUp(at("Controls/Driving/TouchButtons/Brake"));
  input.pointerDown(at("Controls/Driving/TouchButtons/Accelerate"));
  ASSERT_TRUE(stepUntil([&] { return v.forwardSpeed() > 3; }, 500));
  input.pointerUp(at("Controls/Driving/TouchButtons/Accelerate"));
  input.pointerDown(at("Controls/Driving/TouchButtons/Brake"));
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{0, 1, 0}));
  ASSERT_TRUE(stepUntil([&] { return v.throttle() < 0; }, 500)) << "brakes to a stop, then reverses";
  // The pedal may change from braking to reversing only once forward speed has fallen to the
  // threshold; changing earlier would throw the machine into reverse while it still rolls.
  EXPECT_LE(v.forwardSpeed(), controls->reverseBelowSpeed);
}

TEST_F(DrivingControlsTest, TheWheelSteersAsFarAsItIsDraggedAndTurnsBackWhenLetGo) {
  Settings::mobileInputMode = MobileInputMode::SteeringWheel;
  Vehicle& v = truck();
  v.canControl = true;
  step();
  SteeringWheel& wheel = *controls->wheel;
  Vec2 centre = at("Controls/Driving/SteeringWheel/Wheel");
  input.pointerDown(centre, 4);
  // The wheel is 300 pixels wide, so 75 pixels give 90 degrees and steer 0.5. Full lock is reached
  // at 150 pixels and 180 degrees, and the later drag of 600 pixels has to be held there.
  input.pointerMove(centre + Vec2{75, 0}, 4);  // a quarter of its width: half lock
  input.pointerDown(at("Controls/Driving/SteeringWheel/Accelerate"), 5);
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{1, 0, 0.5f}));
  EXPECT_FLOAT_EQ(wheel.angle(), 90);
  input.pointerMove(centre + Vec2{-600, 0}, 4);
  step();
  EXPECT_FLOAT_EQ(v.steer(), -1) << "held at full lock";
  input.pointerUp(centre + Vec2{-600, 0}, 4);
  // One frame turns the wheel back by 540 * 0.02 = 10.8 degrees, so steer is about -0.94 here: on
  // its way back, but not there yet.
  step();
  EXPECT_GT(v.steer(), -1);
  EXPECT_LT(v.steer(), 0);
  // 180 degrees back at 540 per second: a third of a second, at 0.02 s per frame.
  step(17);
  // Exactly zero, because the return has to stop at the centre. The 18 frames since release could
  // cover 194 degrees, more than the 180 needed, and an unchecked return would swing past it.
  EXPECT_EQ(v.steer(), 0.0f);
  EXPECT_EQ(v.throttle(), 1.0f) << "the pedal is still held";
  input.pointerUp(input.pointerPosition(5), 5);
  step();
  EXPECT_EQ(inputs(v), (DrivingInputs{0, 0, 0}));
}

}  // namespace

