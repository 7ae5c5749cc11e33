// Bullet's algorithm for a compound shape against another shape, with the work it repeats
// done once. For each child it meets, Bullet works out the child's world pose and bounds
// and the other shape's bounds, and after the tests does it all again for every child to
// see whether its child algorithm is still wanted, each pose through an out-of-line
// transform product. Our moving bodies are compounds of a few boxes, against the ground,
// triggers and walls, every step. The algorithm here tests the same children in the same
// order with the same child algorithms, so the contacts come out the same.
#pragma once

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <btBulletCollisionCommon.h>

#include <vector>

namespace engine::physics::detail {

class CompoundPairAlgorithm final : public btCompoundCollisionAlgorithm {
 public:
  using btCompoundCollisionAlgorithm::btCompoundCollisionAlgorithm;

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override;

  // Registered for both orders of the pair; `swapped` when the compound comes second.
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
  };

 private:
  // A child's world pose and bounds, worked out at most once a step.
  struct Child {
    btTransform pose;
    btVector3 low, high;
    unsigned pass = 0;  // the pass that worked them out
  };
  struct Pass;

  // Kept small: it lives in Bullet's pool of pair algorithms.
  std::vector<Child> children_;
  unsigned passes_ = 0;
};

// Has `dispatcher` take the algorithm here for every pair that `config` gives Bullet's
// compound algorithm (a compound against any other kind of shape), in either order; not
// when the blocks of the configuration's pool of pair algorithms are too small for it.
void useCompoundPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                      CompoundPairAlgorithm::CreateFunc& first, CompoundPairAlgorithm::CreateFunc& second);

}  // namespace engine::physics::detail
