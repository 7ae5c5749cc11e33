// Shared by the tests that hold a piece of ours against Bullet's own: two Bullet worlds
// that differ only in their dispatcher, stepped side by side and compared bit for bit.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace bullet_rig {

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
  template <class S>
  S* keep(S* s) {
    shapes.emplace_back(s);
    return s;
  }
  // Bodies come a little turned, so boxes land on an edge.
  btRigidBody* body(btScalar mass, btCollisionShape* shape, btVector3 at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
    b->setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 1).normalized(), 0.3f), at));
    objects.emplace_back(b);
    world.addRigidBody(b);
    return b;
  }
  btRigidBody* ground() {
    auto* b = body(0, keep(new btBoxShape(btVector3(20, 0.5f, 20))), btVector3(0, -0.5f, 0));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    return b;
  }
  btCollisionObject* trigger(btCollisionShape* shape, btVector3 at) {
    auto* t = new btCollisionObject;
    t->setCollisionShape(keep(shape));
    t->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    t->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
    objects.emplace_back(t);
    world.addCollisionObject(t);
    return t;
  }
  // A machine's body: two boxes side by side, one turned, and a ball below (with the
  // compound's bounds tree, or without).
  btCompoundShape* machine(bool tree = true) {
    auto* c = keep(new btCompoundShape(tree));
    c->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.6f, 0, 0)),
                     keep(new btBoxShape(btVector3(0.5f, 0.3f, 0.4f))));
    c->addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(0.6f, 0.1f, 0)),
                     keep(new btBoxShape(btVector3(0.3f, 0.3f, 0.3f))));
    c->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.4f, 0.2f)),
                     keep(new btSphereShape(0.25f)));
    return c;
  }
};

// A scene built the same in both worlds; the function it returns runs before each step
// (forces, moves).
template <class Bullet, class Ours>
struct Scene {
  const char* what;
  int steps;
  std::function<std::function<void(int)>(Rig<Bullet>&)> bullet;
  std::function<std::function<void(int)>(Rig<Ours>&)> ours;
};

template <class T>
bool same(const T& x, const T& y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

inline bool sameBits(const btCollisionObject& a, const btCollisionObject& b) {
  if (!same(a.getWorldTransform(), b.getWorldTransform()) || a.getActivationState() != b.getActivationState())
    return false;
  const btRigidBody* ra = btRigidBody::upcast(&a);
  const btRigidBody* rb = btRigidBody::upcast(&b);
  return !ra || (same(ra->getLinearVelocity(), rb->getLinearVelocity()) &&
                 same(ra->getAngularVelocity(), rb->getAngularVelocity()));
}

inline bool samePoints(const btPersistentManifold& a, const btPersistentManifold& b) {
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

// Steps each scene in both worlds: the same manifolds with the same points, and the same
// bits in every object, after every step; and some points to compare.
template <class Bullet, class Ours>
void expectSameSteps(const std::vector<Scene<Bullet, Ours>>& scenes) {
  for (const auto& s : scenes) {
    SCOPED_TRACE(s.what);
    Rig<Bullet> bullet;
    Rig<Ours> ours;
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
      ASSERT_EQ(bullet.objects.size(), ours.objects.size());
      for (std::size_t i = 0; i < bullet.objects.size(); ++i)
        ASSERT_TRUE(sameBits(*bullet.objects[i], *ours.objects[i]))
            << "object " << i << " after step " << step;
    }
    EXPECT_GT(touching, 0);
  }
}

}  // namespace bullet_rig
