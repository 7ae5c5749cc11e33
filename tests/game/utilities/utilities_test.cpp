/*
 * Tests two small components: one that frees a camera from its parent, and one that slides a panel
 * in from a screen edge. The camera is compared by world position before and after it breaks away.
 * The panel test runs once per edge with the game clock frozen, so all its movement has to come
 * from real time.
 */
#include <gmock/gmock.h>

#include <string>

#include "engine/core/clock.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "game/panels/register.h"
#include "game/utilities/camera_detach.h"
#include "game/utilities/slide_in_panel.h"
#include "tests/support/engine_fixture.h"

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

class UtilitiesTest : public testing_support::EngineTest {
 protected:
  UtilitiesTest() { game::registerTypes(); }
};

TEST_F(UtilitiesTest, ACameraBreaksAwayFromItsParentOnceKeepingItsWorldPose) {
  GameObject& machine = make("Machine");
  machine.transform().setPosition({10, 0, 5});
  machine.transform().setEulerAngles({0, 90, 0});
  GameObject& camera = make("Cut Camera", &machine);
  // An offset under a moved and turned parent makes world and local positions differ: a detach
  // that kept the local numbers would leave the camera at (0, 3, -6) and fail.
  camera.transform().setLocalPosition({0, 3, -6});
  auto& detach = camera.addComponent<game::CameraDetach>();
  // Switched off so that the step below starts the component without detaching, leaving the call
  // to the test.
  detach.detachOnStart = false;
  step();
  Vec3 before = camera.transform().position();
  EXPECT_EQ(camera.parent(), &machine);

  detach.Detach();
  EXPECT_EQ(camera.parent(), nullptr);
  Vec3 after = camera.transform().position();
  EXPECT_NEAR(after.x, before.x, 1e-4);
  EXPECT_NEAR(after.y, before.y, 1e-4);
  EXPECT_NEAR(after.z, before.z, 1e-4);
  machine.transform().setPosition({50, 0, 50});
  EXPECT_NEAR(camera.transform().position().x, before.x, 1e-4) << "it no longer rides along";

  // Attached again by hand to show that a second call leaves the parent alone and only logs.
  camera.setParent(&machine, true);
  detach.Detach();
  EXPECT_EQ(camera.parent(), &machine) << "only the first call breaks away";
  EXPECT_THAT(log->texts(), testing::Contains(testing::HasSubstr("already detached")));

  GameObject& rider = make("Rider", &machine);
  rider.addComponent<game::CameraDetach>();
  step();
  EXPECT_EQ(rider.parent(), nullptr) << "by default it breaks away when it starts";
}

struct EdgeCase {
  std::string name;
  game::SlideInPanel::Edge edge;
};
// Test names carry the edge's name; without this the runner would print the case's raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// Takes the type registration from UtilitiesTest and adds the edge as a parameter.
class SlideInTest : public UtilitiesTest, public testing::WithParamInterface<EdgeCase> {};

TEST_P(SlideInTest, ThePanelComesInFromOutsideItsEdgeOnTheRealClockEachTimeItIsShown) {
  GameObject& canvas = make("Panels");
  canvas.addComponent<engine::ui::Canvas>();
  GameObject& panel = make("Pause", &canvas);
  auto& rect = panel.addComponent<engine::ui::Rect>();
  rect.size = {800, 400};
  // The resting place, deliberately off the origin: the slide must end at exactly this position,
  // from whichever edge it came.
  rect.position = {100, 50};
  // Inactive before the component is added, so its edge and duration are set by the time the panel
  // is first shown.
  panel.setActive(false);
  auto& slide = panel.addComponent<game::SlideInPanel>();
  slide.edge = GetParam().edge;
  slide.seconds = 0.4f;
  engine::Time::setTimeScale(0);  // shown over a frozen game

  // The second showing must start outside again and end at the same (100, 50), which fails if the
  // resting place is taken from a panel still displaced.
  for (int showing = 0; showing < 2; ++showing) {
    panel.setActive(true);
    // Measured before any frame has run, so activation itself has to put the panel outside, or it
    // would flash at its resting place.
    engine::ui::ScreenRect r = rect.screenRect();
    engine::ui::ScreenRect screen{0, 0, 1920, 1080};
    EXPECT_FALSE(r.overlaps(screen)) << "starts outside the screen";
    stepRealSeconds(0.2);
    EXPECT_TRUE(rect.screenRect().overlaps(screen)) << "on its way in";
    // Together with the 0.2 s before, this makes 0.45 s, just past the 0.4 s slide.
    stepRealSeconds(0.25);
    EXPECT_FLOAT_EQ(rect.position.x, 100);
    EXPECT_FLOAT_EQ(rect.position.y, 50);
    panel.setActive(false);
  }
}

// The last argument turns each edge's name into the test's suffix, which has to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Edges, SlideInTest,
                         testing::Values(EdgeCase{"left", game::SlideInPanel::Edge::Left},
                                         EdgeCase{"right", game::SlideInPanel::Edge::Right},
                                         EdgeCase{"top", game::SlideInPanel::Edge::Top},
                                         EdgeCase{"bottom", game::SlideInPanel::Edge::Bottom}),
                         [](const testing::TestParamInfo<EdgeCase>& p) { return p.param.name; });

}  // namespace
