/*
 * Drives two equal Bullet worlds side by side, one through btRaycastVehicle's own action and one
 * through VehicleUpdate, and compares chassis and wheel state bit for bit after each step. A Rig
 * holds one such world; the test gives both rigs the case's inputs, and difference names the first
 * field that departs. There is no tolerance, so even a reordered float sum that rounds differently
 * fails. A case must also meet its reached condition after at least one step.
 */
#include "engine/vehicle/detail/vehicle_update.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

using engine::vehicle::detail::VehicleUpdate;

namespace {

// Equal bits; for vectors only the three coordinates, since Bullet leaves the fourth lane of
// some of them unset.
template <typename T>
bool same(const T& a, const T& b) {
  // memcmp is stricter than ==: 0 and -0 differ, while two NaNs with the same bits agree.
  // btTransform comes through here, so all four lanes of its rows take part.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
bool same(const btVector3& a, const btVector3& b) { return std::memcmp(&a, &b, 3 * sizeof(btScalar)) == 0; }

struct Inputs {
  btScalar engineForce = 0, brake = 0, steering = 0;
};

// A 1.2 t machine on pairs of wheels over a ground box, in a world of its own, driven
// either by Bullet's vehicle update or by ours. The first pair is driven, the last steered.
struct Rig {
  // Lets the world call our update at the point of the step where it would call the vehicle's own
  // action. It keeps a reference, so the VehicleUpdate must outlive it.
  struct OurAction : btActionInterface {
    explicit OurAction(VehicleUpdate& u) : update(u) {}
    void updateAction(btCollisionWorld*, btScalar step) override { update.run(step); }
    void debugDraw(btIDebugDraw*) override {}
    VehicleUpdate& update;
  };

  Rig(bool ours, const btTransform& groundPose, const btTransform& start, const btVector3& velocity,
      int pairs)
      : wheelPairs(pairs) {
    world.setGravity({0, -9.81f, 0});
    ground =
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
    ground->setWorldTransform(groundPose);
    world.addRigidBody(ground.get());
    btVector3 inertia;
    chassisShape.calculateLocalInertia(1200, inertia);
    chassis = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(1200, nullptr, &chassisShape, inertia));
    chassis->setWorldTransform(start);
    chassis->setLinearVelocity(velocity);
    // A chassis that comes to rest, as after braking, would otherwise be put to sleep and drop out
    // of the simulation.
    chassis->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(chassis.get());
    vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), &rays);
    vehicle->setCoordinateSystem(0, 1, 2);
    for (int i = 0; i < 2 * pairs; ++i) {
      // Rear wheels first, as in the game's machines; the connection points sit under the
      // chassis box so that the rays start outside it.
      const int pair = i / 2;
      // The end pairs sit at exactly -1.4 and 1.4 and the others are spread evenly between: with
      // three pairs, pair 1 is at -1.4 + 2.8 * 1 / 2 = 0. Testing pair 0 first also keeps a single
      // pair from dividing by zero.
      const btScalar along =
          pair == 0           ? -1.4f
          : pair == pairs - 1 ? 1.4f
                              : -1.4f + 2.8f * static_cast<btScalar>(pair) / static_cast<btScalar>(pairs - 1);
      btVector3 at(i % 2 ? 0.9f : -0.9f, -0.35f, along);
      // Rest length 0.25 and radius 0.4 give a ray of 0.65. A level chassis at 0.6 has its
      // connection points at 0.25, so the rays reach -0.4 and meet flat ground at 0; from 2.5 they
      // end at 1.5, in the air. The reference holds until the next addWheel, which may move the
      // array.
      btWheelInfo& w = vehicle->addWheel(at, {0, -1, 0}, {-1, 0, 0}, 0.25f, 0.4f, tuning, steered(i));
      w.m_suspensionStiffness = 40;
      w.m_wheelsDampingRelaxation = 4.5f;
      w.m_wheelsDampingCompression = 3;
      w.m_frictionSlip = 2;
      w.m_rollInfluence = 0.1f;
      w.m_maxSuspensionTravelCm = 25;
      w.m_maxSuspensionForce = 1200 * 9.81f * 10;
    }
    // Just one of the two actions joins the world; with both, the wheels would be advanced twice a
    // step. Our update is made once all the wheels are there.
    if (ours) {
      update = std::make_unique<VehicleUpdate>(*vehicle, rays);
      action = std::make_unique<OurAction>(*update);
      world.addAction(action.get());
    } else {
      world.addAction(vehicle.get());
    }
  }
  // The action and bodies leave the world while they still exist: members die in reverse order, so
  // the bodies go before the world, whose destructor visits what is still registered.
  ~Rig() {
    world.removeAction(action ? action.get() : static_cast<btActionInterface*>(vehicle.get()));
    world.removeRigidBody(chassis.get());
    world.removeRigidBody(ground.get());
  }

  bool steered(int wheel) const { return wheel >= 2 * wheelPairs - 2; }
  void step(const Inputs& in) {
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
      vehicle->applyEngineForce(i < 2 ? in.engineForce : 0, i);
      vehicle->setBrake(in.brake, i);
      vehicle->setSteeringValue(steered(i) ? in.steering : 0, i);
    }
    // Zero substeps makes Bullet take a single step of exactly 0.02 s, with no leftover time or
    // interpolation, so 200 steps are 4 s.
    world.stepSimulation(0.02f, 0);
  }

  int wheelPairs;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{{60, 0.5f, 60}};
  btBoxShape chassisShape{{1, 0.3f, 2}};
  std::unique_ptr<btRigidBody> ground, chassis;
  btDefaultVehicleRaycaster rays{&world};
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btRaycastVehicle> vehicle;
  std::unique_ptr<VehicleUpdate> update;
  std::unique_ptr<OurAction> action;
};

