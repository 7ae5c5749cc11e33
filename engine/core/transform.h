// Local pose of a GameObject and its world pose through the parent chain.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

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
  void setLocalPosition(Vec3 p) {
    localPosition_ = p;
    changed();
  }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q) {
    // Products of unit rotations stay unit within float precision for many steps; only a
    // drift past that is worth the square root. Inline: spinning parts set this every frame.
    float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    localRotation_ = std::abs(n2 - 1.0f) <= kUnitTolerance ? q : q.normalized();
    eulerCacheValid_ = false;
    changed();
  }
  // Degrees, Y-X-Z order, each read back in [0, 360).
  Vec3 localEulerAngles() const;
  void setLocalEulerAngles(Vec3 degrees);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) {
    localScale_ = s;
    changed();
  }

  Vec3 position() const { return world().position; }
  void setPosition(Vec3 world);
  Quat rotation() const { return world().rotation; }
  void setRotation(Quat world);
  Vec3 eulerAngles() const;
  void setEulerAngles(Vec3 degrees);
  // Product of the scales up the chain (exact only without rotated non-uniform parents).
  Vec3 lossyScale() const { return world().scale; }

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
  friend class GameObject;
  friend class Engine;

  // |q|² this close to 1 counts as unit length: a few float roundings of a product of units.
  static constexpr float kUnitTolerance = 8 * std::numeric_limits<float>::epsilon();

  // The world pose, walked up the chain on the first read after a change there.
  struct World {
    Vec3 position;
    Quat rotation;
    Vec3 scale = Vec3::one();
  };

  void changed() {
    ++version_;
    if (!worldStale_) staleSubtree();
  }
  // Marks this transform and its descendants for recomputing. A stale transform's
  // descendants are all stale, so the walk stops at the first one already marked.
  void staleSubtree() const;
  const World& world() const {
    if (worldStale_) refreshWorld();
    return world_;
  }
  void refreshWorld() const;

  // What a write touches comes first and together, so a write touches few cache lines.
  Quat localRotation_{};
  std::uint64_t version_ = 0;
  mutable bool eulerCacheValid_ = true;
  mutable bool worldStale_ = true;
  Vec3 localPosition_{};
  Vec3 localScale_ = Vec3::one();
  GameObject& owner_;
  // Euler angles as last set, canonicalised, so a value written reads back exactly.
  mutable Vec3 eulerCache_{};
  mutable World world_;
};

}  // namespace engine
