/*
 * Keeps a collider's settings and passes its changes, entry and exit to the physics world. The
 * setters only mark the collider's slot, and the next sync before a step or query applies the new
 * values.
 */
#include "engine/physics/collider.h"

#include "engine/core/engine.h"
#include "engine/physics/detail/bullet_world.h"
#include "engine/physics/detail/shape_desc.h"
#include "engine/physics/world.h"

namespace engine::physics {

Collider::~Collider() = default;

void Collider::setCenter(Vec3 local) {
  center_ = local;
  shapeChanged();
}

void Collider::setTrigger(bool trigger) {
  if (trigger == trigger_) return;
  trigger_ = trigger;
  shapeChanged();
}

void Collider::setLayer(Layer layer) {
  if (layer == layer_) return;
  layer_ = layer;
  shapeChanged();
}

void Collider::shapeChanged() {
  // Out of the world nothing needs marking: the settings are read afresh when the collider is
  // placed.
  if (!slot_) return;
  if (World* w = Engine::current().findSystem<World>()) detail::bulletOf(*w).shapeChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  return slot_ && slot_->owner ? slot_->owner->rigidbody : nullptr;
}

void Collider::attachToSystems() { detail::bulletOf(World::get()).add(*this); }

void Collider::detachFromSystems() {
  if (World* w = Engine::current().findSystem<World>()) detail::bulletOf(*w).remove(*this);
}

}  // namespace engine::physics
