/*
 * Checks what a physics world answers to ray casts, sphere overlaps and box overlaps. A shared
 * fixture lays out four unit boxes on the X axis, and the tests reduce hits to object names, so
 * one comparison covers both which colliders were found and their order. Two of the tests go on to
 * move, add or re-enable objects, then query with no further step to see that the answers follow
 * at once.
 */
#include <gmock/gmock.h>

#include <limits>
#include <stdexcept>

#include "tests/engine/physics/physics_fixture.h"

using namespace physics_testing;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Along +X from the origin: a ground block, a zone, and a machine body whose two parts sit
// on different layers.
class QueriesTest : public PhysicsTest {
 protected:
  // Unit boxes centred at 2, 4, 6 and 8 span 1.5-2.5, 3.5-4.5, 5.5-6.5 and 7.5-8.5, leaving gaps
  // of 1 that the queries aim at. Positions of parts are in world space, although they hang under
  // the machine at 7. Creation order matters: the overlap tests expect colliders in the order they
  // entered the world.
  QueriesTest()
      : block(box("Block", {2, 0, 0})), zone(box("Zone", {4, 0, 0}, Vec3::one(), true)), machine(make("Machine")) {
    block.getComponent<Collider>()->setLayer(Layer::Ground);
    zone.getComponent<Collider>()->setLayer(Layer::Zone);
    machine.transform().setPosition({7, 0, 0});
    body(machine, true);
    box("Arm", {6, 0, 0}, Vec3::one(), false, &machine).getComponent<Collider>()->setLayer(Layer::Machine);
    box("Bucket", {8, 0, 0}, Vec3::one(), false, &machine).getComponent<Collider>()->setLayer(Layer::Load);
    step();
  }
  // Names come from the object holding the collider, so a hit on the machine reads "Arm" or
  // "Bucket", not "Machine".
  static std::vector<std::string> names(const std::vector<RayHit>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.collider->gameObject().name());
    return out;
  }
  static std::vector<std::string> names(const std::vector<Collider*>& found) {
    std::vector<std::string> out;
    for (auto* c : found) out.push_back(c->gameObject().name());
    return out;
  }
  GameObject& block;
  GameObject& zone;
  GameObject& machine;
};

TEST_F(QueriesTest, ARayMeetsCollidersNearestFirstWithinItsMaskAndReach) {
  constexpr Vec3 kAlongX{1, 0, 0};
  struct Case {
    const char* name;
    Vec3 origin, direction;
    float reach;
    LayerMask mask;
    Triggers triggers;
    std::vector<std::string> met;
  };
  // A reach of 5 stops before the arm's face at 5.5. A ray starting at 2 is inside the block and
  // does not report it, though the mask lets Ground through.
  const Case cases[] = {
      {"everything", {}, kAlongX, 20, kAllLayers, Triggers::Include, {"Block", "Zone", "Arm", "Bucket"}},
      {"the machine's layer left out", {}, kAlongX, 20, kAllLayers & ~maskOf(Layer::Machine), Triggers::Include,
       {"Block", "Zone", "Bucket"}},
      {"triggers left out", {}, kAlongX, 20, kAllLayers, Triggers::Ignore, {"Block", "Arm", "Bucket"}},
      {"loads only", {}, kAlongX, 20, maskOf(Layer::Load), Triggers::Include, {"Bucket"}},
      {"short of the arm", {}, kAlongX, 5, kAllLayers, Triggers::Include, {"Block", "Zone"}},
      {"no reach", {}, kAlongX, 0, kAllLayers, Triggers::Include, {}},
      {"starting inside the block", {2, 0, 0}, kAlongX, 20, maskOf(Layer::Ground, Layer::Zone), Triggers::Include,
       {"Zone"}},
      {"the other way", {}, {-1, 0, 0}, 20, kAllLayers, Triggers::Include, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(world().raycast(c.origin, c.direction, c.reach, c.mask, c.triggers)), c.met);
  }

  // Distances stay in world units: with a direction of length 3, the block's face is still
  // reported at 1.5, not 0.5.
  std::vector<RayHit> hits = world().raycast({0, 0, 0}, {3, 0, 0}, 20);  // any length of direction
  // Must stop the test on a mismatch, since the loop indexes the four faces by hit number.
  ASSERT_EQ(hits.size(), 4u);
  const float faces[] = {1.5f, 3.5f, 5.5f, 7.5f};
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_NEAR(hits[i].distance, faces[i], 1e-3f);
    EXPECT_NEAR(hits[i].point.x, faces[i], 1e-3f);
    // The normal points back against the ray.
    EXPECT_NEAR(hits[i].normal.x, -1, 1e-3f);
  }
}

