/*
 * Runs each scene in Bullet's own world and in StepWorld side by side and requires equal bits
 * after every step. A scene is a template over the world type: it fills a Rig and returns a
 * callback to run before each step. Objects are compared by index, so both rigs must be filled in
 * the same order, which sharing one template ensures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/physics/detail/step_world.h"

using engine::physics::detail::StepWorld;

namespace {

// One Bullet world with everything it owns.
template <class World>
struct Rig {
  // Member order matters: the world takes pointers to the four members above it, and the shapes
  // are declared before the objects so that they are destroyed after them.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btRigidBody*> bodies;

  Rig() { world.setGravity(btVector3(0, -9.81f, 0)); }
  ~Rig() {
    // Runs before the members are destroyed, so no object is freed while the world still lists it.
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  // Takes ownership of the shape; body() passes its shape through here, so a caller must not keep
  // it a second time.
  btCollisionShape* keep(btCollisionShape* s) {
    shapes.emplace_back(s);
    return s;
  }
  // Bodies come a little turned (so boxes land on an edge), the ground level.
  btRigidBody* body(btScalar mass, btCollisionShape* shape, btVector3 at,
                    btQuaternion turn = btQuaternion(btVector3(1, 0, 1).normalized(), 0.3f)) {
    btVector3 inertia(0, 0, 0);
    // Mass 0 makes a static body in Bullet, and its inertia stays zero.
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, keep(shape), inertia));
    b->setWorldTransform(btTransform(turn, at));
    b->setFlags(0);  // as the engine puts its bodies in: no gyroscopic term
    objects.emplace_back(b);
    world.addRigidBody(b);
    bodies.push_back(b);
    return b;
  }
  // Centre at -0.5 with half height 0.5 puts the top face at y = 0.
  void ground() { body(0, new btBoxShape(btVector3(20, 0.5f, 20)), btVector3(0, -0.5f, 0), btQuaternion::getIdentity()); }
};

struct Scene {
  const char* what;
  int steps;
  // Builds the scene; the returned function runs before each step (forces, moves).
  std::function<std::function<void(int)>(Rig<btDiscreteDynamicsWorld>&)> bullet;
  std::function<std::function<void(int)>(Rig<StepWorld>&)> ours;
};

// 300 steps of 0.02 s are 6 s, well over the 2 s of rest Bullet by default waits for before sleep.
template <class World>
std::function<void(int)> boxesFallAndSleep(Rig<World>& r) {
  r.ground();
  r.body(2, new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0, 2, 0));
  r.body(1, new btSphereShape(0.4f), btVector3(3, 1, 0));
  return [](int) {};
}

template <class World>
std::function<void(int)> pushedAndSpunInFlight(Rig<World>& r) {
  btRigidBody* b = r.body(3, new btBoxShape(btVector3(0.3f, 0.2f, 0.6f)), btVector3(0, 50, 0));
  // The negative zeros here and below check that signs of zero survive the step too.
  b->setLinearVelocity(btVector3(-0.0f, 4, -1.5f));
  b->setAngularVelocity(btVector3(0.7f, -0.0f, 2));
  b->setDamping(0.1f, 0.3f);
  return [b](int step) {
    // Given again before each step because stepSimulation clears the forces when it ends. The
    // offset from the centre adds a torque.
    b->applyForce(btVector3(5, 1, -2), btVector3(0.1f, 0.2f, 0));
    b->applyTorque(btVector3(0.5f * step, -1, 0.25f));
  };
}

// The table stands still long enough for the box to sleep if the table did not keep it
// awake, then carries it.
template <class World>
std::function<void(int)> kinematicCarriesABox(Rig<World>& r) {
  btRigidBody* table = r.body(0, new btBoxShape(btVector3(2, 0.2f, 2)), btVector3(0, 1, 0), btQuaternion::getIdentity());
  table->setCollisionFlags(table->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  table->setActivationState(DISABLE_DEACTIVATION);
  r.body(1, new btBoxShape(btVector3(0.3f, 0.3f, 0.3f)), btVector3(0, 1.8f, 0));
  return [table](int step) {
    if (step < 250) return;
    btTransform t = table->getWorldTransform();
    // Step 250 gives the starting place, so there is no jump; step 300 gives x = 0.5, y = 1.25.
    t.setOrigin(btVector3(0.01f * (step - 250), 1 + 0.005f * (step - 250), 0));
    table->setWorldTransform(t);
  };
}

template <class World>
std::function<void(int)> triggerOverAFallingBody(Rig<World>& r) {
  r.ground();
  auto* trigger = new btCollisionObject;
  // The sphere spans y = 2 to 4, so the ball starts inside it, falls through without being pushed
  // and lands on the ground.
  trigger->setCollisionShape(r.keep(new btSphereShape(1)));
  trigger->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
  trigger->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  r.objects.emplace_back(trigger);
  r.world.addCollisionObject(trigger);
  r.body(1, new btSphereShape(0.3f), btVector3(0, 4, 0));
  return [](int) {};
}

// Islands of several bodies while they touch, of one each before and after.
template <class World>
std::function<void(int)> boxDropsOntoABox(Rig<World>& r) {
  r.ground();
  r.body(1, new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0, 0.6f, 0));
  // Shifted 0.6 sideways, so it lands partly over the lower box's edge.
  r.body(1, new btBoxShape(btVector3(0.4f, 0.4f, 0.4f)), btVector3(0.6f, 3, 0.2f));
  r.body(1, new btSphereShape(0.3f), btVector3(-4, 1, 0));
  return [](int) {};
}

template <class World>
std::function<void(int)> sweptBallOntoGround(Rig<World>& r) {
  r.ground();
  btRigidBody* b = r.body(0.5f, new btSphereShape(0.1f), btVector3(0, 3, 0));
  // 60 m/s is 1.2 m a step, far above the 0.05 motion threshold, so the swept test is used.
  b->setLinearVelocity(btVector3(0, -60, 0));
  b->setCcdMotionThreshold(0.05f);
  b->setCcdSweptSphereRadius(0.08f);
  return [](int) {};
}

// Its bounds grow past what Bullet takes for a sane body: it is taken out of the simulation.
template <class World>
std::function<void(int)> bodyFlungOutOfReach(Rig<World>& r) {
  r.ground();
  btRigidBody* b = r.body(1, new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0, 2, 0));
  return [b](int step) {
    // At this speed one 0.02 s step covers 1e6 m. By step 10 the box has fallen only about 0.2 m
    // and is still in the air.
    if (step == 10) b->setLinearVelocity(btVector3(0, 5e7f, 0));
  };
}

// More drags than the world keeps damping factors for, so factors are worked out again;
// some bodies fall asleep on the ground and are damped asleep, as Bullet does.
template <class World>
std::function<void(int)> bodiesOfManyDrags(Rig<World>& r) {
  r.ground();
  std::vector<btRigidBody*> bodies;
  for (int i = 0; i < 11; ++i) {
    btRigidBody* b = r.body(1 + 0.5f * i, new btBoxShape(btVector3(0.3f, 0.3f, 0.3f)), btVector3(2.0f * i - 10, 1 + 0.7f * i, 0));
    // Every third body has no angular damping; body 4, for one, gets 0.2 linear and 0.62 angular.
    b->setDamping(0.05f * i, i % 3 == 0 ? 0.0f : 0.9f - 0.07f * i);
    b->setLinearVelocity(btVector3(0.5f * i, 3, -1));
    b->setAngularVelocity(btVector3(0, 1.5f, 0.1f * i));
    bodies.push_back(b);
  }
  // Captures the vector by value, since the local one is gone when the callback runs.
  return [bodies](int step) {
    // A change midway: a factor worked out for the old drag must no longer be used for this body.
    if (step == 200) bodies[4]->setDamping(0.33f, 0.44f);
  };
}

#define SCENE(name, steps) \
  Scene { #name, steps, name<btDiscreteDynamicsWorld>, name<StepWorld> }

bool sameBits(const btCollisionObject& a, const btCollisionObject& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  if (!same(a.getWorldTransform(), b.getWorldTransform()) || a.getActivationState() != b.getActivationState())
    return false;
  const btRigidBody* ra = btRigidBody::upcast(&a);
  const btRigidBody* rb = btRigidBody::upcast(&b);
  // A plain collision object, such as the trigger, has no velocities, so its transform and
  // activation state suffice.
  return !ra || (same(ra->getLinearVelocity(), rb->getLinearVelocity()) &&
                 same(ra->getAngularVelocity(), rb->getAngularVelocity()) &&
                 same(ra->getInterpolationWorldTransform(), rb->getInterpolationWorldTransform()));
}

TEST(StepWorldTest, StepsToTheSameBitsAsBullet) {
  const Scene scenes[] = {
      SCENE(boxesFallAndSleep, 300),     SCENE(pushedAndSpunInFlight, 120), SCENE(kinematicCarriesABox, 400),
      SCENE(triggerOverAFallingBody, 150), SCENE(sweptBallOntoGround, 60),  SCENE(boxDropsOntoABox, 300),
      SCENE(bodyFlungOutOfReach, 30),    SCENE(bodiesOfManyDrags, 400),
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.what);
    Rig<btDiscreteDynamicsWorld> bullet;
    Rig<StepWorld> ours;
    auto before0 = s.bullet(bullet);
    auto before1 = s.ours(ours);
    for (int step = 0; step < s.steps; ++step) {
      before0(step);
      before1(step);
      // Zero substeps makes Bullet take one step of exactly the time passed, with no leftover time
      // carried over.
      bullet.world.stepSimulation(0.02f, 0, 0.02f);
      ours.world.stepSimulation(0.02f, 0, 0.02f);
      // Checking after every step names the first one that differs, before the error spreads.
      for (std::size_t i = 0; i < bullet.objects.size(); ++i)
        ASSERT_TRUE(sameBits(*bullet.objects[i], *ours.objects[i])) << "object " << i << " after step " << step;
    }
  }
}

}  // namespace
