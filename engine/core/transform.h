// Local pose of a GameObject and its world pose through the parent chain.
#pragma once

#include <bit>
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
    changedKeepingEuler();
  }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q) {
    // Products of unit rotations stay unit within float precision for many steps; only a
    // drift past that is worth the square root. Inline: spinning parts set this every frame.
    localRotation_ = q;
    // The version moves on, and the Euler angles kept for the old one go with it.
    if (nearUnit(q)) [[likely]]
      changed();
    else
      renormalizeRotation();
  }
  // Degrees, Y-X-Z order, each read back in [0, 360).
  Vec3 localEulerAngles() const;
  void setLocalEulerAngles(Vec3 degrees);
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) {
    localScale_ = s;
    changedKeepingEuler();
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
  // Set to true by the first change of this transform's world pose (a write here or above,
  // a new parent) after each read of that pose; null for none. Physics watches the objects
  // of its static colliders this way instead of checking each of them every step.
  void setPoseWatch(bool* changed) { poseWatch_ = changed; }

 private:
  friend class GameObject;
  friend class Engine;

  // |q|² this close to 1 counts as unit length: a few float roundings of a product of units.
  static constexpr float kUnitTolerance = 8 * std::numeric_limits<float>::epsilon();
  // Whether |q|², summed x, y, z, w in that order, lies within kUnitTolerance of 1. Near 1
  // the difference from 1 is exact, so this is a range test, done on the bits: positive
  // floats order as their bit patterns do, and a NaN falls outside.
  static bool nearUnit(Quat q) {
#if defined(__SSE2__)
    __m128 v = _mm_loadu_ps(&q.x);
    __m128 sq = _mm_mul_ps(v, v);
    // Each sum lands in the fresh register of its next term (a sum's operands commute
    // exactly), which spares the copies.
    __m128 n2 = _mm_add_ss(detail::lanes<_MM_SHUFFLE(1, 1, 1, 1)>(sq), sq);
    n2 = _mm_add_ss(detail::lanes<_MM_SHUFFLE(2, 2, 2, 2)>(sq), n2);
    n2 = _mm_add_ss(detail::lanes<_MM_SHUFFLE(3, 3, 3, 3)>(sq), n2);
    auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(n2)));
#else
    auto bits = std::bit_cast<std::uint32_t>(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
#endif
    constexpr auto low = std::bit_cast<std::uint32_t>(1.0f - kUnitTolerance);
    constexpr auto high = std::bit_cast<std::uint32_t>(1.0f + kUnitTolerance);
    return bits - low <= high - low;
  }
  // The rest of setLocalRotation for a drifted rotation. Out of line: rare, and its square
  // root would otherwise cost every caller a stack frame.
  [[gnu::cold, gnu::noinline]] void renormalizeRotation();

  // The world pose, walked up the chain on the first read after a change there.
  struct World {
    Vec3 position;
    Quat rotation;
    Vec3 scale = Vec3::one();
  };

  void changed() {
    ++version_;
    if (!subtreeStale_) staleSubtree();
  }
  // A write that leaves the rotation as it is: Euler angles kept for it stay good.
  void changedKeepingEuler() {
    bool eulerKept = eulerVersion_ == version_;
    changed();
    eulerVersion_ += eulerKept;
  }
  // Marks this transform and its descendants for recomputing. The walk stops where the
  // whole subtree is marked already.
  void staleSubtree() const;
  const World& world() const {
    if (worldStale_) refreshWorld();
    return world_;
  }
  void refreshWorld() const;

  // What a write touches comes first and together, so a write touches few cache lines.
  Quat localRotation_{};
  std::uint64_t version_ = 0;
  mutable bool worldStale_ = true;
  // This pose and every one below it are stale. A pose is worked out from the local ones up
  // the chain alone, so a read leaves the poses above it as they were, stale or not, and
  // clears this flag on them instead.
  mutable bool subtreeStale_ = true;
  // The version whose rotation eulerCache_ holds the angles of; any other: none held.
  mutable std::uint64_t eulerVersion_ = 0;
  Vec3 localPosition_{};
  Vec3 localScale_ = Vec3::one();
  GameObject& owner_;
  // Euler angles as last set, canonicalised, so a value written reads back exactly.
  mutable Vec3 eulerCache_{};
  mutable World world_;
  bool* poseWatch_ = nullptr;
};

}  // namespace engine
