// Our physics layer against the same Bullet world built and stepped directly: one
// vehicle driving in a circle, 200 static trigger boxes, 50 dynamic boxes dropped on a
// ground, 1,000 steps of 0.02 s. Goal: the layer within 1.15x of raw Bullet.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/detail/bullet_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/vehicle.h"
#include "engine/vehicle/wheel.h"

using namespace engine;

namespace {

// At 0.02 s a step, 1000 steps simulate 20 s. Both scenes read these constants, so a change here
// keeps the two workloads equal.
constexpr int kSteps = 1000;
constexpr float kStep = 0.02f;
constexpr int kTriggers = 200;
constexpr int kBoxes = 50;
constexpr float kMass = 1200;

// Rows of 20, 3 m apart: i = 0 gives (-30, 0.5, -15) and i = 199 gives (27, 0.5, 12).
Vec3 triggerAt(int i) {
  return {static_cast<float>(i % 20) * 3.0f - 30, 0.5f, static_cast<float>(i / 20) * 3.0f - 15};
}
// Five layers of ten, one cube edge apart in height: i = 49 gives (8, 6, 20), beyond the last row
// of triggers at z = 12.
Vec3 boxAt(int i) { return {static_cast<float>(i % 10) * 2.0f - 10, 2.0f + static_cast<float>(i / 10), 20}; }
// The order matters: both scenes steer indices 0 and 1 (front, +Z) and drive 2 and 3 (rear).
const Vec3 kWheels[4] = {{-0.9f, 0, 1.3f}, {0.9f, 0, 1.3f}, {-0.9f, 0, -1.3f}, {0.9f, 0, -1.3f}};

// --- through our layer -------------------------------------------------------------------

void layerScene(Engine& engine) {
  GameObject& ground = engine.createObject("Ground");
  // With a height of 1, this centre puts the ground's top at y = 0.
  ground.transform().setPosition({0, -0.5f, 0});
  ground.addComponent<physics::BoxCollider>().setSize({200, 1, 200});
  for (int i = 0; i < kTriggers; ++i) {
    GameObject& o = engine.createObject("Area");
    o.transform().setPosition(triggerAt(i));
    o.addComponent<physics::BoxCollider>().setTrigger(true);
  }
  for (int i = 0; i < kBoxes; ++i) {
    GameObject& o = engine.createObject("Box");
    o.transform().setPosition(boxAt(i));
    o.addComponent<physics::BoxCollider>();
    o.addComponent<physics::Rigidbody>();
  }
  GameObject& truck = engine.createObject("Truck");
  truck.transform().setPosition({0, 0.7f, 0});
  auto& chassis = truck.addComponent<physics::BoxCollider>();
  chassis.setSize({1.8f, 0.6f, 3.6f});
  chassis.setCenter({0, 0.5f, 0});
  truck.addComponent<physics::Rigidbody>().setMass(kMass);
  auto& v = truck.addComponent<vehicle::Vehicle>();
  for (int i = 0; i < 4; ++i) {
    GameObject& w = engine.createObject("Wheel", &truck);
    w.transform().setLocalPosition(kWheels[i]);
    auto& wheel = w.addComponent<vehicle::Wheel>();
    wheel.steered = i < 2;
    wheel.driven = i >= 2;
    auto& c = w.addComponent<physics::SphereCollider>();
    c.setRadius(wheel.radius);
    c.setTrigger(true);
  }
  // Set once before the first frame and not changed again; RawWorld::step() hard-codes the same
  // 0.6 and 0.5, so the two must be edited together.
  v.canControl = true;
  v.setInputs(0.6f, 0, 0.5f);
}

void BM_Layer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // With the frame step equal to the physics step, each frame() advances physics once, matching
    // one raw step().
    auto engine = std::make_unique<Engine>(EngineConfig{.frameStep = kStep, .fixedStep = kStep});
    layerScene(*engine);
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) engine->frame();
    state.PauseTiming();
    // Destroyed while the timer is paused, so that teardown stays out of the result, as the
    // building does.
    engine.reset();
    state.ResumeTiming();
  }
}

// --- raw Bullet, built the same way --------------------------------------------------------

