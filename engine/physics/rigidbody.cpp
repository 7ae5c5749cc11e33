/*
 * Keeps a body's settings in the component and passes changes on to Bullet while the body is in a
 * world. slot_ decides where motion lives: with a slot, velocities are read from the Bullet body;
 * without one, from the stored fields. Attaching and detaching hand the component to the
 * BulletWorld, which is a friend and can reach those fields.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/physics/detail/bullet_world.h"
#include "engine/physics/world.h"

namespace engine::physics {
namespace {
void notify(Rigidbody& rb) {
  if (!rb.inWorld()) return;
  // The lookup may find no world, in which case the new value simply stays in the component.
  if (World* w = Engine::current().findSystem<World>()) detail::bulletOf(*w).settingsChanged(rb);
}
}  // namespace

Rigidbody::~Rigidbody() = default;

void Rigidbody::setMass(float kg) {
  // Bullet treats a massless body as static; keep dynamic bodies dynamic.
  mass_ = std::max(kg, 1e-4f);
  notify(*this);
}

void Rigidbody::setKinematic(bool kinematic) {
  if (kinematic == kinematic_) return;
  kinematic_ = kinematic;
  // Clears only the stored velocities; the live body is reached through notify, so the flag and
  // these fields must be set before it.
  if (kinematic) velocity_ = angularVelocity_ = {};
  notify(*this);
}

void Rigidbody::setDrag(float perSecond) {
  drag_ = std::max(perSecond, 0.0f);
  notify(*this);
}

void Rigidbody::setAngularDrag(float perSecond) {
  angularDrag_ = std::max(perSecond, 0.0f);
  notify(*this);
}

void Rigidbody::setUseGravity(bool use) {
  if (use == useGravity_) return;
  useGravity_ = use;
  notify(*this);
}

Vec3 Rigidbody::velocity() const {
  return slot_ ? detail::fromBt(slot_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
  if (kinematic_) return;
  velocity_ = v;
  if (!slot_) return;
  slot_->body->setLinearVelocity(detail::toBt(v));
  // Bullet puts resting bodies to sleep and does not simulate them, so a new velocity must wake
  // the body to take effect.
  slot_->body->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  return slot_ ? detail::fromBt(slot_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  if (kinematic_) return;
  angularVelocity_ = w;
  if (!slot_) return;
  slot_->body->setAngularVelocity(detail::toBt(w));
  slot_->body->activate(true);
}

void Rigidbody::applyImpulse(Vec3 impulse) {
  if (kinematic_) return;
  if (!slot_) {
    // Without a Bullet body the impulse becomes a velocity change at once: 10 N·s on 4 kg adds 2.5
    // m/s. A later setMass does not rescale it.
    velocity_ += impulse * (1 / mass_);
    return;
  }
  slot_->body->applyCentralImpulse(detail::toBt(impulse));
  slot_->body->activate(true);
}

void Rigidbody::attachToSystems() { detail::bulletOf(World::get()).add(*this); }

void Rigidbody::detachFromSystems() {
  if (World* w = Engine::current().findSystem<World>()) detail::bulletOf(*w).remove(*this);
}

void Rigidbody::describe(TypeBuilder<Rigidbody>& t) {
  t.property("mass", &Rigidbody::mass, &Rigidbody::setMass)
      .positive()
      .property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setKinematic)
      .property("drag", &Rigidbody::drag, &Rigidbody::setDrag)
      .property("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag)
      .property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity);
}

}  // namespace engine::physics
