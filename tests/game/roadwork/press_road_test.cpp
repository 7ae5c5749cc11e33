/*
 * Drives wheels over road patches and checks how far each patch is lowered, how passes are counted
 * and when the level is completed. Wheels are told apart by object name and tag: a front wheel
 * settles a patch slowly, a rear one flattens it and adds a pass. The handlers are called
 * directly, and the lowering runs in routines over the following frames. The pass count is static,
 * so it is shared by the patches, and a patch sets it to zero when it starts.
 */
#include <gmock/gmock.h>

#include <string>

#include "engine/core/transform.h"
#include "engine/physics/colliders.h"
#include "game/roadwork/disable_object.h"
#include "game/roadwork/press_road.h"
#include "tests/game/level/gameplay_fixture.h"

using engine::GameObject;

namespace {

class PressRoadTest : public gameplay_test::GameplayTest {
 protected:
  void playLevel() {
    loadGameplay();
    step();
    confirmStory();
  }
  // The scale's y is the patch's height, the value the routines lower. Create the patch before
  // counting passes, as its start zeroes the count.
  game::pressRoad& patch(float height = 1, float minValue = 0) {
    GameObject& p = make("Patch");
    p.transform().setPosition({100, 0, 100});  // away from the falling machine
    p.transform().setLocalScale({2, height, 3});
    p.addComponent<engine::physics::BoxCollider>().setTrigger(true);
    auto& press = p.addComponent<game::pressRoad>();
    press.minValue = minValue;
    step();  // its start
    return press;
  }
  engine::physics::BoxCollider& wheel(const std::string& name, const std::string& tag = "Player") {
    GameObject& w = make(name);
    w.setTag(tag);
    return w.addComponent<engine::physics::BoxCollider>();
  }
  static float height(const game::pressRoad& p) { return p.transform().localScale().y; }
};

// The tag comes first: without "Player" even a wheel with the right name does nothing. With it,
// "Cab" marks the patch as pressed but neither counts nor lowers, the front wheel lowers, and the
// rear wheel does both.
TEST_F(PressRoadTest, OnlyPlayerTaggedWheelsByNameSettleOrFlattenAPatch) {
  struct Case {
    std::string name, tag;
    bool pressed;
    int passes;
    bool lowers;
  };
  playLevel();
  for (const Case& c : {Case{"Cab", "Player", true, 0, false}, Case{"Wheel RR2", "Untagged", false, 0, false},
                        Case{"Wheel FR2", "Wheel", false, 0, false}, Case{"Wheel FR2", "Player", true, 0, true},
                        Case{"Wheel RR2", "Player", true, 1, true}}) {
    SCOPED_TRACE(c.name + " tagged " + c.tag);
    game::pressRoad& p = patch();
    p.onTriggerEnter(wheel(c.name, c.tag));
    // The first step of a lowering just waits, so several frames are needed before the height
    // changes.
    step(3);
    EXPECT_EQ(p.isPressed, c.pressed);
    EXPECT_EQ(game::pressRoad::count, c.passes);
    EXPECT_EQ(height(p) < 1, c.lowers);
    // Stops the lowering, so this case's patch does not go on sinking during the next ones.
    p.stopAllRoutines();
  }
}

TEST_F(PressRoadTest, TheFrontWheelSettlesTowardsTheHeightOverOnePointZeroFiveAndTwiceSinksTwiceAsFast) {
  playLevel();
  game::pressRoad& p = patch(1.05f);
  auto& front = wheel("Wheel FR2");
  p.onTriggerEnter(front);
  EXPECT_FLOAT_EQ(height(p), 1.05f) << "the first step only waits for the next frame";
  step();
  EXPECT_NEAR(height(p), 1.05f - 0.0001f, 1e-6);
  // A second press starts another settling beside the first. Each takes 0.0001 a frame, so
  // together they take 0.0002.
  p.onTriggerEnter(front);
  float atSecond = height(p);
  step();
  EXPECT_NEAR(height(p), atSecond - 0.0002f, 2e-6) << "both settlings lower it in the same frames";
  // The second settling aims at the height it found divided by 1.05: about 1.0499 / 1.05 = 0.9999.
  // At 0.0002 a frame that takes some 250 frames, well within the limit.
  ASSERT_TRUE(stepUntil([&] { return height(p) <= atSecond / 1.05f; }, 5000));
  float settled = height(p);
  step(5);
  EXPECT_FLOAT_EQ(height(p), settled);
  // The last frame may go past the target, but by less than one joint step of 0.0002.
  EXPECT_GT(settled, atSecond / 1.05f - 0.0002f);
  EXPECT_EQ(game::pressRoad::count, 0);
}

TEST_F(PressRoadTest, TwentyFivePassesCompleteTheLevelWhenAFlatteningEndsEvenBehindThePausePanel) {
  playLevel();
  game::pressRoad& p = patch(1);
  auto& rear = wheel("Wheel RR2");
  // Each pass starts its own flattening, so the patch sinks faster as the loop goes on.
  for (int pass = 0; pass < 25; ++pass) {
    p.onTriggerEnter(rear);
    step();
  }
  EXPECT_EQ(game::pressRoad::count, 25);
  buttons().Pause();
  ASSERT_TRUE(stepUntil([&] { return height(p) <= 0; }, 600)) << "the steps go on while frozen";
  EXPECT_EQ(completions(), 0) << "the routine ends on the frame after it finds the patch flat";
  step();
  EXPECT_EQ(completions(), 1);
  EXPECT_TRUE(active("Panels/LevelComplete"));
  // The patch may end slightly below zero, because a step is taken in full before the height is
  // tested again.
  EXPECT_GT(height(p), -0.002f);

  p.onTriggerEnter(rear);  // a flat patch still counts a pass
  step(3);
  EXPECT_EQ(game::pressRoad::count, 26);
  EXPECT_EQ(completions(), 1) << "only the first completion acts";
}

TEST_F(PressRoadTest, APatchStartingLaterDiscardsThePassesCountedBefore) {
  playLevel();
  game::pressRoad& p = patch(1);
  p.onTriggerEnter(wheel("Wheel RR2"));
  EXPECT_EQ(game::pressRoad::count, 1);
  patch();
  EXPECT_EQ(game::pressRoad::count, 0);
}

TEST_F(PressRoadTest, CleanUpHidesThePatchesAfterItsTimeEachTimeItComesToLife) {
  playLevel();
  GameObject& patches = make("Patches");
  GameObject& holder = make("CleanUp");
  // Switched off before the component is added, so its fields are set before it first comes to
  // life.
  holder.setActive(false);
  auto& cleanUp = holder.addComponent<game::disableObject>();
  cleanUp.roadPatches = patches;
  cleanUp.time = 1;

  holder.setActive(true);
  step(30);
  holder.setActive(false);  // the wait ends with its object
  // 30 frames and 60 more would exceed the wait of one second, so a wait that outlived its object
  // would have hidden the patches by now.
  step(60);
  EXPECT_TRUE(patches.activeSelf());
  holder.setActive(true);
  step(59);
  EXPECT_TRUE(patches.activeSelf()) << "a new full wait";
  // 59 frames are just short of a second and 61 just past it, which puts the edge between the two
  // checks.
  step(2);
  EXPECT_FALSE(patches.activeSelf());

  patches.setActive(true);
  cleanUp.time = 0;
  // The wait begins when the object comes to life, so a new time needs it switched off and on
  // again.
  holder.setActive(false);
  holder.setActive(true);
  step();
  EXPECT_FALSE(patches.activeSelf()) << "time 0: the next frame";
}

}  // namespace
