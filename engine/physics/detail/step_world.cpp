// The stages below are altered versions of Bullet Physics' own (btDiscreteDynamicsWorld,
// btSimulationIslandManager, btCollisionWorld), which carry this notice:
//
//   Bullet Continuous Collision Detection and Physics Library
//   Copyright (c) 2003-2009 Erwin Coumans  http://bulletphysics.org
//
//   This software is provided 'as-is', without any express or implied warranty.
//   In no event will the authors be held liable for any damages arising from the use of
//   this software. Permission is granted to anyone to use this software for any purpose,
//   including commercial applications, and to alter it and redistribute it freely,
//   subject to the following restrictions:
//
//   1. The origin of this software must not be misrepresented; you must not claim that you
//      wrote the original software. If you use this software in a product, an
//      acknowledgment in the product documentation would be appreciated but is not
//      required.
//   2. Altered source versions must be plainly marked as such, and must not be
//      misrepresented as being the original software.
//   3. This notice may not be removed or altered from any source distribution.
//
#include "engine/physics/detail/step_world.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace engine::physics::detail {

void StepWorld::updateAabbs() {
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  const bool continuous = getDispatchInfo().m_useContinuous;
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* o = m_collisionObjects[i];
    if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
    btVector3 low, high;
    o->getCollisionShape()->getAabb(o->getWorldTransform(), low, high);
    low -= threshold;
    high += threshold;
    // A moving body's bounds cover where it is headed as well.
    if (continuous && o->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
        !o->isStaticOrKinematicObject()) {
      btVector3 lowAhead, highAhead;
      o->getCollisionShape()->getAabb(o->getInterpolationWorldTransform(), lowAhead, highAhead);
      lowAhead -= threshold;
      highAhead += threshold;
      low.setMin(lowAhead);
      high.setMax(highAhead);
    }
    if (o->isStaticObject() || (high - low).length2() < btScalar(1e12))
      m_broadphasePairCache->setAabb(o->getBroadphaseHandle(), low, high, m_dispatcher1);
    else
      updateSingleAabb(o);  // Bullet's own, which takes the runaway object out of the simulation
  }
}

btScalar StepWorld::dampingFactor(btScalar damping, btScalar timeStep) {
  for (const Damping& d : dampings_)
    if (d.damping == damping && d.step == timeStep) return d.factor;
  const Damping made{damping, timeStep, btPow(btScalar(1) - damping, timeStep)};
  constexpr std::size_t kKept = 8;  // a scene's bodies have a few drags between them
  if (dampings_.size() < kKept) {
    dampings_.push_back(made);
  } else {
    dampings_[nextDamping_] = made;
    nextDamping_ = (nextDamping_ + 1) % kKept;
  }
  return made.factor;
}

void StepWorld::predictUnconstraintMotion(btScalar timeStep) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody& body = *m_nonStaticRigidBodies[i];
    if (body.isStaticOrKinematicObject()) continue;
    // Bullet's applyDamping; its additional damping is never switched on for our bodies.
    body.setLinearVelocity(body.getLinearVelocity() * dampingFactor(body.getLinearDamping(), timeStep));
    body.setAngularVelocity(body.getAngularVelocity() * dampingFactor(body.getAngularDamping(), timeStep));
    body.predictIntegratedTransform(timeStep, body.getInterpolationWorldTransform());
  }
}

void StepWorld::createPredictiveContacts(btScalar timeStep) {
  bool swept = false;
  if (getDispatchInfo().m_useContinuous)
    for (int i = 0; i < m_nonStaticRigidBodies.size() && !swept; ++i)
      swept = m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0;
  if (swept) {
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    return;
  }
  // What Bullet's pass leaves behind when no body sweeps.
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1);
}

// Bullet's island callback: awake islands gathered into one solver call (islands smaller
// than the solver's batch size are not solved one by one).
struct StepWorld::Batch final : btSimulationIslandManager::IslandCallback {
  btContactSolverInfo& info;
  btConstraintSolver& solver;
  btIDebugDraw* debugDraw;
  btDispatcher* dispatcher;
  std::vector<btCollisionObject*>& bodies;
  std::vector<btPersistentManifold*>& manifolds;

  Batch(btContactSolverInfo& i, btConstraintSolver& s, btIDebugDraw* d, btDispatcher* disp,
        std::vector<btCollisionObject*>& b, std::vector<btPersistentManifold*>& m)
      : info(i), solver(s), debugDraw(d), dispatcher(disp), bodies(b), manifolds(m) {}

  void processIsland(btCollisionObject** islandBodies, int numBodies, btPersistentManifold** islandManifolds,
                     int numManifolds, int islandId) override {
    if (islandId < 0 || info.m_minimumSolverBatchSize <= 1) {
      solve(islandBodies, numBodies, islandManifolds, numManifolds);
      return;
    }
    // One by one: islands are mostly one body and no manifold, where a range insert costs more.
    for (int i = 0; i < numBodies; ++i) bodies.push_back(islandBodies[i]);
    for (int i = 0; i < numManifolds; ++i) manifolds.push_back(islandManifolds[i]);
    if (static_cast<int>(manifolds.size()) > info.m_minimumSolverBatchSize) flush();
  }

  void flush() {
    solve(bodies.empty() ? nullptr : bodies.data(), static_cast<int>(bodies.size()),
          manifolds.empty() ? nullptr : manifolds.data(), static_cast<int>(manifolds.size()));
    bodies.clear();
    manifolds.clear();
  }

