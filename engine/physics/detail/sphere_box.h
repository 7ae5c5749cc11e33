// Sphere against box, exactly. Bullet's default configuration sends this pair through its
// general convex test (GJK), an iterative search that every wheel collider pays each step
// against the ground and every box volume it is near.
#pragma once

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>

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

class SphereBoxAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  SphereBoxAlgorithm(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* sphere,
                     const btCollisionObjectWrapper* box, bool swapped);
  ~SphereBoxAlgorithm() override;

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& info, btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override;

  // Registered for both orders of the pair; `swapped` when the box comes first.
  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
  };

 private:
  btPersistentManifold* manifold_ = nullptr;
  bool ownManifold_ = false;
  bool swapped_;
};

}  // namespace engine::physics::detail
