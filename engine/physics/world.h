// The physics world of one engine (a System): `Engine::system<physics::World>()`.
//
// Each fixed step, after every onPhysicsStep:
//   1. bodies and colliders catch up with their objects: a moved kinematic body or static
//      collider follows, a dynamic body moved from code is teleported (velocity kept);
//      a dynamic body whose parent object moved since the last step is carried: it first
//      moves with its parent's motion, keeping its pose relative to the parent and its
//      velocity (a stone held by the picker, a load on a moving machine part);
//   2. the world steps: the carried body is simulated from there (gravity, contacts);
//   3. dynamic bodies write their pose back to their objects, the deepest in the hierarchy
//      first, so a body under a simulated parent is carried by that parent's step too;
//   4. the step's trigger and contact events are collected and then delivered, ends before
//      begins, each group in the order the pairs' colliders entered the world.
//
// Which pairs report: trigger enter/exit when at least one of the two colliders belongs to
// a rigidbody (kinematic or dynamic); contact begin/end when both are solid and at least
// one belongs to a dynamic body. An event goes to every component of the collider's
// object and, when the collider belongs to a rigidbody on another object, to every
// component of that object too; the argument is the other side's collider.
//
// A pair begins when the two shapes overlap and lasts while they stay within Bullet's
// contact threshold (2 cm), so resting contacts do not flicker. Each enter or begin comes
// once per pair, both sides hearing of it (the side that entered the world first first).
// A handler that switches either collider off drops that pair's remaining deliveries.
// Colliders and bodies take part from the first step after they come to life.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/core/system.h"

namespace engine::physics {

namespace detail {
class BulletWorld;
}

class World final : public System {
 public:
  World();
  ~World() override;

  // The current engine's world.
  static World& get();

  // m/s², default (0, -9.81, 0).
  Vec3 gravity() const;
  void setGravity(Vec3 metresPerSecondSquared);

  // Number of steps taken, for tests and benchmarks.
  std::uint64_t stepCount() const;

  void physicsStep(double fixedStep) override;
  void physicsEvents() override;

  // The implementation, for the engine's own modules (vehicle); game code never needs it.
  detail::BulletWorld& bullet() { return *impl_; }

 private:
  std::unique_ptr<detail::BulletWorld> impl_;
};

}  // namespace engine::physics
