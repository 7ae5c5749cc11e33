// Built as game code is: without Bullet's headers on the include path. Every public physics
// header must compile here, and none may hand out the Bullet side.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/colliders.h"
#include "engine/physics/contact.h"
#include "engine/physics/layers.h"
#include "engine/physics/register.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"

namespace {

template <class W>
concept ReachesBullet = requires(W& w) { w.bullet(); };
static_assert(!ReachesBullet<engine::physics::World>);

TEST(PhysicsWall, GameCodeUsesTheWorldThroughItsOwnTypes) {
  engine::Engine engine({.frameStep = 0.02});
  engine::GameObject& crate = engine.createObject("Crate");
  crate.addComponent<engine::physics::BoxCollider>();
  auto hits = engine.system<engine::physics::World>().raycast({0, 5, 0}, {0, -1, 0}, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(&hits.front().collider->gameObject(), &crate);
}

}  // namespace
