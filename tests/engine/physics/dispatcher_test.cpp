#include "engine/physics/detail/dispatcher.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using engine::physics::detail::Dispatcher;

namespace {

// One Bullet world with everything it owns, dispatching pairs with `D`.
template <class D>
struct Rig {
  btDefaultCollisionConfiguration config;
  D dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  Rig() { world.setGravity(btVector3(0, -9.81f, 0)); }
  ~Rig() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
  btCollisionShape* keep(btCollisionShape* s) {
    shapes.emplace_back(s);
    return s;
  }
  btRigidBody* body(btScalar mass, btCollisionShape* shape, btVector3 at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, keep(shape), inertia));
    b->setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.3f), at));
    objects.emplace_back(b);
    world.addRigidBody(b);
    return b;
  }
  btRigidBody* ground() { return body(0, new btBoxShape(btVector3(20, 0.5f, 20)), btVector3(0, -0.5f, 0)); }
  btCompoundShape* twoBoxes() {
    auto* c = new btCompoundShape;
    c->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.6f, 0, 0)),
                     keep(new btBoxShape(btVector3(0.5f, 0.3f, 0.4f))));
    c->addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(0.6f, 0.1f, 0)),
                     keep(new btBoxShape(btVector3(0.3f, 0.3f, 0.3f))));
    return c;
  }
};

template <class D>
std::function<void(int)> compoundLandsSleepsAndIsWoken(Rig<D>& r) {
  r.ground();
  btRigidBody* machine = r.body(5, r.twoBoxes(), btVector3(0, 2, 0));
  r.body(1, new btSphereShape(0.4f), btVector3(3, 1, 0));
  return [machine](int step) {
    if (step == 250) machine->applyCentralImpulse(btVector3(8, 20, 0));
  };
}

// Two overlapping boxes joined at a point, told not to collide (the joint keeps them
// apart or not): only the ground pushes on them.
template <class D>
std::function<void(int)> jointBodiesThatIgnoreEachOther(Rig<D>& r) {
  r.ground();
  btRigidBody* a = r.body(1, new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0, 2, 0));
  btRigidBody* b = r.body(1, new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), btVector3(0.8f, 2.3f, 0));
  auto joint = std::make_shared<btPoint2PointConstraint>(*a, *b, btVector3(0.4f, 0.15f, 0),
                                                         btVector3(-0.4f, -0.15f, 0));
  r.world.addConstraint(joint.get(), true);
  return [&r, joint](int step) {
    if (step == 199) r.world.removeConstraint(joint.get());
  };
}

template <class D>
std::function<void(int)> triggerOverAFallingCompound(Rig<D>& r) {
  r.ground();
  auto* trigger = new btCollisionObject;
  trigger->setCollisionShape(r.keep(new btBoxShape(btVector3(1, 0.5f, 1))));
  trigger->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 2.5f, 0)));
  trigger->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  r.objects.emplace_back(trigger);
  r.world.addCollisionObject(trigger);
  r.body(2, r.twoBoxes(), btVector3(0, 4, 0));
  return [](int) {};
}

struct Scene {
  const char* what;
  int steps;
  std::function<std::function<void(int)>(Rig<btCollisionDispatcher>&)> bullet;
  std::function<std::function<void(int)>(Rig<Dispatcher>&)> ours;
};

#define SCENE(name, steps) \
  Scene { #name, steps, name < btCollisionDispatcher>, name < Dispatcher> }

template <class T>
bool same(const T& x, const T& y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

bool sameBits(const btCollisionObject& a, const btCollisionObject& b) {
  if (!same(a.getWorldTransform(), b.getWorldTransform()) || a.getActivationState() != b.getActivationState())
    return false;
  const btRigidBody* ra = btRigidBody::upcast(&a);
  const btRigidBody* rb = btRigidBody::upcast(&b);
  return !ra || (same(ra->getLinearVelocity(), rb->getLinearVelocity()) &&
                 same(ra->getAngularVelocity(), rb->getAngularVelocity()));
}

bool samePoints(const btPersistentManifold& a, const btPersistentManifold& b) {
  if (a.getNumContacts() != b.getNumContacts()) return false;
  for (int p = 0; p < a.getNumContacts(); ++p) {
    const btManifoldPoint& x = a.getContactPoint(p);
    const btManifoldPoint& y = b.getContactPoint(p);
    if (!same(x.m_positionWorldOnB, y.m_positionWorldOnB) || !same(x.m_normalWorldOnB, y.m_normalWorldOnB) ||
        !same(x.m_distance1, y.m_distance1) || !same(x.m_appliedImpulse, y.m_appliedImpulse) ||
        x.m_index0 != y.m_index0 || x.m_index1 != y.m_index1 || x.m_lifeTime != y.m_lifeTime)
      return false;
  }
  return true;
}

TEST(DispatcherTest, FindsTheSameContactsAsBulletsPass) {
  const Scene scenes[] = {
      SCENE(compoundLandsSleepsAndIsWoken, 400),
      SCENE(jointBodiesThatIgnoreEachOther, 200),
      SCENE(triggerOverAFallingCompound, 200),
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.what);
    Rig<btCollisionDispatcher> bullet;
    Rig<Dispatcher> ours;
    auto before0 = s.bullet(bullet);
    auto before1 = s.ours(ours);
    int touching = 0;
    for (int step = 0; step < s.steps; ++step) {
      before0(step);
      before1(step);
      bullet.world.stepSimulation(0.02f, 0, 0.02f);
      ours.world.stepSimulation(0.02f, 0, 0.02f);
      ASSERT_EQ(bullet.dispatcher.getNumManifolds(), ours.dispatcher.getNumManifolds())
          << "after step " << step;
      for (int m = 0; m < bullet.dispatcher.getNumManifolds(); ++m) {
        touching += bullet.dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0;
        ASSERT_TRUE(samePoints(*bullet.dispatcher.getManifoldByIndexInternal(m),
                               *ours.dispatcher.getManifoldByIndexInternal(m)))
            << "manifold " << m << " after step " << step;
      }
      for (std::size_t i = 0; i < bullet.objects.size(); ++i)
        ASSERT_TRUE(sameBits(*bullet.objects[i], *ours.objects[i]))
            << "object " << i << " after step " << step;
    }
    EXPECT_GT(touching, 0);
  }
}

}  // namespace
