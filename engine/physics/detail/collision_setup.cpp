#include "engine/physics/detail/collision_setup.h"

#include <LinearMath/btPoolAllocator.h>

#include <mutex>
#include <vector>

namespace engine::physics::detail {

namespace {
// Setups handed back, shared by the worlds of every thread (scenes load on other threads).
struct Spares {
  std::mutex mutex;
  std::vector<std::unique_ptr<CollisionSetup>> setups;
};

// Never destroyed: a world torn down during the program's exit may still hand one back.
Spares& spares() {
  static Spares* const instance = new Spares;
  return *instance;
}
}  // namespace

CollisionSetup::CollisionSetup() {
  dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
  dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxBox);
  useCompoundPairs(dispatcher, config, compoundFirst, compoundSecond);
}

bool CollisionSetup::idle() {
  auto whole = [](const btPoolAllocator* pool) { return pool->getFreeCount() == pool->getMaxCount(); };
  return dispatcher.getNumManifolds() == 0 && whole(config.getPersistentManifoldPool()) &&
         whole(config.getCollisionAlgorithmPool());
}

void ReturnSetup::operator()(CollisionSetup* setup) const {
  std::unique_ptr<CollisionSetup> owned(setup);
  if (!owned->idle()) return;
  Spares& s = spares();
  std::lock_guard lock(s.mutex);
  s.setups.push_back(std::move(owned));
}

SetupLease leaseCollisionSetup() {
  Spares& s = spares();
  {
    std::lock_guard lock(s.mutex);
    if (!s.setups.empty()) {
      SetupLease setup(s.setups.back().release());
      s.setups.pop_back();
      return setup;
    }
  }
  return SetupLease(new CollisionSetup);
}

}  // namespace engine::physics::detail