class RawRaycaster : public btVehicleRaycaster {
 public:
  RawRaycaster(btDynamicsWorld& world, const btCollisionObject* self) : world_(world), self_(self) {}
  // Returns null when nothing is hit, which the vehicle takes as a wheel in the air; otherwise
  // fills in the hit, with the distance as a 0 to 1 fraction of the ray.
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    struct Closest : btCollisionWorld::ClosestRayResultCallback {
      using ClosestRayResultCallback::ClosestRayResultCallback;
      const btCollisionObject* self = nullptr;
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Skips the chassis, whose own box surrounds the height the rays start from, and objects
        // without contact response; otherwise wheels would rest on trigger boxes or on the wheel
        // sensors.
        return o != self && o->hasContactResponse() && ClosestRayResultCallback::needsCollision(proxy);
      }
    };
    Closest ray(from, to);
    ray.self = self_;
    world_.rayTest(from, to, ray);
    if (!ray.hasHit()) return nullptr;
    result.m_hitPointInWorld = ray.m_hitPointWorld;
    result.m_hitNormalInWorld = ray.m_hitNormalWorld.normalized();
    result.m_distFraction = ray.m_closestHitFraction;
    return const_cast<btCollisionObject*>(ray.m_collisionObject);
  }

 private:
  btDynamicsWorld& world_;
  const btCollisionObject* self_;
};

// Member order carries the lifetimes: the world is declared after the parts it points to, and the
// shapes before the objects using them, so reverse destruction drops each user first.
struct RawWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  // Not owned: this and wheelSensors point into objects.
  btRigidBody* chassis = nullptr;
  std::unique_ptr<RawRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  btCollisionObject* wheelSensors[4] = {};

  // Keeps ownership in shapes and returns a plain pointer, which stays valid as the vector grows;
  // one cube shape can thus serve all the triggers and boxes.
  template <class S, class... A>
  S* shape(A... a) {
    shapes.push_back(std::make_unique<S>(a...));
    return static_cast<S*>(shapes.back().get());
  }
  btCollisionObject* staticObject(btCollisionShape* s, btVector3 at, bool trigger) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(s);
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                         (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    // As addRigidBody does for static bodies: the world leaves their bounds alone.
    o->forceActivationState(ISLAND_SLEEPING);
    // Clearing the static bit from the mask stops the ground and the 200 triggers from being
    // paired with one another.
    world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    objects.push_back(std::move(o));
    return objects.back().get();
  }
  btRigidBody* dynamicBody(btCollisionShape* s, float mass, btVector3 at) {
    btVector3 inertia;
    s->calculateLocalInertia(mass, inertia);
    auto b =
        std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, s, inertia));
    // There is no motion state to supply a starting pose, so it is set directly.
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    // Bullet scales angular velocity by (1 - damping)^dt, so this value, about 0.0488, gives a
    // decay of e^(-0.05 t).
    b->setDamping(0, static_cast<btScalar>(1 - std::exp(-0.05)));
    world.addRigidBody(b.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    objects.push_back(std::move(b));
    return static_cast<btRigidBody*>(objects.back().get());
  }

  RawWorld() {
    // Set before any body is added, because addRigidBody copies the world's gravity into the body.
    world.setGravity(btVector3(0, -9.81f, 0));
    // Only active objects get their bounds recomputed each step, which is why the moving wheel
    // sensors below must never deactivate.
    world.setForceUpdateAllAabbs(false);
    // Bullet takes half extents, so this is the layer's 200 x 1 x 200 ground.
    staticObject(shape<btBoxShape>(btVector3(100, 0.5f, 100)), btVector3(0, -0.5f, 0), false);
    btBoxShape* cube = shape<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    for (int i = 0; i < kTriggers; ++i) staticObject(cube, physics::detail::toBt(triggerAt(i)), true);
    for (int i = 0; i < kBoxes; ++i) dynamicBody(cube, 1, physics::detail::toBt(boxAt(i)));

    // The compound lifts the box 0.5 above the body's origin, like setCenter in layerScene. The
    // child goes in before dynamicBody, which computes the inertia from the finished shape.
    auto* body = shape<btCompoundShape>();
    body->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)),
                        shape<btBoxShape>(btVector3(0.9f, 0.3f, 1.8f)));
    chassis = dynamicBody(body, kMass, btVector3(0, 0.7f, 0));
    chassis->forceActivationState(DISABLE_DEACTIVATION);
    raycaster = std::make_unique<RawRaycaster>(world, chassis);
    btRaycastVehicle::btVehicleTuning tuning;
    vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
    // Right, up and forward are X, Y and Z; step() reads forward speed from basis column 2
    // accordingly.
    vehicle->setCoordinateSystem(0, 1, 2);
    btSphereShape* sensor = shape<btSphereShape>(0.4f);
    for (int i = 0; i < 4; ++i) {
      // The suspension hangs from 0.25 above the wheel position and has a rest length of 0.25, so
      // at rest length the wheel's centre lies at kWheels[i].
      btWheelInfo& w =
          vehicle->addWheel(physics::detail::toBt(kWheels[i]) + btVector3(0, 0.25f, 0), btVector3(0, -1, 0),
                            btVector3(-1, 0, 0), 0.25f, 0.4f, tuning, i < 2);
      w.m_suspensionStiffness = 40;
      w.m_wheelsDampingRelaxation = 4.5f;
      w.m_wheelsDampingCompression = 3;
      w.m_frictionSlip = 2;
      w.m_rollInfluence = 0.1f;
      // In centimetres, so 0.25 m, equal to the rest length.
      w.m_maxSuspensionTravelCm = 25;
      // Ten times the truck's weight: 1200 * 9.81 * 10 = 117,720 N.
      w.m_maxSuspensionForce = kMass * 9.81f * 10;
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(sensor);
      o->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
      o->forceActivationState(DISABLE_DEACTIVATION);
      // Each sensor sits against the chassis, and this drops that permanent pair.
      o->setIgnoreCollisionCheck(chassis, true);
      world.addCollisionObject(o.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
      // Taken before the move below, which leaves o empty.
      wheelSensors[i] = o.get();
      objects.push_back(std::move(o));
    }
    world.addAction(vehicle.get());
  }
  ~RawWorld() {
    // The vehicle and objects leave the world while all of them still exist, since the members
    // holding them are destroyed before the world is.
    world.removeAction(vehicle.get());
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }

  void step() {
    // The same inputs the layer's vehicle turns into forces: 0.6 throttle up to 12 m/s,
    // half right lock.
    bool pushing =
        chassis->getLinearVelocity().dot(chassis->getWorldTransform().getBasis().getColumn(2)) < 12;
    for (int i = 0; i < 4; ++i) {
      // Each rear wheel gets 0.6 * 4 * 1200 / 2 = 1440 N, together 2.4 m/s² for the truck's mass;
      // at 12 m/s forward the force drops to 0.
      vehicle->applyEngineForce(i >= 2 && pushing ? 0.6f * 4 * kMass / 2 : 0, i);
      // Half of a 30 degree lock: 15 degrees, about 0.262 rad.
      vehicle->setSteeringValue(i < 2 ? 0.5f * 30 * SIMD_PI / 180 : 0, i);
    }
    // Zero substeps makes Bullet take one step of exactly kStep, with no time carried over.
    world.stepSimulation(kStep, 0, kStep);
    // Wheel poses follow from the chassis's new pose, so they are read after the step; the
    // sensors' overlaps are then found in the next one.
    for (int i = 0; i < 4; ++i) {
      vehicle->updateWheelTransform(i, false);
      wheelSensors[i]->setWorldTransform(vehicle->getWheelInfo(i).m_worldTransform);
    }
  }
};