// What differs between the two rigs after a step, empty when nothing does.
std::string difference(const Rig& bullet, const Rig& ours) {
  const btRigidBody &a = *bullet.chassis, &b = *ours.chassis;
  if (!same(a.getWorldTransform(), b.getWorldTransform())) return "chassis pose";
  if (!same(a.getLinearVelocity(), b.getLinearVelocity())) return "chassis velocity";
  if (!same(a.getAngularVelocity(), b.getAngularVelocity())) return "chassis spin";
  for (int i = 0; i < bullet.vehicle->getNumWheels(); ++i) {
    const btWheelInfo &x = bullet.vehicle->getWheelInfo(i), &y = ours.vehicle->getWheelInfo(i);
    const std::string wheel = "wheel " + std::to_string(i) + " ";
#define SAME(field) \
  if (!same(x.field, y.field)) return wheel + #field
    SAME(m_raycastInfo.m_contactNormalWS);
    SAME(m_raycastInfo.m_contactPointWS);
    SAME(m_raycastInfo.m_suspensionLength);
    SAME(m_raycastInfo.m_hardPointWS);
    SAME(m_raycastInfo.m_wheelDirectionWS);
    SAME(m_raycastInfo.m_wheelAxleWS);
    SAME(m_raycastInfo.m_isInContact);
    // Pointers from two worlds can be compared because on a hit Bullet stores its one shared fixed
    // body here, not the rig's own ground, and null otherwise.
    SAME(m_raycastInfo.m_groundObject);
    SAME(m_rotation);
    SAME(m_deltaRotation);
    SAME(m_clippedInvContactDotSuspension);
    SAME(m_suspensionRelativeVelocity);
    SAME(m_wheelsSuspensionForce);
    SAME(m_skidInfo);
#undef SAME
  }
  return {};
}

// inputs is called once for each rig in a step, so it must depend on the step number alone.
struct Case {
  const char* name;
  btTransform groundPose;
  btTransform start;
  btVector3 velocity;
  std::function<Inputs(int step)> inputs;
  // What the case must have gone through, so that it tests the path it is named after.
  std::function<bool(const btRaycastVehicle&)> reached;
  int pairs = 2;  // of wheels; more than two make a second set of four wheels worked out together
};

btTransform at(btScalar y, btQuaternion turn = btQuaternion::getIdentity()) {
  return btTransform(turn, {0, y, 0});
}
// The ground box is 0.5 half-high, so this puts its top at y = 0.
const btTransform kFlat = at(-0.5f);

