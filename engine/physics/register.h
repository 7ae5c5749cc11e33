#pragma once

namespace engine::physics {
// Registers Rigidbody, BoxCollider, SphereCollider and CapsuleCollider for scene files.
void registerTypes();
}  // namespace engine::physics
