#include "engine/core/transform.h"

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
}  // namespace

void Transform::renormalizeRotation() {
  localRotation_ = localRotation_.normalized();
  changed();
}

void Transform::staleSubtree() const {
  // A fresh pose sits below no transform whose subtree is all stale, so every change that
  // reaches it passes here.
  if (!worldStale_ && poseWatch_) *poseWatch_ = true;
  worldStale_ = subtreeStale_ = true;
  for (auto& child : owner_.children_)
    if (!child->transform_.subtreeStale_) child->transform_.staleSubtree();
}

void Transform::refreshWorld() const {
  // The chain is walked in the same order as always, so a cached pose has the same bits
  // as one walked on every read; recorded solutions replay alike. Stale poses above are
  // left to their own reads: refreshing each of them as well would walk a deep chain once
  // per level.
  const GameObject* parent = owner_.parent();
  Vec3 p = localPosition_;
  Quat q = localRotation_;
  Vec3 s = localScale_;
  for (const GameObject* a = parent; a; a = a->parent()) {
    const Transform& t = a->transform_;
    p = t.localPosition_ + t.localRotation_.rotate(Vec3::scale(t.localScale_, p));
    q = t.localRotation_ * q;
    s = Vec3::scale(t.localScale_, s);
  }
  world_ = {p, q, s};
  worldStale_ = false;
  // Those above with every pose below them stale have this fresh one below them now. The
  // flag is set on a whole subtree at once, so the ones set on this chain lie together
  // from here up.
  for (const Transform* t = this; t->subtreeStale_;) {
    t->subtreeStale_ = false;
    const GameObject* up = t->owner_.parent();
    if (!up) break;
    t = &up->transform_;
  }
}

Vec3 Transform::localEulerAngles() const {
  if (eulerVersion_ != version_) {
    eulerCache_ = localRotation_.toEuler();
    eulerVersion_ = version_;
  }
  return eulerCache_;
}

void Transform::setLocalEulerAngles(Vec3 degrees) {
  localRotation_ = Quat::euler(degrees);
  Vec3 canonical = canonicalEuler(degrees);
  changed();
  // At exactly ±90 pitch yaw and roll are interchangeable; keep the matrix's reading.
  if (canonical.x != 90.0f && canonical.x != 270.0f) {
    eulerCache_ = canonical;
    eulerVersion_ = version_;
  }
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
