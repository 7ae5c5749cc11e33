// Local pose of a GameObject and its world pose through the parent chain.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q);
  // Degrees, Y-X-Z order, each read back in [0, 360).
  Vec3 localEulerAngles() const;
  void setLocalEulerAngles(Vec3 degrees);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);

  Vec3 position() const;
  void setPosition(Vec3 world);
  Quat rotation() const;
  void setRotation(Quat world);
  Vec3 eulerAngles() const;
  void setEulerAngles(Vec3 degrees);
  // Product of the scales up the chain (exact only without rotated non-uniform parents).
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation().rotate(Vec3::forward()); }
  Vec3 right() const { return rotation().rotate(Vec3::right()); }
  Vec3 up() const { return rotation().rotate(Vec3::up()); }

  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation().rotate(local); }

  // Moves by `delta` in world space.
  void translate(Vec3 delta) { setPosition(position() + delta); }
  // Rotates by Euler degrees about the local axes.
  void rotateLocal(Vec3 degrees) { setLocalRotation(localRotation_ * Quat::euler(degrees)); }

  // Changes with every write to this transform; physics uses it to notice moves from code.
  std::uint64_t version() const { return version_; }

 private:
  void changed() { ++version_; }

  GameObject& owner_;
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_ = Vec3::one();
  // Euler angles as last set, canonicalised, so a value written reads back exactly.
  mutable Vec3 eulerCache_{};
  mutable bool eulerCacheValid_ = true;
  std::uint64_t version_ = 0;
};

}  // namespace engine
