// Bullet's dynamics world with the per-step stages our scenes make idle done cheaply. Our
// worlds hold a handful of objects, one or two of them awake, and most steps have no
// contact to solve: Bullet would still run its solver over every awake body and search for
// swept contacts that no body asks for. The stages keep Bullet's order and results.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <vector>

namespace engine::physics::detail {

class StepWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  // Islands as Bullet builds them; awake bodies without a contact or joint to solve get
  // what the solver would give them (their forces' impulse), without its set-up.
  void solveConstraints(btContactSolverInfo& info) override;
  // Bullet's pass over the bounds of awake objects, without its calls for each object.
  void updateAabbs() override;

 protected:
  // Bullet's damping and predicted poses, with the damping factors kept: they are powers
  // that come out the same for the same drag and step, and a step asks for them per body.
  void predictUnconstraintMotion(btScalar timeStep) override;
  // Swept contacts are only made for bodies with a motion threshold (none of ours).
  void createPredictiveContacts(btScalar timeStep) override;
  // When no pair of moving solids overlaps, every island holds one object: its tags are
  // stamped directly, without Bullet's union-find and sorting.
  void calculateSimulationIslands() override;

 private:
  struct Batch;
  // Bullet's island building and handing over, for islands of one object each.
  void solveSingles(Batch& batch);

  // What Bullet's damping multiplies a velocity by: (1 - damping) to the power of the step.
  btScalar dampingFactor(btScalar damping, btScalar timeStep);

  // The last few factors worked out, each with the damping and step it is for.
  struct Damping {
    btScalar damping, step, factor;
  };
  std::vector<Damping> dampings_;
  std::size_t nextDamping_ = 0;  // the one a new factor replaces, once the list is full

  bool singles_ = false;  // this step's islands hold one object each
  btAlignedObjectArray<btPersistentManifold*> islandManifolds_;
  // The awake islands' bodies and manifolds gathered for one solver call, kept for their room.
  std::vector<btCollisionObject*> bodies_;
  std::vector<btPersistentManifold*> manifolds_;
};

}  // namespace engine::physics::detail
