#include <gmock/gmock.h>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class TransformTest : public EngineTest {};

void expectVec(Vec3 got, Vec3 want, float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST_F(TransformTest, EulerAnglesReadBackInZeroTo360) {
  struct Row {
    Vec3 set, read;
  };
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
    Vec3 fromQuat = o.transform().localEulerAngles();
    for (float a : {fromQuat.x, fromQuat.y, fromQuat.z}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    EXPECT_LT(Quat::angleDegrees(Quat::euler(fromQuat), Quat::euler(r.set)), 1e-3f);
  }
}

TEST_F(TransformTest, EulerOrderIsYawThenPitchThenRoll) {
  GameObject& o = make("O");
  o.transform().setLocalEulerAngles({90, 90, 0});
  // Pitch 90 turns forward to down; yaw 90 then turns the pitched frame about world Y.
  Quat expected = Quat::axisAngle(Vec3::up(), 1.5707963f) * Quat::axisAngle(Vec3::right(), 1.5707963f);
  EXPECT_LT(Quat::angleDegrees(o.transform().localRotation(), expected), 1e-3f);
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
  expectVec(c.transform().position(), {3, 0, 0});
  c.transform().setPosition({1, 5, 0});
  expectVec(c.transform().localPosition(), {0, 2.5f, 0});
  expectVec(p.transform().inverseTransformPoint(p.transform().transformPoint({1, 2, 3})), {1, 2, 3});
}

}  // namespace
