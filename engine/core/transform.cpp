#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"

namespace engine {
namespace {
// The [0, 360) triple equivalent to `d`, with pitch folded into ±90 as a read-back gives it.
Vec3 canonicalEuler(Vec3 d) {
  float pitch = wrapDegrees(d.x);
  if (pitch > 90.0f && pitch < 270.0f) {
    return {wrapDegrees(180.0f - pitch), wrapDegrees(d.y + 180.0f), wrapDegrees(d.z + 180.0f)};
  }
  return {pitch, wrapDegrees(d.y), wrapDegrees(d.z)};
}

bool uniform(Vec3 s) { return s.x == s.y && s.y == s.z; }
bool isIdentity(Quat q) { return q.x == 0 && q.y == 0 && q.z == 0 && (q.w == 1 || q.w == -1); }

// Row-major 3×3: rotation(q) × diag(s).
void rotationTimesScale(Quat q, Vec3 s, float* m) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  const float r[9] = {1 - 2 * (yy + zz), 2 * (xy - wz),     2 * (xz + wy),
                      2 * (xy + wz),     1 - 2 * (xx + zz), 2 * (yz - wx),
                      2 * (xz - wy),     2 * (yz + wx),     1 - 2 * (xx + yy)};
  const float sc[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 9; ++i) m[i] = r[i] * sc[i % 3];
}

void multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}
}  // namespace

void Transform::staleSubtree() const {
  worldStale_ = true;
  for (auto& child : owner_.children_)
    if (!child->transform_.worldStale_) child->transform_.staleSubtree();
}

Vec3 Transform::placeInWorld(Vec3 local) const {
  const World& w = world();
  if (worldConformal_) return w.position + w.rotation.rotate(Vec3::scale(w.scale, local));
  const float* m = w.linear;
  return w.position + Vec3{m[0] * local.x + m[1] * local.y + m[2] * local.z,
                           m[3] * local.x + m[4] * local.y + m[5] * local.z,
                           m[6] * local.x + m[7] * local.y + m[8] * local.z};
}

void Transform::refreshWorld() const {
  const GameObject* parent = owner_.parent();
  if (!parent) {
    world_.position = localPosition_;
    world_.rotation = localRotation_;
    world_.scale = localScale_;
    worldConformal_ = true;
    worldStale_ = false;
    return;
  }
  const Transform& up = parent->transform_;
  const World& pw = up.world();
  world_.position = up.placeInWorld(localPosition_);
  world_.rotation = pw.rotation * localRotation_;
  world_.scale = Vec3::scale(pw.scale, localScale_);
  // A uniform scale commutes with any rotation, and any scale with none.
  worldConformal_ = up.worldConformal_ && (uniform(pw.scale) || isIdentity(localRotation_));
  if (!worldConformal_) {
    float parentLinear[9], local[9];
    if (up.worldConformal_) rotationTimesScale(pw.rotation, pw.scale, parentLinear);
    else std::copy(pw.linear, pw.linear + 9, parentLinear);
    rotationTimesScale(localRotation_, localScale_, local);
    multiply(parentLinear, local, world_.linear);
  }
  worldStale_ = false;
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