bool anyWheel(const btRaycastVehicle& v, const std::function<bool(const btWheelInfo&)>& test) {
  for (int i = 0; i < v.getNumWheels(); ++i)
    if (test(v.getWheelInfo(i))) return true;
  return false;
}

TEST(VehicleUpdateTest, EndsEveryStepWithTheBitsOfBulletsOwnUpdate) {
  const Case cases[] = {
      {"drives off and steers",
       kFlat,
       at(0.6f),
       {0, 0, 0},
       [](int s) {
         return Inputs{2400, 0, s > 40 ? 0.35f : 0};
       },
       [](const btRaycastVehicle& v) { return v.getWheelInfo(2).m_rotation > 1; }},
      {"brakes from speed",
       kFlat,
       at(0.6f),
       {0, 0, 8},
       [](int) {
         return Inputs{0, 60, 0};
       },
       [](const btRaycastVehicle& v) { return v.getRigidBody()->getLinearVelocity().length() < 4; }},
      {"rolls with no input",
       kFlat,
       at(0.6f),
       {0, 0, -5},
       [](int) { return Inputs{}; },
       [](const btRaycastVehicle& v) { return v.getWheelInfo(0).m_rotation < -1; }},
      {"drops from the air",
       kFlat,
       at(2.5f, btQuaternion({0, 0, 1}, 0.2f)),
       {0, 0, 3},
       [](int) {
         return Inputs{1200, 0, -0.2f};
       },
       [](const btRaycastVehicle& v) {
         return anyWheel(v, [](const btWheelInfo& w) { return w.m_raycastInfo.m_isInContact; });
       }},
      {"slides in a hard turn",
       kFlat,
       at(0.6f),
       {0, 0, 14},
       [](int) {
         return Inputs{6000, 0, -0.6f};
       },
       [](const btRaycastVehicle& v) {
         return anyWheel(v, [](const btWheelInfo& w) { return w.m_skidInfo < 1; });
       }},
      {"climbs a slope sideways",
       at(-0.5f, btQuaternion({1, 0, 1}, 0.15f)),
       at(0.9f),
       {2, 0, 1},
       [](int s) {
         return Inputs{s % 50 < 25 ? 2000.f : 0.f, s % 50 < 25 ? 0.f : 20.f, 0.25f};
       },
       [](const btRaycastVehicle& v) {
         return v.getRigidBody()->getWorldTransform().getOrigin().length() > 3;
       }},
      {"six wheels turn, then brake",
       kFlat,
       at(0.6f),
       {0, 0, 4},
       [](int s) {
         return Inputs{s < 100 ? 3000.f : 0.f, s < 100 ? 0.f : 40.f, 0.4f};
       },
       [](const btRaycastVehicle& v) {
         return v.getWheelInfo(5).m_rotation > 1 && v.getWheelInfo(5).m_skidInfo < 1;
       },
       3},
      {"lands nose first on three pairs",
       kFlat,
       at(2.5f, btQuaternion({1, 0, 0}, 0.3f)),
       {0, 0, 2},
       [](int) {
         return Inputs{1500, 0, 0.2f};
       },
       [](const btRaycastVehicle& v) {
         // Tilting 0.3 rad about x lowers the front pair by 1.4 * sin 0.3, about 0.41, and raises
         // the rear as much, so some step must have wheel 4 touching and wheel 0 still clear.
         return v.getWheelInfo(4).m_raycastInfo.m_isInContact &&
                !v.getWheelInfo(0).m_raycastInfo.m_isInContact;
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig bullet(false, c.groundPose, c.start, c.velocity, c.pairs),
        ours(true, c.groundPose, c.start, c.velocity, c.pairs);
    bool reached = false;
    for (int s = 0; s < 200; ++s) {
      bullet.step(c.inputs(s));
      ours.step(c.inputs(s));
      // Ends the whole test at the first mismatch, as later steps would start from states already
      // apart.
      ASSERT_EQ(difference(bullet, ours), "") << "after step " << s;
      reached = reached || c.reached(*ours.vehicle);
    }
    EXPECT_TRUE(reached);
  }
}

}  // namespace
