/*
 * Ties each physics component type to the name TypeRegistry knows it by, with one add per type.
 */
#include "engine/physics/register.h"

#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics {
void registerTypes() {
  TypeRegistry::add<Rigidbody>("Rigidbody");
  TypeRegistry::add<BoxCollider>("BoxCollider");
  TypeRegistry::add<SphereCollider>("SphereCollider");
  TypeRegistry::add<CapsuleCollider>("CapsuleCollider");
}
}  // namespace engine::physics
