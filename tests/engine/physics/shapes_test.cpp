/*
 * Checks that the engine's box, sphere and compound shapes give the same bounds as the Bullet
 * classes they derive from, bit for bit. For each pose the test calls getAabb twice on one object,
 * first plainly and then qualified with the Bullet base class, so both answers come from the same
 * state. The compounds keep pointers to the boxes and the ball, which therefore must not move
 * while they are in use.
 */
#include "engine/physics/detail/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using engine::physics::detail::BoxShape;
using engine::physics::detail::CompoundShape;
using engine::physics::detail::SphereShape;

namespace {

// Compares all four floats, the unused fourth included. Unlike ==, memcmp tells -0 from 0.
bool sameBits(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 16) == 0; }

// Poses turned every way, at the origin (with a negative zero), near and far.
std::vector<btTransform> poses() {
  std::vector<btTransform> out;
  const btVector3 axes[] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(1, 2, -3).normalized(),
                            btVector3(-0.3f, 0.1f, 0.9f).normalized()};
  const btScalar angles[] = {0, 0.25f, 1.5707964f, 3.1f, -2.2f};
  const btVector3 places[] = {btVector3(0, 0, 0), btVector3(-0.0f, 0, -0.0f), btVector3(3.5f, -1.25f, 0.1f),
                              btVector3(-812.4f, 40.2f, 9120.7f)};
  // Four axes, five angles and four places make 80 poses.
  for (const btVector3& axis : axes)
    for (btScalar angle : angles)
      for (const btVector3& at : places) out.emplace_back(btQuaternion(axis, angle), at);
  return out;
}

TEST(ShapesTest, BoundsAreBulletsToTheBit) {
  std::vector<BoxShape> boxes{BoxShape(btBoxShape(btVector3(0.5f, 0.5f, 0.5f))),
                              BoxShape(btBoxShape(btVector3(20, 0.001f, 3.3f)))};
  // Must come before this box joins a compound: Bullet folds a child's bounds into the compound's
  // local bounds when the child is added.
  boxes[1].setMargin(0.0005f);
  CompoundShape none, one, three;
  one.addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(0.2f, 0, 0)), &boxes[0]);
  three.addChildShape(btTransform::getIdentity(), &boxes[0]);
  three.addChildShape(
      btTransform(btQuaternion(btVector3(1, 1, 0).normalized(), 0.7f), btVector3(-1, 2, 0.5f)), &boxes[1]);
  btSphereShape ball(0.4f);
  three.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, -3, 1)), &ball);
  for (const btTransform& pose : poses()) {
    btVector3 low, high, bulletLow, bulletHigh;
    for (const BoxShape& box : boxes) {
      box.getAabb(pose, low, high);
      box.btBoxShape::getAabb(pose, bulletLow, bulletHigh);
      ASSERT_TRUE(sameBits(low, bulletLow) && sameBits(high, bulletHigh));
    }
    for (const SphereShape& sphere : {SphereShape(0.4f), SphereShape(1e-3f), SphereShape(2.75f)}) {
      sphere.getAabb(pose, low, high);
      sphere.btSphereShape::getAabb(pose, bulletLow, bulletHigh);
      ASSERT_TRUE(sameBits(low, bulletLow) && sameBits(high, bulletHigh));
    }
    for (const CompoundShape* compound : {&none, &one, &three}) {
      compound->getAabb(pose, low, high);
      compound->btCompoundShape::getAabb(pose, bulletLow, bulletHigh);
      // The child count (0, 1 or 3) tells which compound differed.
      ASSERT_TRUE(sameBits(low, bulletLow) && sameBits(high, bulletHigh)) << compound->getNumChildShapes();
    }
  }
}

}  // namespace
