// Bullet's collision configuration and dispatcher, with our pair algorithms registered.
// Making them costs more than a small scene's first steps (Bullet clears its pools and
// fills its tables of pair algorithms, one per pair of shape types), and a run makes a
// world per scene: a world that goes away hands its setup to the next one made, on any
// thread, once none of its manifolds or pair algorithms is in use.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>

#include "engine/physics/detail/compound_pair.h"
#include "engine/physics/detail/dispatcher.h"
#include "engine/physics/detail/shape_pairs.h"

namespace engine::physics::detail {

struct CollisionSetup {
  CollisionSetup();
  CollisionSetup(const CollisionSetup&) = delete;
  CollisionSetup& operator=(const CollisionSetup&) = delete;

  // Every manifold and pair algorithm is back in its pool: nothing refers to the setup.
  bool idle();

  // Bullet clears its manifold and pair-algorithm pools when a configuration is made; our
  // scenes keep a few dozen pairs at most (every level solution together: 26 pairs, 22
  // manifolds at once); more come from the heap.
  static btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    // The pool's blocks hold our algorithms too.
    info.m_customCollisionAlgorithmMaxElementSize = static_cast<int>(sizeof(CompoundPairAlgorithm));
    return info;
  }
  btDefaultCollisionConfiguration config{poolSizes()};
  // Our own algorithms for sphere-box pairs and box pairs with a trigger (shape_pairs.h).
  SphereBoxAlgorithm::CreateFunc sphereBox{false}, boxSphere{true};
  TriggerBoxAlgorithm::CreateFunc boxBox;
  // A compound against any other kind of shape (compound_pair.h).
  CompoundPairAlgorithm::CreateFunc compoundFirst{false}, compoundSecond{true};
  Dispatcher dispatcher{&config};
};

// Hands a setup back for reuse when it is idle, else deletes it.
struct ReturnSetup {
  void operator()(CollisionSetup* setup) const;
};
using SetupLease = std::unique_ptr<CollisionSetup, ReturnSetup>;

// A setup handed back earlier, or a new one.
SetupLease leaseCollisionSetup();

}  // namespace engine::physics::detail
