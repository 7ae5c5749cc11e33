// Bullet's collision dispatcher with its pass over the pairs done directly. Each step
// Bullet hands every pair through a callback object, a near callback and a virtual check
// whether the pair needs a test; most of our pairs are between sleeping and static
// colliders and need none. The pass here looks at the pairs in the cache's order and tests
// the same ones with the same algorithms, so the contacts come out the same.
#pragma once

#include <btBulletCollisionCommon.h>

namespace engine::physics::detail {

class Dispatcher final : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;

  void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;

 private:
  // Bullet's default near callback for one pair, one side of it awake.
  void collide(btBroadphasePair& pair, btCollisionObject& o0, btCollisionObject& o1,
               const btDispatcherInfo& info);
};

}  // namespace engine::physics::detail
