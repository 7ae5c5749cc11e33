/*
 * Checks the two control settings a player can change during a level: the input scheme with its
 * icon, and the camera's swipe orbit with its hint. The scheme lives in static settings that
 * outlast a scene, so the tests set it or read it across a second enterGameplay. The buttons are
 * called directly and their effect is read in the same frame.
 */
#include <gmock/gmock.h>

#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/vehicle/chase_camera.h"
#include "engine/vehicle/settings.h"
#include "tests/game/level/gameplay_fixture.h"

using engine::vehicle::ControllerType;
using engine::vehicle::MobileInputMode;
using engine::vehicle::Settings;

namespace {

class ControlsTest : public gameplay_test::GameplayTest {
 protected:
  std::string icon() { return refs().changeController->image->picture; }
  engine::vehicle::ChaseCamera& camera() { return *refs().freeLookCamera->getComponent<engine::vehicle::ChaseCamera>(); }
};

TEST_F(ControlsTest, TheSceneStartPicksOnScreenControlsAndOneOfTheTwoSchemes) {
  struct Case {
    MobileInputMode before, after;
    const char* icon;
  };
  // The two schemes the switch knows are kept, and the other two fall back to the steering wheel.
  // The icon shows the scheme a press would bring, not the current one: touch buttons go with
  // steeringIcon.
  for (Case c : {Case{MobileInputMode::TouchButtons, MobileInputMode::TouchButtons, "steeringIcon"},
                 Case{MobileInputMode::SteeringWheel, MobileInputMode::SteeringWheel, "arrowsIcon"},
                 Case{MobileInputMode::Tilt, MobileInputMode::SteeringWheel, "arrowsIcon"},
                 Case{MobileInputMode::Joystick, MobileInputMode::SteeringWheel, "arrowsIcon"}}) {
    SCOPED_TRACE(static_cast<int>(c.before));
    // Starting from Keyboard makes the Mobile result below proof that the scene start sets it.
    Settings::controllerType = ControllerType::Keyboard;
    Settings::mobileInputMode = c.before;
    enterGameplay();
    EXPECT_EQ(Settings::controllerType, ControllerType::Mobile);
    EXPECT_EQ(Settings::mobileInputMode, c.after);
    EXPECT_EQ(icon(), c.icon);
  }
}

TEST_F(ControlsTest, TheSchemeSwitchTogglesAndARestartKeepsTheChoice) {
  enterGameplay();
  ASSERT_EQ(icon(), "steeringIcon");
  buttons().ChangController();
  EXPECT_EQ(Settings::mobileInputMode, MobileInputMode::SteeringWheel);
  EXPECT_EQ(icon(), "arrowsIcon");
  // Entering again stands for a restart; the steering wheel must survive it and not return to
  // touch buttons.
  enterGameplay();
  EXPECT_EQ(Settings::mobileInputMode, MobileInputMode::SteeringWheel);
  EXPECT_EQ(icon(), "arrowsIcon");
  buttons().ChangController();
  EXPECT_EQ(Settings::mobileInputMode, MobileInputMode::TouchButtons);
  EXPECT_EQ(icon(), "steeringIcon");
}

TEST_F(ControlsTest, TwoCameraPressesPutTheOrbitFlagAndItsHintBack) {
  for (bool start : {false, true}) {
    SCOPED_TRACE(start);
    enterGameplay();
    camera().swipeToOrbit = start;
    // The hint is set by hand to agree with the flag, since a press is expected to flip both
    // together.
    refs().swipeImage->setActive(start);
    buttons().changeCamera();
    EXPECT_EQ(camera().swipeToOrbit, !start);
    EXPECT_EQ(active("Panels/Swipe"), !start);
    buttons().changeCamera();
    EXPECT_EQ(camera().swipeToOrbit, start);
    EXPECT_EQ(active("Panels/Swipe"), start);
  }
}

}  // namespace
