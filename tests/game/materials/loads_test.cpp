/*
 * Drives a bucket, its load and some stones through the physics step, so the handlers fire from
 * real overlaps and contacts. The load's Y scale is the fill level: a heap raises it to 0.05, and
 * a drop site lowers it again while its pile grows in Z. Stones become children of the picker
 * while touching it, and a counting place tallies their landings. The bucket is stepped clear of a
 * volume before it is moved in, so that the move registers as an entry.
 */
#include <gmock/gmock.h>

#include "game/materials/drop_cement.h"
#include "game/materials/pick_cement.h"
#include "game/materials/pick_stone.h"
#include "game/materials/stone_counting.h"
#include "tests/game/support/parts_fixture.h"

using engine::GameObject;
using engine::Vec3;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A parked machine (a kinematic body) whose bucket, a plain child moved by hand as a joint
// moves it, holds the load as child 0 and the "Stone Picker", a solid plate below it.
class LoadsTest : public parts_test::PartsTest {
 protected:
  LoadsTest() {
    GameObject& machine = make("Machine");
    body(machine, true);
    bucket = &make("Bucket", &machine);
    // High enough to start clear of the volumes the tests put at the origin. The picker is made
    // half a unit below, so moving the bucket to y 1 puts the plate at 0.5, inside a volume
    // reaching from -1 to 1.
    bucket->transform().setPosition({0, 20, 0});
    load = &make("Load", bucket);
    load->setActive(false);
    picker = &box("Stone Picker", {0, 19.5f, 0}, {1.2f, 0.1f, 1}, false, bucket);
  }

  void moveBucketTo(Vec3 p) { bucket->transform().setPosition(p); }
  float loadY() const { return load->transform().localScale().y; }

  GameObject* bucket = nullptr;
  GameObject* load = nullptr;
  GameObject* picker = nullptr;
};

// --- cement --------------------------------------------------------------------------------

TEST_F(LoadsTest, TheHeapSnapsTheBucketToItsScoopAndGrowsTheLoadOneStepAFrame) {
  box("Heap", {0, 0, 0}, {4, 2, 4}, true).addComponent<game::pickCement>();
  load->transform().setLocalScale({1, 0, 1});
  bucket->transform().setLocalEulerAngles({10, 20, 0});
  step();

  moveBucketTo({0, 1, 0});
  ASSERT_TRUE(stepUntil([&] { return load->activeSelf(); }, 5));
  EXPECT_EQ(bucket->transform().localEulerAngles(), (Vec3{45, 0, 0}));
  EXPECT_EQ(playing(), (std::vector<std::string>{"concretePickingSound"}));

  // Five steps of 0.01, the last test seeing 0.04; then it stops.
  std::vector<float> perFrame;
  // Each scale is read before its step, so entry 0 is the frame on which the load was shown, still
  // at 0.
  for (int i = 0; i < 8; ++i) {
    perFrame.push_back(loadY());
    step();
  }
  EXPECT_THAT(perFrame, testing::Pointwise(testing::FloatNear(1e-6f), {0.0f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.05f, 0.05f}));
  EXPECT_EQ(reports(), 0) << "filling reports nothing";

  // Entering again snaps the bucket back and shows the load again, but a full load grows
  // no further.
  moveBucketTo({0, 20, 0});
  // Gives physics time to register the exit; otherwise moving back would not be a new entry.
  step(2);
  bucket->transform().setLocalEulerAngles({0, 0, 0});
  load->setActive(false);
  moveBucketTo({0, 1, 0});
  step(6);
  EXPECT_TRUE(load->activeSelf());
  EXPECT_EQ(bucket->transform().localEulerAngles(), (Vec3{45, 0, 0}));
  EXPECT_NEAR(loadY(), 0.05f, 1e-6);
}

TEST_F(LoadsTest, OnlyTheStonePickerFillsTheBucket) {
  box("Heap", {0, 0, 0}, {4, 2, 4}, true).addComponent<game::pickCement>();
  // It starts clear and is then moved in on a kinematic body, as the bucket is, so the heap does
  // get an entry and must turn it down.
  GameObject& wheel = box("Wheel", {10, 20, 0}, {1, 1, 1}, true);
  body(wheel, true);
  step();
  wheel.transform().setPosition({0, 1, 0});
  step(3);
  EXPECT_FALSE(load->activeSelf());
  EXPECT_THAT(playing(), IsEmpty());
}

