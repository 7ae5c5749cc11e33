/*
 * Runs scenes in twin worlds, one with Bullet's dispatcher and one with ours, and requires equal
 * manifolds and equal bits after every step. The scenes cover resting and disturbed compounds, a
 * jointed pair that must not collide, and a trigger that a compound falls through.
 */
#include "engine/physics/detail/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/physics/bullet_rig.h"

using engine::physics::detail::Dispatcher;

namespace {

using namespace bullet_rig;

template <class D>
std::function<void(int)> compoundLandsSleepsAndIsWoken(Rig<D>& r) {
  r.ground();
  btRigidBody* machine = r.body(5, r.machine(), btVector3(0, 2, 0));
  r.body(1, r.keep(new btSphereShape(0.4f)), btVector3(3, 1, 0));
  return [machine](int step) {
    if (step == 250) machine->applyCentralImpulse(btVector3(8, 20, 0));
  };
}

// Two overlapping boxes joined at a point, told not to collide (the joint keeps them
// apart or not): only the ground pushes on them, until the joint goes.
template <class D>
std::function<void(int)> jointBodiesThatIgnoreEachOther(Rig<D>& r) {
  r.ground();
  btRigidBody* a = r.body(1, r.keep(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f))), btVector3(0, 2, 0));
  btRigidBody* b = r.body(1, r.keep(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f))), btVector3(0.8f, 2.3f, 0));
  // The pivots are in each body's own frame: each is half of the (0.8, 0.3) offset between the
  // boxes, seen from its side.
  auto joint = std::make_shared<btPoint2PointConstraint>(*a, *b, btVector3(0.4f, 0.15f, 0),
                                                         btVector3(-0.4f, -0.15f, 0));
  r.world.addConstraint(joint.get(), true);
  // The world keeps only a raw pointer, so this function owns the joint and must take it out
  // before both go. Step 199 is the last of the scene's 200.
  return [&r, joint](int step) {
    if (step == 199) r.world.removeConstraint(joint.get());
  };
}

template <class D>
std::function<void(int)> triggerOverAFallingCompound(Rig<D>& r) {
  r.ground();
  r.trigger(new btBoxShape(btVector3(1, 0.5f, 1)), btVector3(0, 2.5f, 0));
  r.body(2, r.machine(), btVector3(0, 4, 0));
  return [](int) {};
}

#define SCENE(name, steps) \
  Scene<btCollisionDispatcher, Dispatcher> { #name, steps, name < btCollisionDispatcher>, name < Dispatcher> }

TEST(DispatcherTest, FindsTheSameContactsAsBulletsPass) {
  expectSameSteps<btCollisionDispatcher, Dispatcher>({
      SCENE(compoundLandsSleepsAndIsWoken, 400),
      SCENE(jointBodiesThatIgnoreEachOther, 200),
      SCENE(triggerOverAFallingCompound, 200),
  });
}

}  // namespace
