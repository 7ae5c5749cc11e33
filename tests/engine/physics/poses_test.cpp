#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/physics/detail/bullet_world.h"

using engine::physics::detail::composed;

namespace {

// Every byte as Bullet's own product gives it: the follower poses it makes are compared and
// stored bit for bit, and Bullet reads them as its own.
TEST(PosesTest, ComposedIsBulletsProductBitForBit) {
  std::vector<std::pair<btTransform, btTransform>> cases = {
      {btTransform::getIdentity(), btTransform::getIdentity()},
      {btTransform(btQuaternion(btVector3(0, 1, 0), 1.2f), btVector3(3, -0.0f, 2)),
       btTransform(btQuaternion(btVector3(1, 0, 0), -0.4f), btVector3(-0.0f, 0.5f, 0))},
      // Half turns give exact zeros of both signs in the products.
      {btTransform(btQuaternion(btVector3(0, 0, 1), SIMD_PI), btVector3(1e6f, -2e-7f, 0)),
       btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_PI), btVector3(-0.0f, -0.0f, -0.0f))},
  };
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> unit(-1, 1), far(-500, 500);
  for (int i = 0; i < 200; ++i) {
    auto pose = [&] {
      btVector3 axis(unit(gen), unit(gen), unit(gen));
      if (axis.length2() < 1e-4f) axis = btVector3(0, 1, 0);
      return btTransform(btQuaternion(axis.normalized(), 3 * unit(gen)),
                         btVector3(far(gen), far(gen), far(gen)));
    };
    cases.push_back({pose(), pose()});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [a, b] = cases[i];
    btTransform ours = composed(a, b);
    btTransform bullets = a * b;
    EXPECT_EQ(std::memcmp(&ours, &bullets, sizeof ours), 0) << "case " << i;
  }
}

}  // namespace