TEST_F(LoadsTest, TheDropSiteTipsTheBucketEmptiesItAndReportsOnceThePileHasGrown) {
  GameObject& site = box("Site", {0, 0, 0}, {4, 2, 4}, true);
  site.addComponent<game::dropCement>();
  GameObject& pile = make("Pile", &site);
  pile.setActive(false);
  pile.transform().setLocalScale({1, 1, 0});
  load->setActive(true);
  load->transform().setLocalScale({1, 0.05f, 1});
  // Facing 90 degrees away makes a tilt relative to the old heading differ from the fixed world
  // rotation expected below.
  bucket->transform().setEulerAngles({0, 90, 0});
  step();

  moveBucketTo({0, 1, 0});
  ASSERT_TRUE(stepUntil([&] { return pile.activeSelf(); }, 5));
  // Compared as an angle between rotations because Euler readings are ambiguous: -50 may come back
  // as 310.
  EXPECT_LT(engine::Quat::angleDegrees(bucket->transform().rotation(), engine::Quat::euler({-50, 0, 0})), 1e-3)
      << "a world rotation, whatever the bucket faced";
  EXPECT_EQ(playing(), (std::vector<std::string>{"concreteDroppingSound"}));

  struct Frame {
    float loadY;
    bool loadActive;
    float pileZ;
    int reports;
  };
  std::vector<Frame> frames;
  // Recorded before stepping, so frame i is the state i steps after the pile appeared.
  for (int i = 0; i < 14; ++i) {
    frames.push_back({loadY(), load->activeSelf(), pile.transform().localScale().z, reports()});
    step();
  }

  // The pile grows on ten frames (ten steps of 0.1 pass 1 in single precision) and the
  // eleventh reports.
  for (int i = 0; i <= 10; ++i) EXPECT_NEAR(frames[i].pileZ, 0.1f * i, 1e-5) << "frame " << i;
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(frames[i].reports, 0) << "frame " << i;
  for (int i = 11; i < 14; ++i) EXPECT_EQ(frames[i].reports, 1) << "frame " << i;
  EXPECT_GT(frames[10].pileZ, 1);

  // The load shrinks 0.01 a frame and goes off on the frame that first finds it below 0.
  int firstBelow = -1;
  // Five subtractions of 0.01 from 0.05 can land a hair above or below 0 in single precision, so
  // the frame is searched for, not assumed to be the fifth.
  for (int i = 0; i < 14 && firstBelow < 0; ++i)
    if (frames[i].loadY < 0) firstBelow = i;
  ASSERT_GT(firstBelow, 0);
  for (int i = 0; i < firstBelow; ++i) EXPECT_NEAR(frames[i].loadY, 0.05f - 0.01f * i, 1e-6) << "frame " << i;
  EXPECT_TRUE(frames[firstBelow].loadActive);
  EXPECT_FALSE(frames[firstBelow + 1].loadActive);
  EXPECT_EQ(frames[firstBelow + 1].loadY, frames[firstBelow].loadY);
  EXPECT_THAT(log->errors(), IsEmpty());
}

TEST_F(LoadsTest, OnlyAFullBucketDrops) {
  GameObject& site = box("Site", {0, 0, 0}, {4, 2, 4}, true);
  site.addComponent<game::dropCement>();
  GameObject& pile = make("Pile", &site);
  pile.setActive(false);
  pile.transform().setLocalScale({1, 1, 0});
  step();
  // The rotation is set again on each pass so a tip would show, and the steps at y 20 complete the
  // exit before the next pass.
  auto passOver = [&] {
    bucket->transform().setEulerAngles({0, 90, 0});
    moveBucketTo({0, 1, 0});
    step(2);
    moveBucketTo({0, 20, 0});
    step(2);
  };

  // Empty, then only partly filled: nothing happens.
  passOver();
  load->setActive(true);
  // One 0.01 step short of the full 0.05, which shows that a visible load alone is not enough to
  // drop.
  load->transform().setLocalScale({1, 0.04f, 1});
  passOver();
  EXPECT_FALSE(pile.activeSelf());
  EXPECT_EQ(bucket->transform().eulerAngles(), (Vec3{0, 90, 0}));
  EXPECT_THAT(playing(), IsEmpty());

  // Full: one drop, and going out and in again while it empties starts no second one.
  load->transform().setLocalScale({1, 0.05f, 1});
  moveBucketTo({0, 1, 0});
  step();
  ASSERT_TRUE(pile.activeSelf());
  moveBucketTo({0, 20, 0});
  step();
  moveBucketTo({0, 1, 0});
  step(2);
  // The step that shows the pile is followed by three more: 3 * 0.1 = 0.3, and the load is at 0.05
  // - 3 * 0.01 = 0.02. A second run alongside would have changed both faster.
  EXPECT_NEAR(pile.transform().localScale().z, 0.3f, 1e-5) << "one growth a frame";
  EXPECT_NEAR(loadY(), 0.02f, 1e-5) << "one emptying a frame";
  step(20);
  EXPECT_EQ(reports(), 1);
}

