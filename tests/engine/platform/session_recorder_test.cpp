/*
 * Feeds the recorder keys, pointers, drives and preference calls, then parses the script it writes
 * and checks the result. Reading it back through the real parser also catches output that the
 * replaying side could not load. Event times are plain arguments, so no frames have to pass
 * between events. The fixture's canvas has to stand before a pointer goes down, because presses
 * are recorded against the control beneath them.
 */
#include "engine/platform/session_recorder.h"

#include <gtest/gtest.h>

#include "engine/content/script.h"
#include "engine/content/register_types.h"
#include "engine/device/prefs.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"
#include "engine/ui/slider.h"
#include "support/engine_fixture.h"

namespace {

using engine::platform::SessionRecorder;
using engine::content::ScriptStep;
using Action = ScriptStep::Action;

// A canvas with a button and a slider side by side, on the headless 1920x1080 screen.
class RecorderTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    auto& canvas = make("Canvas");
    canvas.addComponent<engine::ui::Canvas>();
    auto& go = make("Go", &canvas);
    auto& goRect = go.addComponent<engine::ui::Rect>();
    goRect.position = {-400, 0};
    goRect.size = {200, 100};
    go.addComponent<engine::ui::Button>();
    auto& arm = make("Arm", &canvas);
    auto& armRect = arm.addComponent<engine::ui::Rect>();
    armRect.position = {400, 0};
    armRect.size = {400, 60};
    slider = &arm.addComponent<engine::ui::Slider>();
    step();
  }
  // What the recording reads back as, through the runner's own parser.
  engine::content::Script readBack(double at) {
    // `at` is the session's end in seconds; holds still open are closed at that time.
    return engine::content::parseScript("recorded.json", recorder.script(at));
  }

  engine::ui::Slider* slider = nullptr;
  SessionRecorder recorder{"gameplay", false};
};

TEST_F(RecorderTest, ClicksGesturesAndKeysBecomeStepsInTimeOrder) {
  recorder.setScreen(1920, 1080);
  engine::Vec2 go = engine::ui::centreOf(*engine.findByPath("Canvas/Go"));
  engine::Vec2 arm = engine::ui::centreOf(*engine.findByPath("Canvas/Arm"));
  // Key held from 0.5 s to 2 s; a click let go at 1 s; the slider pressed by a finger at
  // 1.5 s, dragged twice in one frame and let go at 2.5 s; a swipe on the free screen.
  recorder.keyDown(engine::ui::Key::Up, 0.5);
  recorder.pointerDown(0, go, 0.9);
  recorder.pointerUp(0, go, 1.0);
  recorder.pointerDown(1, arm + engine::Vec2{-100, 0}, 1.5);
  recorder.keyUp(engine::ui::Key::Up, 2.0);
  recorder.pointerMove(1, arm + engine::Vec2{-50, 0}, 2.0);
  recorder.pointerMove(1, arm + engine::Vec2{50, 0}, 2.0);
  recorder.pointerUp(1, arm + engine::Vec2{120, 0}, 2.5);
  recorder.pointerDown(0, {10, 10}, 3.0);
  recorder.pointerUp(0, {300, 10}, 3.5);

  engine::content::Script s = readBack(4);
  EXPECT_EQ(s.scene, "gameplay");
  EXPECT_EQ(s.screenWidth, 1920);
  EXPECT_EQ(s.screenHeight, 1080);
  // Steps are ordered by when they start: the key hold comes before the click at 1 s, although its
  // length (2 - 0.5 = 1.5 s) is known only once the key is let go.
  ASSERT_EQ(s.steps.size(), 7u);
  EXPECT_EQ(s.steps[0].action, Action::HoldKey);
  EXPECT_EQ(s.steps[0].key, engine::ui::Key::Up);
  EXPECT_DOUBLE_EQ(s.steps[0].at, 0.5);
  EXPECT_DOUBLE_EQ(s.steps[0].duration, 1.5);
  EXPECT_EQ(s.steps[1].action, Action::Click);
  EXPECT_EQ(s.steps[1].target, "Canvas/Go");
  EXPECT_DOUBLE_EQ(s.steps[1].at, 1.0);  // when the button acts: on letting go
  EXPECT_EQ(s.steps[2].action, Action::Press);
  EXPECT_EQ(s.steps[2].target, "Canvas/Arm");
  // A press on a control is kept as its path and an offset from its centre; one on the free
  // screen, as in step 5, has an empty target and an absolute point.
  EXPECT_EQ(s.steps[2].offset, (engine::Vec2{-100, 0}));
  EXPECT_EQ(s.steps[2].pointer, 1);
  EXPECT_EQ(s.steps[3].action, Action::Drag);  // the frame's last place only
  EXPECT_EQ(*s.steps[3].point, (arm + engine::Vec2{50, 0}));
  EXPECT_EQ(s.steps[4].action, Action::Release);
  EXPECT_EQ(*s.steps[4].point, (arm + engine::Vec2{120, 0}));
  EXPECT_DOUBLE_EQ(s.steps[4].at, 2.5);
  EXPECT_EQ(s.steps[5].action, Action::Press);
  EXPECT_TRUE(s.steps[5].target.empty());
  EXPECT_EQ(*s.steps[5].point, (engine::Vec2{10, 10}));
  EXPECT_EQ(s.steps[6].action, Action::Release);
}

