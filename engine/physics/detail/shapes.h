// The shapes of our colliders and bodies whose bounds Bullet asks for many times a step
// (each moving body's bounds, each pair of a compound's child and another shape). Bullet's
// own bounds make a virtual call for the margin, three times over for a compound or a
// ball; these work out the same bounds, by the same arithmetic, without them.
#pragma once

#include <btBulletCollisionCommon.h>

namespace engine::physics::detail {

class BoxShape final : public btBoxShape {
 public:
  explicit BoxShape(const btBoxShape& box) : btBoxShape(box) {}
  void getAabb(const btTransform& pose, btVector3& low, btVector3& high) const override;
};

class SphereShape final : public btSphereShape {
 public:
  explicit SphereShape(btScalar radius) : btSphereShape(radius) {}
  void getAabb(const btTransform& pose, btVector3& low, btVector3& high) const override;
};

class CompoundShape final : public btCompoundShape {
 public:
  void getAabb(const btTransform& pose, btVector3& low, btVector3& high) const override;
};

}  // namespace engine::physics::detail
