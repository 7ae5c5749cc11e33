/*
 * Tests the two selection scenes. Machine cards grow in the centre of the list and can be pressed
 * only at full size; choosing one stores it and goes on to level selection through the loading
 * screen. There, a press on an open level launches after a short delay, during which further
 * presses may change the choice. The chosen level is a static that outlives scene changes, which
 * is why the fixture resets it around each test.
 */
#include <gmock/gmock.h>

#include "engine/audio/source.h"
#include "engine/device/prefs.h"
#include "engine/device/vibration.h"
#include "engine/ui/area2d.h"
#include "engine/ui/button.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"
#include "game/screens/level_selection.h"
#include "game/screens/machine_selection.h"
#include "game/store/saved_state.h"
#include "tests/game/screens/front_end_fixture.h"

using game::_SavedState;
using game::LevelSelection;

namespace {

class MachineSelectionTest : public front_end_test::FrontEndTest {
 protected:
  static constexpr const char* kCard = "Canvas/Cards/Loader";
  bool pressable() { return component<engine::ui::Button>(kCard).interactable; }
  float scale() { return object(kCard).transform().localScale().x; }
  std::string shownName() { return component<engine::ui::Text>("Canvas/MachineName").text; }
  // Moves the card sideways, as a drag of the list would.
  void moveCardTo(float x) { component<engine::ui::Rect>(kCard).position = {x, 0}; }
};

// Traces one card through its states: at 0.1 s it is between scale 1 and 1.2 and not pressable, by
// 0.3 s it is at 1.2 and pressable. Moving it out takes the press away first and the size
// afterwards.
TEST_F(MachineSelectionTest, ACardIsPressableOnlyOnceItHasGrownInTheCentre) {
  open("machineSelection");
  EXPECT_FALSE(pressable());
  stepRealSeconds(0.1);
  EXPECT_FALSE(pressable());  // still growing
  EXPECT_GT(scale(), 1.0f);
  stepRealSeconds(0.2);
  EXPECT_TRUE(pressable());
  EXPECT_FLOAT_EQ(scale(), 1.2f);
  EXPECT_EQ(shownName(), "Loader");

  moveCardTo(900);
  // Two frames are far fewer than the shrink needs, so the scale is still above 1 when the button
  // is already off.
  step(2);
  EXPECT_FALSE(pressable());  // at once, while it shrinks
  EXPECT_GT(scale(), 1.0f);
  stepRealSeconds(0.3);
  EXPECT_FLOAT_EQ(scale(), 1.0f);
  EXPECT_EQ(shownName(), "Loader");  // the last centred card keeps its name up

  // Back in and out again before it has grown: it never turns pressable late.
  moveCardTo(0);
  stepRealSeconds(0.1);
  moveCardTo(900);
  // Longer than the whole growth takes, so a growth left running from the short visit would show
  // up here.
  stepRealSeconds(0.5);
  EXPECT_FALSE(pressable());
  EXPECT_FLOAT_EQ(scale(), 1.0f);
}

TEST_F(MachineSelectionTest, ShapesThatAreNotCardsLeaveTheCentreAlone) {
  open("machineSelection");
  engine::GameObject& stray = make("Stray", &object("Canvas"));
  stray.addComponent<engine::ui::Rect>().size = {100, 100};
  stray.addComponent<engine::ui::Area2D>();
  // Enough time for a card to grow fully, so an unchanged scale and name mean the stray shape was
  // passed over.
  stepRealSeconds(0.5);
  EXPECT_FLOAT_EQ(stray.transform().localScale().x, 1.0f);
  EXPECT_EQ(shownName(), "Loader");
}

TEST_F(MachineSelectionTest, ChoosingStoresTheMachineBeforeTheLoadingScreenStarts) {
  open("machineSelection");
  component<game::machineSelection>("MachineSelection").machSelected(0);
  EXPECT_EQ(engine::device::Prefs::getInt("Player"), 0);
  EXPECT_TRUE(active("LoadScreen"));
  // The loading screen holds for about three seconds; 400 frames leave ample room for that.
  ASSERT_TRUE(stepUntil([&] { return scene() == "levelSelection"; }, 400));
  step();
  EXPECT_TRUE(active("Canvas/Machines/Loader"));
}

class LevelSelectionTest : public front_end_test::FrontEndTest {
 protected:
  LevelSelection& screen() { return component<LevelSelection>("LevelSelection"); }
  bool locked(int level) { return object("Canvas/Levels/Level " + std::to_string(level) + "/Lock").activeSelf(); }
  bool launching() { return active("LoadScreen"); }
  void press(int level) { screen().LevelSelected(level); }
};

TEST_F(LevelSelectionTest, LocksShowBeyondTheOpenLevel) {
  struct Case {
    int stored;     // "Level0"; 0 is a fresh install
    int firstLock;  // the lowest locked level, 6 for none
  };
  // A stored 3 opens levels 1 to 3, so 4 is the first lock. A stored 0 counts as 1, and 5 or more
  // leaves none of the five locked.
  for (Case c : {Case{0, 2}, Case{1, 2}, Case{3, 4}, Case{5, 6}, Case{9, 6}}) {
    SCOPED_TRACE("stored " + std::to_string(c.stored));
    _SavedState::SetOpenLevelNumber(0, c.stored);
    // Loading the scene again makes the locks reflect the value just stored.
    open("levelSelection");
    for (int level = 1; level <= 5; ++level) EXPECT_EQ(locked(level), level >= c.firstLock) << "level " << level;
  }
}

TEST_F(LevelSelectionTest, ALockedPressVibratesAndLaunchesNothing) {
  _SavedState::SetVibration(2);
  open("levelSelection");
  int vibrations = engine::device::vibrationCount();
  // With nothing stored only level 1 is open, so 2 is locked. The press still moves SelectedLevel
  // to 2; it just starts no launch.
  press(2);
  EXPECT_EQ(LevelSelection::SelectedLevel, 2);
  EXPECT_EQ(engine::device::vibrationCount(), vibrations + 1);
  EXPECT_FALSE(component<engine::audio::Source>("LevelSelection/SelectSound").isPlaying());
  // Outlasts the 0.3 s launch delay, so a launch that was wrongly scheduled would have appeared.
  stepRealSeconds(0.5);
  EXPECT_FALSE(launching());
}

TEST_F(LevelSelectionTest, TheLaunchPlaysTheLevelOfAnOpenPress) {
  struct Case {
    const char* what;
    std::vector<int> presses;  // within the 0.3 s before the launch
    int played;
  };
  _SavedState::SetOpenLevelNumber(0, 3);
  // Levels 1 to 3 are open. In the third case 2 schedules the launch and the locked 5 follows, yet
  // 2 must be played; in the last, the later open press replaces the earlier one.
  for (const Case& c : {Case{"one open level", {3}, 3}, Case{"two open levels: the last", {1, 3}, 3},
                        Case{"open, then locked", {2, 5}, 2}, Case{"open, locked, open", {1, 4, 2}, 2}}) {
    SCOPED_TRACE(c.what);
    open("levelSelection");
    for (int level : c.presses) {
      press(level);
      step();
    }
    ASSERT_TRUE(stepUntil([&] { return launching(); }, 30));
    EXPECT_EQ(LevelSelection::SelectedLevel, c.played);
    // The choice must also hold while the loading screen is up, as the next scene has yet to come.
    step(30);
    EXPECT_EQ(LevelSelection::SelectedLevel, c.played);
  }
}

TEST_F(LevelSelectionTest, BackGoesStraightToMachineSelectionKeepingTheChoice) {
  open("levelSelection");
  press(1);
  // Comes while the launch from the press is still pending; a single step must be enough to change
  // scene, with no loading screen between.
  screen().BackBtn();
  step();
  EXPECT_EQ(scene(), "machineSelection");
  EXPECT_EQ(LevelSelection::SelectedLevel, 1);
}

}  // namespace