TEST_F(LoadsTest, ADropSiteWithoutItsPileEndsTheStepWithAnError) {
  box("Site", {0, 0, 0}, {4, 2, 4}, true).addComponent<game::dropCement>();
  load->setActive(true);
  step();
  moveBucketTo({0, 1, 0});
  step(3);
  // One entry over three steps: the failure is logged once and is not repeated each frame.
  EXPECT_THAT(log->errors(), ElementsAre(testing::HasSubstr("dropCement")));
  EXPECT_EQ(reports(), 0);
}

// --- stones --------------------------------------------------------------------------------

GameObject& stone(GameObject& s) {
  s.setTag("Stone");
  s.addComponent<engine::physics::Rigidbody>().setMass(20);
  s.addComponent<game::pickStone>();
  return s;
}

TEST_F(LoadsTest, AStoneOnThePickerIsItsChildWhileTheyTouchAndKeepsItsWorldPose) {
  moveBucketTo({0, 2, 0});  // the plate's top at 1.55
  GameObject& s = stone(box("Stone", {0, 2.5f, 0}, {0.4f, 0.4f, 0.4f}));
  ASSERT_TRUE(stepUntil([&] { return s.parent() == picker; }, 100));
  EXPECT_EQ(playing(), (std::vector<std::string>{"singleStonePickingSound"}));
  step(20);
  EXPECT_EQ(s.parent(), picker);
  // The plate's top at 1.55 plus half the stone's 0.4 height.
  EXPECT_NEAR(s.transform().position().y, 1.75f, 0.01f) << "resting on the plate";

  // Carried while the bucket rises and moves aside.
  for (int i = 1; i <= 50; ++i) {
    // Moves 0.02 a step on both axes, small enough to keep contact; fifty steps add 1 to X and Y,
    // hence 1.0 and 2.75 below.
    moveBucketTo({i * 0.02f, 2 + i * 0.02f, 0});
    step();
  }
  EXPECT_EQ(s.parent(), picker);
  EXPECT_NEAR(s.transform().position().y, 2.75f, 0.02f);
  EXPECT_NEAR(s.transform().position().x, 1.0f, 0.02f);

  // Lifted off the plate: let go where it is.
  Vec3 lifted = s.transform().position() + Vec3{0, 1, 0};
  s.transform().setPosition(lifted);
  ASSERT_TRUE(stepUntil([&] { return s.parent() == nullptr; }, 10));
  EXPECT_LT(Vec3::distance(s.transform().position(), lifted), 0.1f);
  EXPECT_THAT(log->errors(), IsEmpty());
}

TEST_F(LoadsTest, OtherContactsLeaveAStoneWhereItIs) {
  box("Ground", {0, -0.5f, 0}, {10, 1, 10});
  GameObject& s = stone(box("Stone", {0, 0.5f, 0}, {0.4f, 0.4f, 0.4f}));
  step(50);
  EXPECT_EQ(s.parent(), nullptr);
  EXPECT_THAT(playing(), IsEmpty());
}

TEST_F(LoadsTest, TheThirdStoneContactReportsOnceAndLaterOnesCountOn) {
  GameObject& place = box("Counting Place", {0, -0.5f, 0}, {10, 1, 10});
  auto& counter = place.addComponent<game::stoneCounting>();
  // A plain crate lands first: only stones count.
  GameObject& crate = box("Crate", {-3, 0.5f, 0}, {0.4f, 0.4f, 0.4f});
  crate.addComponent<engine::physics::Rigidbody>();
  step(40);
  EXPECT_EQ(counter.stoneCount, 0);

  std::vector<int> reportsAfter;
  for (int i = 0; i < 5; ++i) {
    stone(box("Stone " + std::to_string(i), {i * 1.0f, 0.5f, 0}, {0.4f, 0.4f, 0.4f}));
    ASSERT_TRUE(stepUntil([&] { return counter.stoneCount == i + 1; }, 100)) << "stone " << i;
    // Extra frames after the landing would reveal a contact counted twice while the stone settles.
    step(20);
    EXPECT_EQ(counter.stoneCount, i + 1) << "one landing, one contact";
    reportsAfter.push_back(reports());
  }
  EXPECT_THAT(reportsAfter, ElementsAre(0, 0, 1, 1, 1));
  // The stone on plain ground in the test above was silent, so here the sound comes with the
  // counting.
  EXPECT_EQ(playing(), (std::vector<std::string>{"singleStonePickingSound"}));
}

}  // namespace
