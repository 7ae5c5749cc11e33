#include "engine/core/transform.h"

#include <cmath>
#include <limits>

#include "engine/core/game_object.h"

namespace engine {
namespace {
// |q|² this close to 1 counts as unit length: a few float roundings of a product of units.
constexpr float kUnitTolerance = 8 * std::numeric_limits<float>::epsilon();

// The [0, 360) triple equivalent to `d`, with pitch folded into ±90 as a read-back gives it.
Vec3 canonicalEuler(Vec3 d) {
  float pitch = wrapDegrees(d.x);
  if (pitch > 90.0f && pitch < 270.0f) {
    return {wrapDegrees(180.0f - pitch), wrapDegrees(d.y + 180.0f), wrapDegrees(d.z + 180.0f)};
  }
  return {pitch, wrapDegrees(d.y), wrapDegrees(d.z)};
}
}  // namespace

void Transform::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  changed();
}

void Transform::setLocalRotation(Quat q) {
  // Products of unit rotations stay unit within float precision for many steps; only a
  // drift past that is worth the square root.
  float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  localRotation_ = std::abs(n2 - 1.0f) <= kUnitTolerance ? q : q.normalized();
  eulerCacheValid_ = false;
  changed();
}

Vec3 Transform::localEulerAngles() const {
  if (!eulerCacheValid_) {
    eulerCache_ = localRotation_.toEuler();
    eulerCacheValid_ = true;
  }
  return eulerCache_;
}

void Transform::setLocalEulerAngles(Vec3 degrees) {
  localRotation_ = Quat::euler(degrees);
  Vec3 canonical = canonicalEuler(degrees);
  // At exactly ±90 pitch yaw and roll are interchangeable; keep the matrix's reading.
  if (canonical.x == 90.0f || canonical.x == 270.0f) {
    eulerCacheValid_ = false;
  } else {
    eulerCache_ = canonical;
    eulerCacheValid_ = true;
  }
  changed();
}

void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  changed();
}

Vec3 Transform::position() const {
  Vec3 p = localPosition_;
  for (GameObject* a = owner_.parent(); a; a = a->parent()) {
    Transform& t = a->transform();
    p = t.localPosition_ + t.localRotation_.rotate(Vec3::scale(t.localScale_, p));
  }
  return p;
}

Quat Transform::rotation() const {
  Quat q = localRotation_;
  for (GameObject* a = owner_.parent(); a; a = a->parent()) q = a->transform().localRotation_ * q;
  return q;
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (GameObject* a = owner_.parent(); a; a = a->parent()) s = Vec3::scale(a->transform().localScale_, s);
  return s;
}

Vec3 Transform::transformPoint(Vec3 local) const {
  return position() + rotation().rotate(Vec3::scale(lossyScale(), local));
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  Vec3 d = rotation().inverse().rotate(world - position());
  Vec3 s = lossyScale();
  return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void Transform::setPosition(Vec3 world) {
  GameObject* parent = owner_.parent();
  setLocalPosition(parent ? parent->transform().inverseTransformPoint(world) : world);
}

void Transform::setRotation(Quat world) {
  GameObject* parent = owner_.parent();
  setLocalRotation(parent ? parent->transform().rotation().inverse() * world : world);
}

Vec3 Transform::eulerAngles() const {
  return owner_.parent() ? rotation().toEuler() : localEulerAngles();
}

void Transform::setEulerAngles(Vec3 degrees) {
  if (owner_.parent()) {
    setRotation(Quat::euler(degrees));
  } else {
    setLocalEulerAngles(degrees);
  }
}

}  // namespace engine