TEST_F(RecorderTest, APressThatSlidesOffItsButtonIsNoClickAndOpenHoldsEndWithTheSession) {
  engine::Vec2 go = engine::ui::centreOf(*engine.findByPath("Canvas/Go"));
  recorder.pointerDown(0, go, 1.0);
  recorder.pointerUp(0, {10, 10}, 1.2);
  recorder.keyDown(engine::ui::Key::Space, 2.0);
  recorder.drive(1, 0, -0.5f, 2.5);
  recorder.drive(1, 0, -0.5f, 3.0);  // unchanged: the same drive goes on

  engine::content::Script s = readBack(4);
  // The press on the button leaves no step, not even a press and release, so only the key and the
  // drive remain.
  ASSERT_EQ(s.steps.size(), 2u);
  EXPECT_EQ(s.steps[0].action, Action::HoldKey);
  // Space goes down at 2 s and is never let go, so the hold runs to the session's end at 4 s.
  EXPECT_DOUBLE_EQ(s.steps[0].duration, 2.0);
  EXPECT_EQ(s.steps[1].action, Action::Drive);
  EXPECT_FLOAT_EQ(s.steps[1].throttle, 1);
  EXPECT_FLOAT_EQ(s.steps[1].steer, -0.5f);
  // Counted from 2.5 s to 4 s: the repeated call at 3 s neither restarts the drive nor adds a
  // step.
  EXPECT_DOUBLE_EQ(s.steps[1].duration, 1.5);
}

TEST_F(RecorderTest, TheSetUpHoldsThePreferencesTheGameReadBeforeWritingThem) {
  auto inner = std::make_unique<engine::device::MemoryPrefs>();
  // Filled before the recorder wraps the store, so these values count as already there and not as
  // written by the game.
  inner->setInt("Level0", 3);
  inner->setInt("Sound", 2);
  // From here on the static preference calls go through the recorder's wrapper, which owns the
  // inner store.
  engine::device::Prefs::use(recorder.watch(std::move(inner)));
  EXPECT_EQ(engine::device::Prefs::getInt("Level0"), 3);
  engine::device::Prefs::setInt("Sound", 0);
  EXPECT_EQ(engine::device::Prefs::getInt("Sound"), 0);  // written first: not the player's
  engine::device::Prefs::getInt("Player");                 // never written: 0

  engine::content::Script s = readBack(1);
  // Compared as a map, so the order in which the script lists them doesn't matter. Level0 keeps
  // the 3 that was read; Sound is left out, although it held 2, because the game wrote it before
  // reading it; Player is listed as 0, the value a read of an unset preference gives.
  std::map<std::string, int> prefs(s.prefs.begin(), s.prefs.end());
  EXPECT_EQ(prefs, (std::map<std::string, int>{{"Level0", 3}, {"Player", 0}}));
}

}  // namespace