TEST_F(QueriesTest, OverlapsFindCollidersInWorldOrder) {
  struct Case {
    const char* name;
    // A callable lets one table mix sphere and box queries and leave trailing arguments at their
    // defaults.
    std::function<std::vector<Collider*>(World&)> query;
    std::vector<std::string> found;
  };
  // Around x = 3, radius 0.7 covers 2.3-3.7 and touches both neighbours, while 0.4 covers 2.6-3.4
  // and touches neither. The box takes full sizes: length 4 at 7 covers 5-9, clear of the zone's
  // end at 4.5. Turned a quarter about the up axis, it covers only 6.9-7.1 in X, between arm and
  // bucket.
  const Case cases[] = {
      {"a sphere over the block and the zone", [](World& w) { return w.overlapSphere({3, 0, 0}, 0.7f); },
       {"Block", "Zone"}},
      {"the same without triggers",
       [](World& w) { return w.overlapSphere({3, 0, 0}, 0.7f, kAllLayers, Triggers::Ignore); }, {"Block"}},
      {"a sphere in the gap", [](World& w) { return w.overlapSphere({3, 0, 0}, 0.4f); }, {}},
      {"a long box over the machine", [](World& w) { return w.overlapBox({7, 0, 0}, {4, 0.2f, 0.2f}, Quat{}); },
       {"Arm", "Bucket"}},
      {"the same, loads only",
       [](World& w) { return w.overlapBox({7, 0, 0}, {4, 0.2f, 0.2f}, Quat{}, maskOf(Layer::Load)); }, {"Bucket"}},
      {"the same box turned across the gap",
       [](World& w) { return w.overlapBox({7, 0, 0}, {4, 0.2f, 0.2f}, Quat::axisAngle(Vec3::up(), 1.5708f)); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(c.query(world())), c.found);
  }
}

TEST_F(QueriesTest, EqualDistancesComeInWorldOrder) {
  // Two crates in the same place, far from the rest: the one that entered first comes first,
  // whichever Bullet finds first.
  GameObject& first = box("First", {0, 0, 20});
  // Both front faces lie at z = 19.5, so a ray from 15 meets them at the same distance, 4.5.
  box("Second", {0, 0, 20});
  step();
  EXPECT_THAT(names(world().raycast({0, 0, 15}, {0, 0, 1}, 10)), ElementsAre("First", "Second"));
  EXPECT_THAT(names(world().overlapSphere({0, 0, 20}, 0.2f)), ElementsAre("First", "Second"));
  // Still so after the first one was switched off and on again (it entered again, later).
  first.getComponent<Collider>()->setEnabled(false);
  // Re-entering puts the collider behind "Second", and no step is needed before the query shows
  // it.
  first.getComponent<Collider>()->setEnabled(true);
  EXPECT_THAT(names(world().raycast({0, 0, 15}, {0, 0, 1}, 10)), ElementsAre("Second", "First"));
}

TEST_F(QueriesTest, QueriesSeeObjectsWhereTheyAreNow) {
  // Moved from code, not yet stepped.
  block.transform().setPosition({0, 0, 5});
  // Moving the parent carries its parts along: the bucket goes from (8, 0, 0) to (8, 0, -3), off
  // the ray.
  machine.transform().setPosition({7, 0, -3});
  EXPECT_THAT(names(world().raycast({0, 0, 0}, {1, 0, 0}, 20)), ElementsAre("Zone"));
  EXPECT_THAT(names(world().overlapSphere({0, 0, 5}, 0.1f)), ElementsAre("Block"));
  EXPECT_THAT(names(world().overlapSphere({8, 0, -3}, 0.1f)), ElementsAre("Bucket"));
  // Made this frame.
  box("Late", {1, 0, 0}, {0.2f, 0.2f, 0.2f});
  EXPECT_THAT(names(world().raycast({0, 0, 0}, {1, 0, 0}, 20)), ElementsAre("Late", "Zone"));
}

TEST_F(QueriesTest, BadArgumentsAreRefusedByName) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Copies the text out before the exception is destroyed. A query that throws nothing yields "no
  // error", which matches none of the expected beginnings; other exception types escape and fail
  // the test.
  auto message = [](const std::function<void()>& query) {
    try {
      query();
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  World& w = world();
  EXPECT_EQ(message([&] { w.raycast({}, {0, 0, 0}, 10); }),
            "raycast: direction (0.000000, 0.000000, 0.000000) is not a finite, non-zero vector");
  EXPECT_THAT(message([&] { w.raycast({nan, 0, 0}, {1, 0, 0}, 10); }), testing::StartsWith("raycast: origin"));
  // Only a negative reach is refused; zero is valid and simply meets nothing, as the ray table
  // shows.
  EXPECT_THAT(message([&] { w.raycast({}, {1, 0, 0}, -1); }), testing::StartsWith("raycast: maxDistance"));
  EXPECT_THAT(message([&] { w.overlapSphere({}, -1); }), testing::StartsWith("overlapSphere: radius"));
  EXPECT_THAT(message([&] { w.overlapBox({}, {1, nan, 1}, Quat{}); }), testing::StartsWith("overlapBox: size"));
  // An endless ray is fine.
  EXPECT_EQ(w.raycast({}, {1, 0, 0}, std::numeric_limits<float>::infinity()).size(), 4u);
}

}  // namespace
