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
// contact threshold (2 cm), so resting contacts do not flicker; where Bullet has dropped a
// pair's points (it does whenever a part moves within its body) the distance is measured. Each enter or begin comes
// once per pair, both sides hearing of it (the side that entered the world first first).
// A handler that switches either collider off drops that pair's remaining deliveries.
// Colliders and bodies take part from the first step after they come to life. A collider
// that changes body (re-parented, a rigidbody added or removed above it) or layer keeps the
// pairs that still touch and report, without new events; the others end with their exit or
// end.
//
// Layers: two colliders whose layers the world ignores neither collide nor report. A load
// carried as a child of its carrier goes on a layer the carrier's ignores (Carried against
// Machine), or the contacts would move it a second time and push the carrier.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/system.h"
#include "engine/physics/layers.h"

namespace engine::physics {

class Collider;

// What a ray met.
struct RayHit {
  Collider* collider = nullptr;
  Vec3 point{};        // world space, metres
  Vec3 normal{};       // world-space unit normal of the surface met
  float distance = 0;  // from the ray's origin, metres
};

// Whether a query meets trigger colliders.
enum class Triggers { Include, Ignore };

class World;

namespace detail {
class BulletWorld;
// The Bullet side of a world: usable only where detail/bullet_world.h is (the vehicle
// package, the physics tests and benchmarks).
BulletWorld& bulletOf(World& world);
}  // namespace detail

class World final : public System {
 public:
  World();
  ~World() override;

  // The current engine's world.
  static World& get();

  // m/s², default (0, -9.81, 0).
  Vec3 gravity() const;
  void setGravity(Vec3 metresPerSecondSquared);

  // Layer pairs this world ignores (both orders alike); a new world ignores kIgnoredByDefault.
  bool ignores(Layer a, Layer b) const;
  // From the next step on; pairs it now ignores end with their exit or end.
  void setIgnored(Layer a, Layer b, bool ignored);

  // Queries see colliders where their objects are now, moves since the last step included,
  // and return them in the same order every run.
  //
  // Every collider on a layer in `mask` that the ray from `origin` along `direction` meets
  // within `maxDistance` metres, nearest first (equal distances in the order the colliders
  // entered the world). A collider the ray starts inside is not met.
  std::vector<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask = kAllLayers,
                              Triggers triggers = Triggers::Include);
  // Colliders on layers in `mask` overlapping a box (full edge lengths `size`, turned by
  // `rotation`) or a sphere, in the order they entered the world.
  std::vector<Collider*> overlapBox(Vec3 center, Vec3 size, Quat rotation, LayerMask mask = kAllLayers,
                                    Triggers triggers = Triggers::Include);
  std::vector<Collider*> overlapSphere(Vec3 center, float radius, LayerMask mask = kAllLayers,
                                       Triggers triggers = Triggers::Include);

  // Number of steps taken, for tests and benchmarks.
  std::uint64_t stepCount() const;

  void physicsStep(double fixedStep) override;
  void physicsEvents() override;
  int order() const override { return system_order::kPhysicsWorld; }

 private:
  friend detail::BulletWorld& detail::bulletOf(World& world);
  std::unique_ptr<detail::BulletWorld> impl_;
};

}  // namespace engine::physics
