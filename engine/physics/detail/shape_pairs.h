// Collision algorithms for the pairs our scenes are full of, in place of Bullet's defaults:
// a sphere against a box, exactly (Bullet sends it through its general convex test, an
// iterative search that every wheel collider pays each step against the ground and every
// box volume it is near), and a box against a trigger box, where only whether and how deep
// they overlap counts (Bullet clips the two boxes into up to eight contact points).
#pragma once

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>

namespace engine::physics::detail {

// The nearest points of a sphere (centre `center`, `radius` metres) and a box (half edge
// lengths `half` metres, posed by `box`), as Bullet reports a contact: the point on the
// box's surface, the unit normal there pointing out towards the sphere, and the distance
// between the surfaces along it (negative when they overlap). A centre inside the box
// leaves through the nearest face.
struct SphereBoxContact {
  btVector3 pointOnBox;
  btVector3 normal;
  btScalar distance;
};
SphereBoxContact sphereBoxContact(const btVector3& center, btScalar radius, const btTransform& box,
                                  const btVector3& half);

// What our algorithms share: a manifold of their own with `first` as its body 0, as
// Bullet's own algorithms keep one (the manifolds are where the world reads which
// colliders touch).
class PairAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  PairAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                const btCollisionObjectWrapper* body1, const btCollisionObject* first, const btCollisionObject* second);
  ~PairAlgorithm() override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override;

 protected:
  btPersistentManifold* manifold_ = nullptr;
};

// With a trigger on either side (and neither a compound's child) its manifold holds just
// this step's point, when within the contact threshold.
class SphereBoxAlgorithm : public PairAlgorithm {
 public:
  SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                     const btCollisionObjectWrapper* body1, bool swapped);
  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override;

  // Registered for both orders of the pair; `swapped` when the box comes first.
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
  };

 private:
  bool swapped_;
};

// How far apart two boxes are along the axis that separates them most (negative: how deep
// they overlap along the axis that needs the least push), of the fifteen that decide
// whether two boxes meet; `normal` is that axis in world space, pointing from b towards a.
// Overlapping, this is the exact depth; apart, it is at most the true distance. Once a
// face axis shows them more than `enough` apart the edge axes are not looked at.
struct BoxSeparation {
  btScalar distance;
  btVector3 normal;
};
BoxSeparation boxSeparation(const btTransform& a, const btVector3& halfA, const btTransform& b,
                            const btVector3& halfB, btScalar enough = BT_LARGE_FLOAT);

// Box against box when at least one of them is a trigger: overlapping, one point at the
// depth of the overlap; apart but within the contact threshold, Bullet's own box test, so a
// pair that has touched lasts exactly as long as it did; farther apart, nothing.
class TriggerBoxAlgorithm : public PairAlgorithm {
 public:
  TriggerBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
                      const btCollisionObjectWrapper* body1);
  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override;

  // Box pairs with a trigger on either side get this algorithm; solid ones Bullet's own.
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
    btBoxBoxCollisionAlgorithm::CreateFunc solid;
  };
};

}  // namespace engine::physics::detail