void BM_RawBullet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto raw = std::make_unique<RawWorld>();
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) raw->step();
    state.PauseTiming();
    raw.reset();
    state.ResumeTiming();
  }
}

// Both, one after the other in each iteration, so a busy machine slows them alike; the
// counter is the ratio of their best runs.
void BM_LayerOverRaw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  // Larger than any real run, so the first iteration replaces both.
  double bestRaw = 1e300, bestLayer = 1e300;
  for (auto _ : state) {
    {
      // Building falls before the clock starts and teardown after it is read. The benchmark's own
      // time still includes them, so the counters are the figures to use.
      RawWorld raw;
      auto start = Clock::now();
      for (int s = 0; s < kSteps; ++s) raw.step();
      bestRaw = std::min(bestRaw, std::chrono::duration<double>(Clock::now() - start).count());
    }
    {
      Engine engine(EngineConfig{.frameStep = kStep, .fixedStep = kStep});
      layerScene(engine);
      auto start = Clock::now();
      for (int s = 0; s < kSteps; ++s) engine.frame();
      bestLayer = std::min(bestLayer, std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  state.counters["raw_ms"] = bestRaw * 1e3;
  state.counters["layer_ms"] = bestLayer * 1e3;
  // A value of 1.10 means the layer's best run took 10% longer than raw Bullet's.
  state.counters["layer_over_raw"] = bestLayer / bestRaw;
}

BENCHMARK(BM_RawBullet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer)->Unit(benchmark::kMillisecond);
// A fixed count gives each side 20 runs to take its best from, instead of a number chosen by the
// library.
BENCHMARK(BM_LayerOverRaw)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
