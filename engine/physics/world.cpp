/*
 * Forwards the public World interface to the BulletWorld it owns, converting vectors for gravity
 * and packing overlap queries into shape descriptions. Stepping and event delivery are separate
 * entry points, so handlers run from physicsEvents and not from inside the call that advances the
 * simulation.
 */
#include "engine/physics/world.h"

#include "engine/core/engine.h"
#include "engine/physics/detail/bullet_world.h"
#include "engine/physics/detail/shape_desc.h"

namespace engine::physics {

World::World() : impl_(std::make_unique<detail::BulletWorld>()) {}
// Defined here because unique_ptr needs the complete BulletWorld to delete it, and the header only
// declares that type.
World::~World() = default;

detail::BulletWorld& detail::bulletOf(World& world) { return *world.impl_; }

World& World::get() { return Engine::current().system<World>(); }

Vec3 World::gravity() const { return detail::fromBt(impl_->dynamics().getGravity()); }
void World::setGravity(Vec3 g) { impl_->dynamics().setGravity(detail::toBt(g)); }

bool World::ignores(Layer a, Layer b) const { return impl_->ignores(a, b); }
void World::setIgnored(Layer a, Layer b, bool ignored) { impl_->setIgnored(a, b, ignored); }

std::vector<RayHit> World::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                   Triggers triggers) {
  return impl_->raycast(origin, direction, maxDistance, mask, triggers);
}

std::vector<Collider*> World::overlapBox(Vec3 center, Vec3 size, Quat rotation, LayerMask mask,
                                         Triggers triggers) {
  // The box passes its full edge lengths and leaves the remaining dimensions zero; the sphere
  // below leaves the size empty and gives its radius in the third field.
  return impl_->overlap({detail::ShapeDesc::Kind::Box, size, 0, 0}, center, rotation, mask, triggers);
}

std::vector<Collider*> World::overlapSphere(Vec3 center, float radius, LayerMask mask, Triggers triggers) {
  return impl_->overlap({detail::ShapeDesc::Kind::Sphere, {}, radius, 0}, center, Quat{}, mask, triggers);
}

std::uint64_t World::stepCount() const { return impl_->stepCount(); }

void World::physicsStep(double fixedStep) { impl_->step(fixedStep); }
void World::physicsEvents() { impl_->deliver(); }

}  // namespace engine::physics
