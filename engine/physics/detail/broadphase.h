// Bullet's tree broadphase with its bounds update done cheaply. Most steps move one or two
// objects of a small world, and each move Bullet files walks both of its trees for the
// leaves the new bounds meet, through a general tree-against-tree walk and a virtual call
// per leaf. The update here files the bounds as Bullet does and walks the trees in Bullet's
// order, so the same pairs reach the pair cache in the same order.
#pragma once

#include <btBulletCollisionCommon.h>

#include <vector>

namespace engine::physics::detail {

// Bullet's pair cache, able to tell cheaply whether it holds a pair.
class PairCache : public btHashedOverlappingPairCache {
 public:
  bool holds(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const;
};

class Broadphase final : public btDbvtBroadphase {
 public:
  // Pairs go to `pairs`, which outlives the broadphase.
  explicit Broadphase(PairCache& pairs) : btDbvtBroadphase(&pairs), pairs_(pairs) {}

  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;

 private:
  // Offers the pair cache each leaf of the tree under `root` whose bounds meet `leaf`'s.
  void pairWith(const btDbvtNode* root, const btDbvtNode* leaf);

  PairCache& pairs_;
  // The walk's nodes to visit, kept for its room.
  std::vector<const btDbvtNode*> stack_ = std::vector<const btDbvtNode*>(64);
};

}  // namespace engine::physics::detail
