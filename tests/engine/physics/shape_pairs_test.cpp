/*
 * Checks the sphere-box and box-box geometry first by calling the two functions directly, then
 * through stepped scenes that watch a trigger's enter and exit records. The direct tests come in
 * two kinds: tables with hand-worked answers, held to a tolerance, and random poses compared byte
 * for byte with a reference written in Bullet's vector and matrix operations. The scene tests
 * share touchAndPart, which takes a pair through one fixed series of gaps, while each test
 * supplies a placeAt that turns a gap into a position. Each pass of a scene test builds its own
 * pair at a new place and destroys it before the next.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/physics/detail/shape_pairs.h"
#include "tests/engine/physics/physics_fixture.h"

using namespace physics_testing;
using engine::physics::detail::BoxSeparation;
using engine::physics::detail::boxSeparation;
using engine::physics::detail::SphereBoxContact;
using engine::physics::detail::sphereBoxContact;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Expected values are worked out in the box's frame, where the nearest point is the centre clamped
// to the half edges. Beside the edge, (1.3, 0.9, 0) clamps to (1, 0.5, 0), leaving (0.3, 0.4, 0)
// of length 0.5: normal (0.6, 0.8, 0), distance 0.5 - 0.3 = 0.2. With the centre inside, the depth
// to the nearest face counts as negative: x = 0.9 is 0.1 under the +X face, so -0.1 - 0.3 = -0.4.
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
  // Makes the corner offset (-s, -s, s) one unit long, so it is its own normal and the distance is
  // 1 - 0.3 = 0.7.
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
    // The result is in world space and is taken back to the box's frame for the table. The normal
    // is a direction, so it gets only the inverse rotation, without the translation.
    btVector3 point = pose.invXform(c.pointOnBox);
    btVector3 normal = pose.getBasis().transpose() * c.normal;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(point[i], r.point[i], 1e-5f);
      EXPECT_NEAR(normal[i], r.normal[i], 1e-5f);
    }
    EXPECT_NEAR(c.distance, r.distance, 1e-5f);
  }
}

// Bit for bit what Bullet's own vector arithmetic gives for a centre outside the box: the
// contact lands in manifolds, whose points are compared and kept from step to step.
TEST(SphereBoxContactTest, SameBitsAsBulletsArithmetic) {
  // Holds only for a centre outside the box: inside, the clamp changes nothing, gap is 0 and out /
  // gap divides by zero. The loop below therefore skips those cases before calling it.
  auto bullets = [](const btVector3& center, btScalar radius, const btTransform& box, const btVector3& half) {
    btVector3 c = box.invXform(center);
    btVector3 nearest(btClamped(c.x(), -half.x(), half.x()), btClamped(c.y(), -half.y(), half.y()),
                      btClamped(c.z(), -half.z(), half.z()));
    btVector3 out = c - nearest;
    btScalar gap2 = out.length2();
    btScalar gap = btSqrt(gap2);
    return SphereBoxContact{box * nearest, box.getBasis() * (out / gap), gap - radius};
  };
  // The seed is fixed, but C++ leaves the order of the generator calls within one argument list
  // open, so compilers may produce different cases. Both sides always get the same input, so the
  // comparison does not depend on it.
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  int outside = 0;
  for (int i = 0; i < 500; ++i) {
    btVector3 axis(unit(gen), unit(gen), unit(gen));
    // An axis this short has no dependable direction to normalize, so a fixed one replaces it.
    if (axis.length2() < 1e-4f) axis = btVector3(1, 0, 0);
    const btTransform box(btQuaternion(axis.normalized(), 3 * unit(gen)),
                          btVector3(40 * unit(gen), 40 * unit(gen), 40 * unit(gen)));
    auto edge = [&] { return 0.1f + std::fabs(unit(gen)); };
    const btVector3 half(edge(), edge(), edge());
    const btVector3 center = box * btVector3(3 * unit(gen), 3 * unit(gen), 3 * unit(gen));
    SphereBoxContact ours = sphereBoxContact(center, 0.25f, box, half);
    const btVector3 local = box.invXform(center).absolute();
    if (local.x() <= half.x() && local.y() <= half.y() && local.z() <= half.z()) continue;  // inside
    ++outside;
    SphereBoxContact theirs = bullets(center, 0.25f, box, half);
    // Compared by bytes, so 0.0 and -0.0 count as different, and the vector's unused fourth float
    // has to match too.
    EXPECT_EQ(std::memcmp(&ours.pointOnBox, &theirs.pointOnBox, sizeof(btVector3)), 0) << i;
    EXPECT_EQ(std::memcmp(&ours.normal, &theirs.normal, sizeof(btVector3)), 0) << i;
    EXPECT_EQ(std::memcmp(&ours.distance, &theirs.distance, sizeof(btScalar)), 0) << i;
  }
  // Guards against the skip above quietly leaving too few cases compared.
  EXPECT_GT(outside, 300);
}

// Bit for bit what Bullet's own matrix and vector arithmetic gives, box pairs turned every
// way: the result lands in a trigger's manifold, whose point is compared from step to step.
TEST(BoxSeparationTest, SameBitsAsBulletsArithmetic) {
  // Separating axis test in a's frame: three face normals of a, three of b, then the nine cross
  // products of their edges. On each axis the gap is the distance between centres less both boxes'
  // reach, and the largest gap wins. The order matters for the bits: consider replaces only on a
  // strictly larger gap, so on a tie the earlier axis supplies the normal.
  auto bullets = [](const btTransform& a, const btVector3& halfA, const btTransform& b,
                    const btVector3& halfB) {
    const btMatrix3x3& ra = a.getBasis();
    // Column j of r is b's axis j seen from a, and row i holds the parts of b's axes along a's
    // axis i. That is why b's reach uses rows of absR and a's reach uses columns.
    btMatrix3x3 r = ra.transposeTimes(b.getBasis());
    btVector3 t = ra.transpose() * (b.getOrigin() - a.getOrigin());
    btMatrix3x3 absR = r.absolute();
    BoxSeparation best{-BT_LARGE_FLOAT, btVector3(1, 0, 0)};
    auto consider = [&](btScalar gap, const btVector3& along) {
      if (gap > best.distance) best = {gap, along};
    };
    for (int i = 0; i < 3; ++i) {
      btVector3 axis(0, 0, 0);
      axis[i] = 1;
      consider(btFabs(t[i]) - (halfA[i] + halfB.dot(absR[i])), axis);
    }
    for (int j = 0; j < 3; ++j) {
      btScalar reachA = halfA[0] * absR[0][j] + halfA[1] * absR[1][j] + halfA[2] * absR[2][j];
      consider(btFabs(t.dot(r.getColumn(j))) - (reachA + halfB[j]), r.getColumn(j));
    }
    for (int i = 0; i < 3; ++i) {
      btVector3 edgeA(0, 0, 0);
      edgeA[i] = 1;
      for (int j = 0; j < 3; ++j) {
        btVector3 axis = edgeA.cross(r.getColumn(j));
        btScalar length = axis.length();
        // Nearly parallel edges give a cross product close to zero, and dividing by its length
        // would turn rounding noise into an axis.
        if (length < btScalar(1e-5)) continue;
        axis /= length;
        btScalar reachA =
            halfA[0] * btFabs(axis[0]) + halfA[1] * btFabs(axis[1]) + halfA[2] * btFabs(axis[2]);
        btVector3 inB = r.transpose() * axis;
        btScalar reachB = halfB[0] * btFabs(inB[0]) + halfB[1] * btFabs(inB[1]) + halfB[2] * btFabs(inB[2]);
        consider(btFabs(t.dot(axis)) - (reachA + reachB), axis);
      }
    }
    btVector3 normal = ra * best.normal;
    // The normal points from b towards a. When the dot product is exactly zero, the axis keeps the
    // sign it was found with.
    if (normal.dot(a.getOrigin() - b.getOrigin()) < 0) normal = -normal;
    return BoxSeparation{best.distance, normal};
  };
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  auto pose = [&](btScalar reach) {
    btVector3 axis(unit(gen), unit(gen), unit(gen));
    if (axis.length2() < 1e-4f) axis = btVector3(0, 0, 1);
    return btTransform(btQuaternion(axis.normalized(), 3 * unit(gen)),
                       btVector3(reach * unit(gen), reach * unit(gen), reach * unit(gen)));
  };
  auto half = [&] { return btVector3(0.2f + std::fabs(unit(gen)), 0.2f + std::fabs(unit(gen)), 0.5f); };
  // Turned every way, and some square to each other (parallel edges skip their axes).
  std::vector<std::pair<btTransform, btTransform>> poses;
  for (int i = 0; i < 2000; ++i) poses.push_back({pose(1.5f), pose(1.5f)});
  poses.push_back(
      {btTransform::getIdentity(), btTransform(btQuaternion::getIdentity(), btVector3(0.5f, 0.2f, 0))});
  poses.push_back({btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(0, 0, 0)),
                   btTransform(btQuaternion::getIdentity(), btVector3(0.3f, -0.4f, 1))});
  for (std::size_t i = 0; i < poses.size(); ++i) {
    const auto& [a, b] = poses[i];
    btVector3 ha = half(), hb = half();
    BoxSeparation ours = boxSeparation(a, ha, b, hb);
    BoxSeparation theirs = bullets(a, ha, b, hb);
    EXPECT_EQ(std::memcmp(&ours.distance, &theirs.distance, sizeof(btScalar)), 0) << i;
    EXPECT_EQ(std::memcmp(&ours.normal, &theirs.normal, sizeof(btVector3)), 0) << i;
  }
}

TEST(BoxSeparationTest, DistanceAndDepthAlongTheDecidingAxis) {
  const btVector3 half(0.5f, 0.5f, 0.5f);
  const btScalar d = SIMD_HALF_PI / 2;
  const btScalar edge = btSqrt(btScalar(0.5));  // a unit cube's edge turned 45 degrees, from its centre
  struct Row {
    const char* what;
    btTransform a, b;
    btScalar distance;
    btVector3 normal;
  };
  const Row rows[] = {
      {"faces 0.3 apart", btTransform::getIdentity(), btTransform(btQuaternion::getIdentity(), {1.3f, 0.2f, 0}),
       0.3f, {-1, 0, 0}},
      {"overlapping least along y", btTransform::getIdentity(),
       btTransform(btQuaternion::getIdentity(), {0.5f, -0.9f, 0.3f}), -0.1f, {0, 1, 0}},
      {"crossed edges 0.1 apart",
       btTransform(btQuaternion(btVector3(0, 0, 1), d), btVector3(0, 0, 0)),
       btTransform(btQuaternion(btVector3(1, 0, 0), d), btVector3(0, 2 * edge + 0.1f, 0)), 0.1f, {0, -1, 0}},
      {"crossed edges 0.05 into each other",
       btTransform(btQuaternion(btVector3(0, 0, 1), d), btVector3(0, 0, 0)),
       btTransform(btQuaternion(btVector3(1, 0, 0), d), btVector3(0, 2 * edge - 0.05f, 0)), -0.05f, {0, -1, 0}},
  };
  // The 0.1 gap lies between the two limits tried below, so that row needs both answers: beyond
  // 0.02 but not beyond 0.2.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    BoxSeparation got = boxSeparation(r.a, half, r.b, half);
    EXPECT_NEAR(got.distance, r.distance, 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.normal[i], r.normal[i], 1e-5f);
    // Told what is far enough, it may stop early, but never on the wrong side of it.
    for (float enough : {0.02f, 0.2f})
      EXPECT_EQ(boxSeparation(r.a, half, r.b, half, enough).distance > enough, r.distance > enough) << enough;
  }
}

// Brings `other` to the trigger "Cube" by `placeAt(gap between the surfaces)`: the volume is
// entered once they overlap, stays entered deep in and within the 2 cm contact threshold
// after, and is left beyond it.
class ShapePairsTest : public PhysicsTest {
 protected:
  // Needs a recorded trigger named "Cube", and `other` must be the name of the object it meets.
  // The first check, at 1 cm, is already inside the 2 cm threshold, so it shows that nearness
  // alone does not enter.
  void touchAndPart(const std::function<void(float)>& placeAt, const std::string& other) {
    journal.clear();
    placeAt(0.01f);
    step(2);
    EXPECT_THAT(journal, IsEmpty()) << "1 cm apart";
    placeAt(-0.01f);
    step();
    EXPECT_THAT(journal, ElementsAre("Cube.enter(" + other + ")")) << "1 cm into each other";
    // Cleared here and not again, so leaving and re-entering between the deep step and the 1.5 cm
    // step would show up as extra records.
    journal.clear();
    placeAt(-0.3f);
    step();
    placeAt(0.015f);
    step();
    EXPECT_THAT(journal, IsEmpty()) << "deep, then 1.5 cm apart again, within the threshold";
    placeAt(0.05f);
    step();
    EXPECT_THAT(journal, ElementsAre("Cube.exit(" + other + ")")) << "5 cm apart";
  }
};

// A sphere volume and a box brought together face on, edge on and corner on, the sphere on
// the moving body or the box.
TEST_F(ShapePairsTest, ASphereAndABoxTouchExactlyFromEverySide) {
  // Centres touch at reach + radius: 0.5 + 0.4 = 0.9 face on, about 0.707 + 0.4 = 1.107 edge on
  // and 0.866 + 0.4 = 1.266 corner on.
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
      // Each pass moves 50 along x, well away from where the previous pair stood.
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
        // A moving cube goes against the direction, so a positive gap opens the pair whichever of
        // the two moves.
        Vec3 touching = at + a.direction * (a.reach + radius);
        if (sphereMoves)
          ball.transform().setPosition(touching + a.direction * gap);
        else
          cube.transform().setPosition(at - a.direction * gap);
      };
      touchAndPart(placeAt, "Ball");
      // The next pass reuses both names, so the pair is removed and a step run first. Whatever
      // that records is wiped when touchAndPart starts.
      engine.destroy(cube);
      engine.destroy(ball);
      step();
    }
  }
}

// The lid comes down on the cube's top face at y = 0.5. Turned 45 degrees about z it leads with an
// edge, so its centre sits about 0.5 + 0.707 = 1.207 above the cube's at zero gap.
TEST_F(ShapePairsTest, ABoxAndABoxVolumeTouchFaceOnAndEdgeOn) {
  struct Approach {
    const char* how;
    Vec3 turn;    // of the moving box, Euler degrees
    float reach;  // from its centre to its surface straight down, metres
  };
  const Approach approaches[] = {{"face on", {0, 0, 0}, 0.5f}, {"edge on", {0, 0, 45}, std::sqrt(0.5f)}};
  float x = 0;
  for (const Approach& a : approaches) {
    SCOPED_TRACE(a.how);
    Vec3 at{x += 50, 0, 0};
    GameObject& cube = box("Cube", at, Vec3::one(), true);
    record(cube);
    // Created in the same place as the cube; the first placeAt in touchAndPart lifts it clear
    // before any step runs.
    GameObject& lid = box("Lid", at);
    lid.transform().setLocalEulerAngles(a.turn);
    body(lid, true);
    auto placeAt = [&](float gap) { lid.transform().setPosition(at + Vec3{0, 0.5f + a.reach + gap, 0}); };
    touchAndPart(placeAt, "Lid");
    engine.destroy(cube);
    engine.destroy(lid);
    step();
  }
}

}  // namespace
