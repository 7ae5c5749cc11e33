/*
 * Compares our algorithm for compound pairs with Bullet's in two ways. The scenes run in twin
 * worlds, one with Bullet's dispatcher and one with CompoundDispatcher, and every step has to
 * leave the same manifolds and the same bits. The other test makes algorithms directly from a
 * dispatcher and looks at their type, to see when ours is taken at all. Both depend on
 * useCompoundPairs being called on a dispatcher before it is asked for any algorithm.
 */
#include "engine/physics/detail/compound_pair.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <LinearMath/btPoolAllocator.h>
#include <gtest/gtest.h>

#include "tests/engine/physics/bullet_rig.h"

using engine::physics::detail::CompoundPairAlgorithm;
using engine::physics::detail::useCompoundPairs;

namespace {

using namespace bullet_rig;

// Bullet's dispatcher with the compound pairs taken by ours.
struct CompoundDispatcher : btCollisionDispatcher {
  // Built before the constructor's body runs, so both exist when useCompoundPairs gets them, and
  // as members they stay alive while the world uses this dispatcher.
  CompoundPairAlgorithm::CreateFunc first{false}, second{true};
  explicit CompoundDispatcher(btDefaultCollisionConfiguration* config) : btCollisionDispatcher(config) {
    useCompoundPairs(*this, *config, first, second);
  }
};

// A body made before the ground is the first of its pairs, one made after the second.
template <class D>
std::function<void(int)> machineMadeBeforeTheGround(Rig<D>& r) {
  r.body(4, r.machine(), btVector3(0, 3, 0));
  r.ground();
  // Hangs in the path of the fall, so pairs that find contacts but push nothing are compared too.
  r.trigger(new btBoxShape(btVector3(1, 0.5f, 1)), btVector3(0.3f, 1.5f, 0));
  return [](int) {};
}

template <class D>
std::function<void(int)> machineMadeAfterTheGroundOntoACrate(Rig<D>& r) {
  r.ground();
  // body() does not take over its shape, so it has to go through keep; trigger() does that by
  // itself.
  r.body(1, r.keep(new btBoxShape(btVector3(0.4f, 0.4f, 0.4f))), btVector3(0.5f, 0.4f, 0));
  r.trigger(new btSphereShape(0.8f), btVector3(0, 2, 0));
  btRigidBody* machine = r.body(4, r.machine(), btVector3(0, 3, 0));
  return [machine](int step) {
    // Three seconds in, an impulse throws the machine up and sideways, which breaks its contacts
    // and brings on new ones.
    if (step == 150) machine->applyCentralImpulse(btVector3(-10, 15, 3));
  };
}

template <class D>
std::function<void(int)> machineWithoutABoundsTree(Rig<D>& r) {
  r.ground();
  r.body(4, r.machine(false), btVector3(0, 3, 0));
  return [](int) {};
}

// Its children change mid-run: the child algorithms are made afresh.
template <class D>
std::function<void(int)> machineLosesAPart(Rig<D>& r) {
  r.ground();
  btCompoundShape* shape = r.machine();
  r.body(4, shape, btVector3(0, 2, 0));
  return [shape](int step) {
    // Child 2 is the ball, the last part machine() adds; the two boxes stay.
    if (step == 60) shape->removeChildShapeByIndex(2);
  };
}

// The compound stands still; balls and a box land on it.
template <class D>
std::function<void(int)> thingsDroppedOntoAStaticCompound(Rig<D>& r) {
  r.body(0, r.machine(), btVector3(0, 0.5f, 0));
  r.body(1, r.keep(new btSphereShape(0.3f)), btVector3(-0.5f, 2, 0));
  r.body(1, r.keep(new btSphereShape(0.2f)), btVector3(0.6f, 3, 0.1f));
  r.body(1, r.keep(new btBoxShape(btVector3(0.2f, 0.2f, 0.2f))), btVector3(0.1f, 4, 0));
  return [](int) {};
}

// Fills Scene in the order of its fields: the scene function's name as the text for failures, the
// steps, then the function once for each dispatcher.
#define SCENE(name, steps)                                                  \
  Scene<btCollisionDispatcher, CompoundDispatcher> {                        \
#name, steps, name < btCollisionDispatcher>, name < CompoundDispatcher> \
  }

TEST(CompoundPairTest, FindsTheSameContactsAsBulletsCompoundAlgorithm) {
  expectSameSteps<btCollisionDispatcher, CompoundDispatcher>({
      SCENE(machineMadeBeforeTheGround, 250),
      SCENE(machineMadeAfterTheGroundOntoACrate, 300),
      SCENE(machineWithoutABoundsTree, 200),
      SCENE(machineLosesAPart, 150),
      SCENE(thingsDroppedOntoAStaticCompound, 250),
  });
}

// Bullet's pool hands out its blocks whatever size is asked for: a pool with blocks too
// small for ours keeps Bullet's own algorithm.
struct SmallBlocks : btDefaultCollisionConfiguration {
  btPoolAllocator small{64, 16};
  btPoolAllocator* getCollisionAlgorithmPool() override { return &small; }
};

TEST(CompoundPairTest, IsTakenOnlyWherePooledBlocksHoldIt) {
  btDefaultCollisionConfiguration roomy;
  SmallBlocks cramped;
  struct Case {
    const char* what;
    btCollisionConfiguration& config;
    bool ours;
  };
  for (const Case& c : {Case{"roomy", roomy, true}, Case{"cramped", cramped, false}}) {
    SCOPED_TRACE(c.what);
    btCollisionDispatcher dispatcher(&c.config);
    CompoundPairAlgorithm::CreateFunc first{false}, second{true};
    useCompoundPairs(dispatcher, c.config, first, second);
    btCompoundShape compound;
    btBoxShape box(btVector3(1, 1, 1));
    compound.addChildShape(btTransform::getIdentity(), &box);
    btCollisionObject a, b;
    a.setCollisionShape(&compound);
    b.setCollisionShape(&box);
    // The order of the two objects picks a different creation function, so each order has to be
    // tried.
    for (bool compoundFirst : {true, false}) {
      btCollisionObject& o0 = compoundFirst ? a : b;
      btCollisionObject& o1 = compoundFirst ? b : a;
      // These stand for whole objects and not for a child of one: no parent wrapper, and -1 for
      // part and index.
      btCollisionObjectWrapper w0(nullptr, o0.getCollisionShape(), &o0, o0.getWorldTransform(), -1, -1);
      btCollisionObjectWrapper w1(nullptr, o1.getCollisionShape(), &o1, o1.getWorldTransform(), -1, -1);
      btCollisionAlgorithm* algorithm =
          dispatcher.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
      ASSERT_NE(algorithm, nullptr);
      // Ours also passes as Bullet's compound algorithm, so the second check holds in both cases
      // and only this one tells them apart.
      EXPECT_EQ(dynamic_cast<CompoundPairAlgorithm*>(algorithm) != nullptr, c.ours);
      EXPECT_NE(dynamic_cast<btCompoundCollisionAlgorithm*>(algorithm), nullptr);
      // The algorithm was built in place in a pool block, so delete would be wrong here. The
      // destructor has to run first, as freeing only hands the block back.
      algorithm->~btCollisionAlgorithm();
      dispatcher.freeCollisionAlgorithm(algorithm);
    }
  }
}

}  // namespace
