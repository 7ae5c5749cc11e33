/*
 * Checks the leasing of collision setups, first directly and then through whole engines. The
 * direct tests watch one setup turn busy and idle as a manifold is taken and released, and see the
 * same setup come round again on another thread. The last test plays one scene three times, each
 * in a new engine, and compares a recording of raw bytes and events, so state carried over from an
 * earlier run would show as a difference.
 */
#include "engine/physics/detail/collision_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/physics/physics_fixture.h"

namespace {

using namespace physics_testing;
using engine::physics::detail::CollisionSetup;
using engine::physics::detail::leaseCollisionSetup;

TEST(CollisionSetupTest, IsIdleOnlyWithEveryManifoldBackInItsPool) {
  auto setup = leaseCollisionSetup();
  EXPECT_TRUE(setup->idle());
  btSphereShape shape(1);
  btCollisionObject a, b;
  // The dispatcher asks both shapes for their contact breaking threshold when it makes a manifold,
  // so the objects need a shape first.
  a.setCollisionShape(&shape);
  b.setCollisionShape(&shape);
  btPersistentManifold* m = setup->dispatcher.getNewManifold(&a, &b);
  EXPECT_FALSE(setup->idle());
  setup->dispatcher.releaseManifold(m);
  EXPECT_TRUE(setup->idle());
}

TEST(CollisionSetupTest, AnIdleSetupHandedBackOnOneThreadIsLeasedOnAnother) {
  // Kept only as an address to compare: the lease that held it ends with the thread's lambda, and
  // join makes sure of that before the next lease is taken.
  CollisionSetup* handedBack = nullptr;
  std::thread([&] {
    auto setup = leaseCollisionSetup();
    handedBack = setup.get();
  }).join();
  auto next = leaseCollisionSetup();
  EXPECT_EQ(next.get(), handedBack);
}

// Bits of every body's pose and velocity after each step, and the events, of boxes and a
// ball landing on the ground, on each other and through a trigger.
struct Trace {
  std::vector<unsigned char> bits;
  std::vector<std::string> journal;
  bool operator==(const Trace&) const = default;
};

Trace dropScene() {
  Trace trace;
  Engine engine({.frameStep = 0.02});
  auto box = [&](std::string name, Vec3 at, Vec3 size, bool trigger) -> GameObject& {
    GameObject& o = engine.createObject(std::move(name));
    o.transform().setPosition(at);
    auto& c = o.addComponent<BoxCollider>();
    c.setSize(size);
    c.setTrigger(trigger);
    o.addComponent<Recorder>(&trace.journal);
    return o;
  };
  box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
  box("Gate", {0, 1, 0}, {3, 0.5f, 3}, true);
  std::vector<Rigidbody*> bodies;
  GameObject& crate = box("Crate", {0.2f, 3, 0}, {1, 1, 1}, false);
  crate.transform().setRotation(Quat::euler({20, 10, 30}));
  bodies.push_back(&crate.addComponent<Rigidbody>());
  GameObject& top = box("Top", {0, 5, 0.3f}, {0.6f, 0.6f, 0.6f}, false);
  bodies.push_back(&top.addComponent<Rigidbody>());
  GameObject& ball = engine.createObject("Ball");
  ball.transform().setPosition({0.4f, 7, 0});
  ball.addComponent<SphereCollider>().setRadius(0.3f);
  ball.addComponent<Recorder>(&trace.journal);
  bodies.push_back(&ball.addComponent<Rigidbody>());
  // Copies the bytes as they are, so two traces match only when every float has the same bits,
  // with no tolerance.
  auto keep = [&](const auto& value) {
    auto* p = reinterpret_cast<const unsigned char*>(&value);
    trace.bits.insert(trace.bits.end(), p, p + sizeof value);
  };
  for (int frame = 0; frame < 200; ++frame) {
    engine.frame();
    for (Rigidbody* rb : bodies) {
      keep(rb->transform().position());
      keep(rb->transform().rotation());
      keep(rb->velocity());
      keep(rb->angularVelocity());
    }
  }
  return trace;
}

TEST(CollisionSetupTest, AWorldOnAHandedBackSetupStepsToTheSameBits) {
  const Trace first = dropScene();
  // Without events the scene would have touched nothing, and equal traces would prove little.
  ASSERT_FALSE(first.journal.empty());
  EXPECT_EQ(dropScene(), first);
  Trace elsewhere;
  std::thread([&] { elsewhere = dropScene(); }).join();
  EXPECT_EQ(elsewhere, first);
}

}  // namespace