  void solve(btCollisionObject** group, int numBodies, btPersistentManifold** contacts, int numManifolds) {
    if (!onlyForces(group, numBodies, contacts, numManifolds)) {
      solver.solveGroup(group, numBodies, contacts, numManifolds, nullptr, 0, info, debugDraw, dispatcher);
      return;
    }
    // The solver's result for bodies with nothing to solve: each body's velocity plus the
    // impulse of its forces over the step, summed in the solver's order (its velocity
    // change, zero here, first).
    const btVector3 none(0, 0, 0);
    for (int i = 0; i < numBodies; ++i) {
      group[i]->setCompanionId(-1);
      btRigidBody* body = btRigidBody::upcast(group[i]);
      if (!body || !(body->getInvMass() || body->isKinematicObject())) continue;
      btVector3 linear = body->getLinearVelocity();
      btVector3 angular = body->getAngularVelocity();
      linear += none;
      angular += none;
      body->setLinearVelocity(linear + body->getTotalForce() * body->getInvMass() * info.m_timeStep);
      body->setAngularVelocity(angular +
                               body->getTotalTorque() * body->getInvInertiaTensorWorld() * info.m_timeStep);
    }
  }

  // Whether the solver would only add the bodies' forces: no contact point to solve, no
  // kinematic body (whose velocity it would rewrite), no gyroscopic term.
  static bool onlyForces(btCollisionObject** group, int numBodies, btPersistentManifold** contacts,
                         int numManifolds) {
    for (int i = 0; i < numManifolds; ++i) {
      const btPersistentManifold& m = *contacts[i];
      if (m.getNumContacts() > 0 || m.getBody0()->isKinematicObject() || m.getBody1()->isKinematicObject())
        return false;
    }
    constexpr int kGyroscopic = BT_ENABLE_GYROSCOPIC_FORCE_EXPLICIT | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_WORLD |
                                BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    for (int i = 0; i < numBodies; ++i) {
      const btRigidBody* body = btRigidBody::upcast(group[i]);
      if (body && ((body->getFlags() & kGyroscopic) || body->isKinematicObject())) return false;
    }
    return true;
  }
};

void StepWorld::calculateSimulationIslands() {
  singles_ = getNumConstraints() == 0 && m_predictiveManifolds.size() == 0 &&
             !getDispatchInfo().m_deterministicOverlappingPairs && m_islandManager->getSplitIslands();
  const btOverlappingPairCache& cache = *getPairCache();
  const btBroadphasePair* pairs = cache.getOverlappingPairArrayPtr();
  for (int i = 0, n = cache.getNumOverlappingPairs(); i < n && singles_; ++i) {
    auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
    singles_ = !(o0 && o0->mergesSimulationIslands() && o1 && o1->mergesSimulationIslands());
  }
  if (!singles_) {
    btDiscreteDynamicsWorld::calculateSimulationIslands();
    return;
  }
  // As Bullet's pass leaves them: moving objects numbered in order, each its own island.
  // An island whose one object is not awake falls asleep, as the solver's island pass
  // would decide next (nothing runs in between).
  int island = 0;
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject& o = *m_collisionObjects[i];
    bool moving = !o.isStaticOrKinematicObject();
    o.setIslandTag(moving ? island++ : -1);
    o.setCompanionId(moving ? -1 : -2);
    o.setHitFraction(1);
    int state = o.getActivationState();
    if (moving && state != ACTIVE_TAG && state != DISABLE_DEACTIVATION) o.setActivationState(ISLAND_SLEEPING);
  }
}

namespace {
int islandOf(const btPersistentManifold* m) {
  return m->getBody0()->getIslandTag() >= 0 ? m->getBody0()->getIslandTag() : m->getBody1()->getIslandTag();
}
}  // namespace

void StepWorld::solveSingles(Batch& batch) {
  // The manifolds the islands' solver takes, in the dispatcher's order; awake kinematic
  // bodies wake what they touch on the way, as in Bullet's pass.
  islandManifolds_.resize(0);
  btPersistentManifold** all = m_dispatcher1->getInternalManifoldPointer();
  for (int i = 0, n = m_dispatcher1->getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = all[i];
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (o0->getActivationState() == ISLAND_SLEEPING && o1->getActivationState() == ISLAND_SLEEPING) continue;
    if (o0->isKinematicObject() && o0->getActivationState() != ISLAND_SLEEPING && o0->hasContactResponse())
      o1->activate();
    if (o1->isKinematicObject() && o1->getActivationState() != ISLAND_SLEEPING && o1->hasContactResponse())
      o0->activate();
    if (m_dispatcher1->needsResponse(o0, o1)) islandManifolds_.push_back(m);
  }
  // Sorted by island with Bullet's own sort, so manifolds of one island come in its order.
  islandManifolds_.quickSort(
      [](const btPersistentManifold* a, const btPersistentManifold* b) { return islandOf(a) < islandOf(b); });
  int next = 0;
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* o = m_collisionObjects[i];
    int island = o->getIslandTag();
    if (island < 0) continue;
    int first = next;
    while (next < islandManifolds_.size() && islandOf(islandManifolds_[next]) == island) ++next;
    if (o->isActive())
      batch.processIsland(&o, 1, next > first ? &islandManifolds_[first] : nullptr, next - first, island);
  }
}

void StepWorld::solveConstraints(btContactSolverInfo& info) {
  // Joints need Bullet's own pass, which sorts them onto their islands.
  if (getNumConstraints() > 0) {
    btDiscreteDynamicsWorld::solveConstraints(info);
    return;
  }
  m_constraintSolver->prepareSolve(getNumCollisionObjects(), m_dispatcher1->getNumManifolds());
  Batch batch(info, *m_constraintSolver, getDebugDrawer(), m_dispatcher1, bodies_, manifolds_);
  if (singles_)
    solveSingles(batch);
  else
    m_islandManager->buildAndProcessIslands(m_dispatcher1, this, &batch);
  batch.flush();
  m_constraintSolver->allSolved(info, m_debugDrawer);
}

}  // namespace engine::physics::detail
