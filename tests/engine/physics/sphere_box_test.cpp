#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "engine/physics/detail/sphere_box.h"
#include "tests/engine/physics/physics_fixture.h"

using namespace physics_testing;
using engine::physics::detail::SphereBoxContact;
using engine::physics::detail::sphereBoxContact;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(SphereBoxContactTest, NearestPointsOfATurnedBoxFromEachFeature) {
  // Box of half edges (1, 0.5, 2), turned 30 degrees about Y and moved; sphere radius 0.3.
  const btTransform pose(btQuaternion(btVector3(0, 1, 0), SIMD_PI / 6), btVector3(5, 1, -2));
  const btVector3 half(1, 0.5f, 2);
  struct Row {
    const char* where;
    btVector3 center;  // in the box's frame
    btVector3 point, normal;
    btScalar distance;
  };
  const btScalar s = btSqrt(btScalar(1) / 3);
  const Row rows[] = {
      {"over the top face", {0.2f, 1, 0.1f}, {0.2f, 0.5f, 0.1f}, {0, 1, 0}, 0.2f},
      {"beside an edge", {1.3f, 0.9f, 0}, {1, 0.5f, 0}, {0.6f, 0.8f, 0}, 0.2f},
      {"off a corner", {-1 - s, -0.5f - s, 2 + s}, {-1, -0.5f, 2}, {-s, -s, s}, 0.7f},
      {"sunk into a face", {0, -0.6f, 0.5f}, {0, -0.5f, 0.5f}, {0, -1, 0}, -0.2f},
      {"centre inside, nearest the +X face", {0.9f, 0, 1}, {1, 0, 1}, {1, 0, 0}, -0.4f},
      {"centre inside, nearest the -Z face", {0.5f, 0.1f, -1.95f}, {0.5f, 0.1f, -2}, {0, 0, -1}, -0.35f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.where);
    SphereBoxContact c = sphereBoxContact(pose * r.center, 0.3f, pose, half);
    btVector3 point = pose.invXform(c.pointOnBox);
    btVector3 normal = pose.getBasis().transpose() * c.normal;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(point[i], r.point[i], 1e-5f);
      EXPECT_NEAR(normal[i], r.normal[i], 1e-5f);
    }
    EXPECT_NEAR(c.distance, r.distance, 1e-5f);
  }
}

// A sphere volume and a box brought together face on, edge on and corner on, the sphere on
// the moving body or the box: the volume is entered once they overlap, stays entered
// within the 2 cm contact threshold and is left beyond it.
TEST_F(PhysicsTest, ASphereAndABoxTouchExactlyFromEverySide) {
  const float radius = 0.4f;
  struct Approach {
    const char* how;
    Vec3 direction;  // from the box's centre, unit
    float reach;     // from the box's centre to its surface along it, metres
  };
  const float r2 = std::sqrt(0.5f), r3 = std::sqrt(1.0f / 3);
  const Approach approaches[] = {
      {"face on", {0, 1, 0}, 0.5f},
      {"edge on", {r2, r2, 0}, std::sqrt(0.5f)},
      {"corner on", {r3, r3, r3}, std::sqrt(0.75f)},
  };
  float x = 0;
  for (bool sphereMoves : {true, false}) {
    for (const Approach& a : approaches) {
      SCOPED_TRACE(std::string(a.how) + (sphereMoves ? ", the sphere moving" : ", the box moving"));
      Vec3 at{x += 50, 0, 0};
      GameObject& cube = box("Cube", at, Vec3::one(), true);
      GameObject& ball = make("Ball");
      ball.transform().setPosition(at + a.direction * (a.reach + radius));
      auto& sphere = ball.addComponent<SphereCollider>();
      sphere.setRadius(radius);
      sphere.setTrigger(true);
      record(cube);
      GameObject& mover = sphereMoves ? ball : cube;
      body(mover, true);
      // Gap between the surfaces along the approach.
      auto placeAt = [&](float gap) {
        Vec3 touching = at + a.direction * (a.reach + radius);
        if (sphereMoves)
          ball.transform().setPosition(touching + a.direction * gap);
        else
          cube.transform().setPosition(at - a.direction * gap);
      };
      placeAt(0.01f);
      step(2);
      EXPECT_THAT(journal, IsEmpty()) << "1 cm apart";
      placeAt(-0.01f);
      step();
      EXPECT_THAT(journal, ElementsAre("Cube.enter(Ball)")) << "1 cm into each other";
      journal.clear();
      placeAt(0.015f);
      step();
      EXPECT_THAT(journal, IsEmpty()) << "1.5 cm apart again, within the threshold";
      placeAt(0.05f);
      step();
      EXPECT_THAT(journal, ElementsAre("Cube.exit(Ball)")) << "5 cm apart";
      engine.destroy(cube);
      engine.destroy(ball);
      step();
      journal.clear();
    }
  }
}

}  // namespace
