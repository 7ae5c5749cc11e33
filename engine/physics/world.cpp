#include "engine/physics/world.h"

#include "engine/core/engine.h"
#include "engine/physics/detail/bullet_world.h"

namespace engine::physics {

World::World() : impl_(std::make_unique<detail::BulletWorld>()) {}
World::~World() = default;

World& World::get() { return Engine::current().system<World>(); }

Vec3 World::gravity() const { return detail::fromBt(impl_->dynamics().getGravity()); }
void World::setGravity(Vec3 g) { impl_->dynamics().setGravity(detail::toBt(g)); }

std::uint64_t World::stepCount() const { return impl_->stepCount(); }

void World::physicsStep(double fixedStep) { impl_->step(fixedStep); }
void World::physicsEvents() { impl_->deliver(); }

}  // namespace engine::physics
