/*
 * Tests local and world poses of transforms, and the quaternion and angle arithmetic they rest on.
 * The transform tests build small object trees with the fixture's make(), change them through
 * setters and compare what is read back. Cached world poses are held against a fresh walk up the
 * parents. The arithmetic is held against plain scalar formulas byte by byte, so even the sign of
 * a zero counts. Two tables of lambdas run in sequence on the same objects, so their rows depend
 * on the rows before them.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class TransformTest : public EngineTest {};

// The tolerance is absolute and applies to each component on its own.
void expectVec(Vec3 got, Vec3 want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(TransformTest, EulerAnglesReadBackInZeroTo360) {
  struct Row {
    Vec3 set, read;
  };
  // A pitch past the vertical reads back folded over: 120 becomes 180 - 120 = 60 with yaw and roll
  // turned by 180, and -100 becomes 180 + 100 = 280 with yaw 10 + 180 = 190 and roll 180.
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, 0}},         {{-10, 0, 0}, {350, 0, 0}},     {{0, -90, 0}, {0, 270, 0}},
      {{30, 45, 60}, {30, 45, 60}},   {{0, 720.5f, 0}, {0, 0.5f, 0}}, {{120, 0, 0}, {60, 180, 180}},
      {{-100, 10, 0}, {280, 190, 180}},
  };
  GameObject& o = make("O");
  for (const Row& r : rows) {
    o.transform().setLocalEulerAngles(r.set);
    expectVec(o.transform().localEulerAngles(), r.read);
    // The same rotation read back from the quaternion alone agrees.
    o.transform().setLocalRotation(o.transform().localRotation());
    // Setting the rotation discarded the angles as written, so this read is worked out from the
    // quaternion.
    Vec3 fromQuat = o.transform().localEulerAngles();
    for (float a : {fromQuat.x, fromQuat.y, fromQuat.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    // Different angle triples can name one rotation, as (120, 0, 0) and (60, 180, 180) do, so the
    // rotations are compared and not the triples.
    EXPECT_LT(Quat::angleDegrees(Quat::euler(fromQuat), Quat::euler(r.set)), 1e-3f);
  }
}

TEST_F(TransformTest, EulerAnglesAsWrittenLastUntilTheRotationItselfChanges) {
  GameObject& o = make("O");
  // These angles already lie in the range a read returns, so a difference after a change of
  // rotation comes from rounding and not from wrapping or folding.
  const Vec3 written{10.25f, 200.5f, 30.75f};
  struct Row {
    const char* write;
    std::function<void()> apply;
    bool keeps;  // the written angles still read back bit for bit
  };
  const Row rows[] = {
      {"a position", [&] { o.transform().setLocalPosition({1, 2, 3}); }, true},
      {"a world position", [&] { o.transform().setPosition({-4, 0, 9}); }, true},
      {"a scale", [&] { o.transform().setLocalScale({2, 2, 2}); }, true},
      {"the same rotation again", [&] { o.transform().setLocalRotation(o.transform().localRotation()); }, false},
      {"a turn", [&] { o.transform().rotateLocal({0, 5, 0}); }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.write);
    // Written anew for each row, since a row such as the turn leaves a different rotation behind.
    o.transform().setLocalEulerAngles(written);
    ASSERT_EQ(o.transform().localEulerAngles(), written);
    r.apply();
    Vec3 read = o.transform().localEulerAngles();
    // Read afresh from the quaternion, the angles come back within rounding, not exactly.
    EXPECT_EQ(read == written, r.keeps) << read.x << " " << read.y << " " << read.z;
    Vec3 fromQuat = o.transform().localRotation().toEuler();
    if (!r.keeps) {
      // Once the written angles are dropped, the getter has to give exactly what toEuler() makes
      // of the stored quaternion.
      EXPECT_EQ(read, fromQuat);
    }
  }
}

TEST_F(TransformTest, EulerOrderIsYawThenPitchThenRoll) {
  GameObject& o = make("O");
  o.transform().setLocalEulerAngles({90, 90, 0});
  // Pitch 90 turns forward to down; yaw 90 then turns the pitched frame about world Y.
  Quat expected = Quat::axisAngle(Vec3::up(), 1.5707963f) * Quat::axisAngle(Vec3::right(), 1.5707963f);
  EXPECT_LT(Quat::angleDegrees(o.transform().localRotation(), expected), 1e-3f);
  // This tells the two orders apart: with yaw first, forward would go to +X and the pitch about X
  // would leave it there, giving (1, 0, 0) and not (0, -1, 0).
  expectVec(o.transform().forward(), {0, -1, 0});
  o.transform().setLocalEulerAngles({0, 90, 0});
  expectVec(o.transform().forward(), {1, 0, 0});
}

TEST_F(TransformTest, WorldPoseGoesThroughTheParentChain) {
  GameObject& p = make("P");
  p.transform().setPosition({1, 0, 0});
  p.transform().setLocalEulerAngles({0, 90, 0});
  p.transform().setLocalScale({2, 2, 2});
  GameObject& c = make("C", &p);
  c.transform().setLocalPosition({0, 0, 1});
  // Scale comes first, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), yaw 90 turns
  // it to (2, 0, 0), and the parent's (1, 0, 0) is added.
  expectVec(c.transform().position(), {3, 0, 0});
  c.transform().setPosition({1, 5, 0});
  // The setter undoes the same steps backwards: (1, 5, 0) less (1, 0, 0) is (0, 5, 0), which the
  // yaw leaves alone, and halving gives (0, 2.5, 0).
  expectVec(c.transform().localPosition(), {0, 2.5f, 0});
  expectVec(p.transform().inverseTransformPoint(p.transform().transformPoint({1, 2, 3})), {1, 2, 3});
}

// The world pose by walking the chain, as a reference for the cached reads.
Vec3 chainPosition(const GameObject& o) {
  // Starts in the parent's space; each pass of the loop carries the point one level up, and a root
  // returns its local position unchanged.
  Vec3 p = o.transform().localPosition();
  for (GameObject* a = o.parent(); a; a = a->parent())
    p = a->transform().localPosition() + a->transform().localRotation().rotate(Vec3::scale(a->transform().localScale(), p));
  return p;
}
Quat chainRotation(const GameObject& o) {
  Quat q = o.transform().localRotation();
  // Ancestors multiply from the left, from the leaf upwards, so A over B over C is grouped as A *
  // (B * C). Float products grouped as (A * B) * C can differ in the last bits, which the exact
  // comparison would report.
  for (GameObject* a = o.parent(); a; a = a->parent()) q = a->transform().localRotation() * q;
  return q;
}
Vec3 chainScale(const GameObject& o) {
  Vec3 s = o.transform().localScale();
  // A plain product per axis that takes no account of the rotations in between, so under an uneven
  // scale and a turn it does not describe the true stretch.
  for (GameObject* a = o.parent(); a; a = a->parent()) s = Vec3::scale(a->transform().localScale(), s);
  return s;
}

// Exactly: recorded solutions replay only if a cached pose has the bits of a walked one.
void expectChainPose(const GameObject& o, const char* step) {
  SCOPED_TRACE(std::string(step) + ", object " + o.path());
  EXPECT_EQ(o.transform().position(), chainPosition(o));
  EXPECT_EQ(o.transform().rotation(), chainRotation(o));
  EXPECT_EQ(o.transform().lossyScale(), chainScale(o));
}

// Every check comes after the leaf's pose was read, which is all that fills the caches of
// the objects above it, so a cache left stale by a change would show.
TEST_F(TransformTest, CachedWorldPoseFollowsEveryChangeUpTheChain) {
  GameObject& a = make("A");
  GameObject& b = make("B", &a);
  GameObject& c = make("C", &b);
  GameObject& d = make("D", &c);
  GameObject& other = make("Other");
  other.transform().setLocalPosition({-4, 1, 2});
  other.transform().setLocalEulerAngles({10, 200, 30});
  b.transform().setLocalPosition({0, 1, 2});
  b.transform().setLocalEulerAngles({0, 30, 0});
  c.transform().setLocalPosition({1, 0, 0});
  d.transform().setLocalPosition({0, 0, 3});
  d.transform().setLocalEulerAngles({45, 0, 10});
  GameObject* all[] = {&a, &b, &c, &d};

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The changes build on each other and nothing is reset. After the last row B and C are both
  // children of A, with D still under C, and the second loop starts from that tree.
  const Change changes[] = {
      {"root moved", [&] { a.transform().setLocalPosition({5, -2, 1}); }},
      {"root turned", [&] { a.transform().setLocalEulerAngles({0, 90, 20}); }},
      {"root scaled uniformly", [&] { a.transform().setLocalScale({2, 2, 2}); }},
      {"middle turned", [&] { b.transform().setLocalRotation(Quat::axisAngle({1, 1, 0}, 0.7f)); }},
      {"middle scaled unevenly", [&] { b.transform().setLocalScale({1, 3, 0.5f}); }},
      {"leaf's parent turned under the uneven scale", [&] { c.transform().setLocalEulerAngles({30, 60, 0}); }},
      {"world position set below", [&] { d.transform().setPosition({1, 2, 3}); }},
      {"re-parented keeping the world pose", [&] { c.setParent(&other); }},
      {"re-parented as it is", [&] { c.setParent(&a, false); }},
      {"made a root as it is", [&] { b.setParent(nullptr, false); }},
      {"parent of the root again", [&] { b.setParent(&a, false); }},
  };
  for (const Change& change : changes) {
    (void)d.transform().position();
    change.apply();
    for (GameObject* o : all) expectChainPose(*o, change.what);
  }
  // Again with only the leaf read before each change, so the poses above it are stale when
  // the change comes; the leaf is checked first, before a read above could refresh them.
  for (const Change& change : changes) {
    // Writes back the value just read, so the setter runs on all four objects while their local
    // poses stay the same.
    for (GameObject* o : all) o->transform().setLocalScale(o->transform().localScale());
    (void)d.transform().position();
    change.apply();
    for (auto it = std::rbegin(all); it != std::rend(all); ++it) expectChainPose(**it, change.what);
  }
}

TEST_F(TransformTest, APoseWatchHearsTheFirstChangeAfterEachRead) {
  GameObject& root = make("Root");
  GameObject& watched = make("Watched", &root);
  GameObject& leaf = make("Leaf", &watched);
  bool heard = false;
  // The transform is handed the address of this flag and sets it to true on a change; the test
  // itself sets it back.
  watched.transform().setPoseWatch(&heard);
  struct Step {
    const char* what;
    std::function<void()> apply;
    bool heard;
  };
  // One continuing history: whether a change is heard depends on which reads and changes came in
  // the rows above it.
  const Step steps[] = {
      {"a change before any read",
       [&] {
         root.transform().setLocalPosition({1, 0, 0});
       },
       false},
      {"the watched pose read", [&] { (void)watched.transform().position(); }, false},
      {"a change above",
       [&] {
         root.transform().setLocalPosition({2, 0, 0});
       },
       true},
      {"a second change before a read",
       [&] {
         // The previous change used up the watch and the watched pose was not read since, so this
         // one goes unreported.
         root.transform().setLocalPosition({3, 0, 0});
       },
       false},
      {"only the pose below read", [&] { (void)leaf.transform().position(); }, false},
      {"a change above once more",
       [&] {
         // Reading the leaf's pose did not arm the watch again; that takes a read through the
         // watched transform itself.
         root.transform().setLocalPosition({4, 0, 0});
       },
       false},
      {"the watched pose read again", [&] { (void)watched.transform().position(); }, false},
      {"its own change",
       [&] {
         watched.transform().setLocalPosition({0, 1, 0});
       },
       true},
      {"read, then a new parent",
       [&] {
         (void)watched.transform().position();
         // Changing the parent counts as a change of pose, just like a move of the object or of
         // one above it.
         watched.setParent(nullptr);
       },
       true},
  };
  for (const Step& step : steps) {
    // Cleared before the step runs, so the expected value concerns this step alone.
    heard = false;
    step.apply();
    EXPECT_EQ(heard, step.heard) << step.what;
  }
}

TEST_F(TransformTest, PositionUnderAnUnevenlyScaledParentIsExact) {
  // The chain, not the product of rotation and scale, places a point below a parent whose
  // scale is not uniform and a child that is turned.
  GameObject& p = make("P");
  // Combining rotation and scale separately would turn (0, 0, 1) to (1, 0, 0) after scaling Z by
  // 1, and lose the factor of 2 that the chain applies to X.
  p.transform().setLocalScale({2, 1, 1});
  GameObject& c = make("C", &p);
  c.transform().setLocalEulerAngles({0, 90, 0});
  GameObject& g = make("G", &c);
  g.transform().setLocalPosition({0, 0, 1});
  // The child's forward is world +X, stretched by the parent's X scale.
  expectVec(g.transform().position(), {2, 0, 0});
}

TEST_F(TransformTest, DestroyedObjectReadsItsOwnPose) {
  GameObject& p = make("P");
  p.transform().setLocalPosition({10, 0, 0});
  GameObject& c = make("C", &p);
  c.transform().setLocalPosition({1, 0, 0});
  // This read comes before the destroy, so a world pose cached under the parent would show up
  // below as 11 in place of 1.
  expectVec(c.transform().position(), {11, 0, 0});
  engine.destroy(c);
  // Out of its parent at once, so its world pose is its own.
  expectVec(c.transform().position(), {1, 0, 0});
}

TEST(QuatTest, ProductMatchesTheScalarFormulaBitForBit) {
  // Beyond ordinary rotations the list has a quaternion that is not of unit length (its squares
  // sum to 0.95) and one with a negative zero.
  const Quat qs[] = {Quat::identity(), Quat::euler({10, 20, 30}), Quat::euler({-170, 45, 89}),
                     Quat::axisAngle({0, 1, 0}, 0.01f), Quat{0.1f, -0.7f, 0.3f, 0.6f}, Quat{-0.0f, 0, 1, 0}};
  for (Quat a : qs) {
    for (Quat b : qs) {
      // The order of the terms is part of the expectation, because float sums taken in another
      // order can round differently.
      Quat want{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
      Quat got = a * b;
      // Comparing bytes tells -0 from +0, which == on floats would treat as equal.
      EXPECT_EQ(std::memcmp(&got, &want, sizeof(Quat)), 0)
          << got.x << " " << got.y << " " << got.z << " " << got.w << " vs " << want.x << " " << want.y << " "
          << want.z << " " << want.w;
    }
  }
}

TEST(QuatTest, EulerWithZeroAnglesMatchesTheFullFormulaBitForBit) {
  // The reference works in double throughout and narrows to float once per component at the end;
  // rounding earlier could change the last bit.
  auto full = [](Vec3 d) {
    constexpr double toRad = 3.14159265358979323846 / 180.0;
    double sy = std::sin(d.y * toRad * 0.5), cy = std::cos(d.y * toRad * 0.5);
    double sx = std::sin(d.x * toRad * 0.5), cx = std::cos(d.x * toRad * 0.5);
    double sz = std::sin(d.z * toRad * 0.5), cz = std::cos(d.z * toRad * 0.5);
    return Quat{
        static_cast<float>(cy * sx * cz + sy * cx * sz), static_cast<float>(sy * cx * cz - cy * sx * sz),
        static_cast<float>(cy * cx * sz - sy * sx * cz), static_cast<float>(cy * cx * cz + sy * sx * sz)};
  };
  // Negative zeros are here because their sign reaches the result: for three of them the full
  // formula gives +0 in x but -0 in y and z. A shortcut for zero angles has to reproduce that.
  const Vec3 angles[] = {{0, 0, 0},   {-0.0f, 0, 0},         {0, 90, 0},  {-0.0f, -37, -0.0f},
                         {12, 0, 0},  {0, -0.0f, 45},        {0, 180, 0}, {1e-30f, 0, -1e-30f},
                         {-90, 0, 0}, {-0.0f, -0.0f, -0.0f}, {30, 60, 90}};
  for (Vec3 d : angles) {
    Quat got = Quat::euler(d), want = full(d);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(Quat)), 0) << d.x << " " << d.y << " " << d.z;
  }
}

TEST(QuatTest, RotationMatchesTheScalarFormulaBitForBit) {
  const Quat qs[] = {Quat::identity(), Quat::euler({10, 20, 30}), Quat::euler({-170, 45, 89}),
                     Quat::axisAngle({0, 1, 0}, 0.01f), Quat{0.1f, -0.7f, 0.3f, 0.6f}, Quat{-0.0f, 0, 1, 0}};
  const Vec3 vs[] = {{}, {1, 0, 0}, {0, -0.0f, 1}, {3.5f, -2.25f, 1e-3f}, {-1e5f, 7, 0.1f}, {1e-30f, 2, -3}};
  for (Quat q : qs) {
    for (Vec3 v : vs) {
      Vec3 u{q.x, q.y, q.z};
      // With u the vector part and t = 2(u × v), the result is v + w t + u × t, which avoids
      // building a matrix. The sums are taken from left to right, and the bits depend on it.
      Vec3 t = 2.0f * Vec3::cross(u, v);
      Vec3 want = v + q.w * t + Vec3::cross(u, t);
      Vec3 got = q.rotate(v);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof(Vec3)), 0)
          << got.x << " " << got.y << " " << got.z << " vs " << want.x << " " << want.y << " " << want.z;
    }
  }
}

TEST_F(TransformTest, ARotationIsKeptAsGivenWhileUnitWithinPrecisionAndNormalisedOtherwise) {
  // Against the plain rule: |q|² summed x, y, z, w in that order, within 8 ε of one.
  constexpr float tolerance = 8 * std::numeric_limits<float>::epsilon();
  auto expected = [&](Quat q) {
    float n2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A NaN fails this comparison, so it takes the normalized() branch, as does the zero
    // quaternion with its squared length of 0.
    return std::abs(n2 - 1.0f) <= tolerance ? q : q.normalized();
  };
  GameObject& o = make("O");
  // The fixed seed makes a failing case number reproducible from run to run.
  std::mt19937 random(17);
  std::uniform_real_distribution<float> component(-1, 1);
  int kept = 0, normalised = 0;
  for (int i = 0; i < 20000; ++i) {
    Quat q{component(random), component(random), component(random), component(random)};
    q = q.normalized();
    // Scaled around the edge of the tolerance, a few ulps at a time, and far off it.
    float scale = i % 10 == 0 ? 1.5f : 1.0f + static_cast<float>(i % 21 - 10) * 0.5f * tolerance;
    q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    o.transform().setLocalRotation(q);
    Quat got = o.transform().localRotation();
    Quat want = expected(q);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof(Quat)), 0) << "case " << i;
    (std::memcmp(&got, &q, sizeof(Quat)) == 0 ? kept : normalised) += 1;
  }
  // Both counts guard the test itself: if nearly all cases fell on one side of the tolerance, the
  // comparisons above would say little about the other.
  EXPECT_GT(kept, 1000);
  EXPECT_GT(normalised, 1000);
  // (0, 0, 0, -1) has unit length and must keep its sign, although it is the same rotation as the
  // identity.
  const Quat odd[] = {{0, 0, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 1}, {0, 0, 0, -1}, {0, 2, 0, 0}};
  for (Quat q : odd) {
    o.transform().setLocalRotation(q);
    Quat got = o.transform().localRotation();
    Quat want = expected(q);
    // Comparing bytes is also what lets the NaN case pass, since a NaN is unequal to itself under
    // ==.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(Quat)), 0) << q.x << " " << q.y << " " << q.z << " " << q.w;
  }
}

}  // namespace

TEST(WrapDegreesTest, MatchesTheFmodFormulaBitForBit) {
  auto full = [](float degrees) {
    // fmod keeps the sign of its first argument, so -45.5 stays -45.5 and becomes 314.5 on the
    // next line. A remainder of -0, as from -360, is not below zero and is returned as -0.
    double d = std::fmod(static_cast<double>(degrees), 360.0);
    if (d < 0) d += 360.0;
    float f = static_cast<float>(d);
    // Narrowing can round up to 360: -1e-6 gives 359.999999 in double, and the nearest float is
    // 360, which would break the half-open range. Infinities have turned into NaN in fmod, fail
    // this test and are returned as NaN.
    return f >= 360.0f ? 0.0f : f;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Within a turn, at and past it both ways, the tiny negatives that round up to 360, and
  // what is not a number.
  const float angles[] = {0,      -0.0f,  1e-30f,      -1e-30f,     -1e-6f, 45.5f, -45.5f,
                          359.99997f, -359.99997f, 360, -360, 360.00003f, 719.5f, -719.5f,
                          1e7f,   -1e7f,  inf,         -inf,        std::numeric_limits<float>::quiet_NaN()};
  for (float a : angles) {
    float got = wrapDegrees(a), want = full(a);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(float)), 0) << a << ": " << got << " vs " << want;
  }
}
