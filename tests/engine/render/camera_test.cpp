/*
 * Checks how a camera projects world points to screen pixels and which camera Camera::main() picks
 * when there are several. The projection tests take one camera through a table of poses, or give
 * the screen a portrait size first. The selection tests change tags, enabled states and objects
 * one step at a time, so an expectation depends on the steps before it and they can't be reordered
 * freely.
 */
#include "engine/render/camera.h"

#include <gmock/gmock.h>

#include <cmath>

#include "engine/ui/screen.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using namespace engine::render;
using testing_support::EngineTest;

namespace {

class CameraTest : public EngineTest {};

TEST_F(CameraTest, WorldToScreenOfKnownPoints) {
  // 60° vertical field of view: at 10 m the top edge is 10·tan 30° above the axis.
  const float edgeY = 10 * std::tan(30.0f * 3.14159265f / 180);
  // The horizontal reach follows the aspect ratio: edgeY is about 5.77, so edgeX is about 10.26
  // and lands on pixel 1920.
  const float edgeX = edgeY * 1920 / 1080;
  struct Case {
    const char* what;
    Vec3 cameraPosition, cameraEuler, point;
    // Pixel y grows upwards from the bottom edge, and z is the signed distance along the view axis
    // in world units.
    Vec3 expected;  // pixels, depth
  };
  // In the last case the divide is by a negative depth, so a point on the right at z = -10 lands
  // at x = 0, the left edge.
  const Case cases[] = {
      {"straight ahead", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {960, 540, 10}},
      {"top edge", {0, 0, 0}, {0, 0, 0}, {0, edgeY, 10}, {960, 1080, 10}},
      {"bottom-left corner", {0, 0, 0}, {0, 0, 0}, {-edgeX, -edgeY, 10}, {0, 0, 10}},
      {"right edge", {0, 0, 0}, {0, 0, 0}, {edgeX, 0, 10}, {1920, 540, 10}},
      {"camera moved and turned to +x", {5, 2, 0}, {0, 90, 0}, {15, 2, 0}, {960, 540, 10}},
      {"behind the camera mirrors", {0, 0, 0}, {0, 0, 0}, {edgeX, 0, -10}, {0, 540, -10}},
  };
  GameObject& o = make("Camera");
  Camera& camera = o.addComponent<Camera>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.transform().setPosition(c.cameraPosition);
    o.transform().setEulerAngles(c.cameraEuler);
    Vec3 s = camera.worldToScreen(c.point);
    EXPECT_NEAR(s.x, c.expected.x, 0.05);
    EXPECT_NEAR(s.y, c.expected.y, 0.05);
    EXPECT_NEAR(s.z, c.expected.z, 1e-4);
  }
}

TEST_F(CameraTest, UsesTheScreenSizeAndStaysFiniteInTheCameraPlane) {
  ui::Screen::get().setSize(1080, 1920);
  Camera& camera = make("Camera").addComponent<Camera>();
  Vec3 centre = camera.worldToScreen({0, 0, 5});
  EXPECT_NEAR(centre.x, 540, 1e-3);
  EXPECT_NEAR(centre.y, 960, 1e-3);
  // The point has depth 0, where a plain perspective divide would give infinity. The result must
  // stay finite and still fall on the correct side.
  Vec3 beside = camera.worldToScreen({1, 0, 0});
  EXPECT_TRUE(std::isfinite(beside.x));
  EXPECT_GT(beside.x, 1080) << "off the right edge";
}

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheFirstEnabled) {
  EXPECT_FALSE(Camera::main());
  Camera& first = make("First").addComponent<Camera>();
  Camera& second = make("Second").addComponent<Camera>();
  EXPECT_EQ(Camera::main(), &first);
  first.setEnabled(false);
  EXPECT_EQ(Camera::main(), &second);

  GameObject& tagged = make("Main");
  tagged.setTag("MainCamera");
  Camera& main = tagged.addComponent<Camera>();
  // Enabling first again puts it behind second in the enabled order, which shows only once the
  // tagged camera is inactive.
  first.setEnabled(true);
  EXPECT_EQ(Camera::main(), &main);
  tagged.setActive(false);
  EXPECT_EQ(Camera::main(), &second) << "enabled-order: second was enabled before first came back";
  destroy(second.gameObject());
  EXPECT_EQ(Camera::main(), &first);
}

TEST_F(CameraTest, AmongTaggedCamerasTheObjectMadeFirstWinsThenTheCameraAddedFirst) {
  GameObject& older = make("Older");
  GameObject& newer = make("Newer");
  newer.setTag("MainCamera");
  Camera& onNewer = newer.addComponent<Camera>();
  EXPECT_EQ(Camera::main(), &onNewer);
  older.setTag("MainCamera");
  Camera& onOlder = older.addComponent<Camera>();
  EXPECT_EQ(Camera::main(), &onOlder) << "made first, though enabled last";
  Camera& secondOnOlder = older.addComponent<Camera>();
  onOlder.setEnabled(false);
  EXPECT_EQ(Camera::main(), &secondOnOlder);
  onOlder.setEnabled(true);
  EXPECT_EQ(Camera::main(), &onOlder) << "added first, though enabled again last";
  older.setTag("Untagged");
  EXPECT_EQ(Camera::main(), &onNewer);
}

}  // namespace
