/*
 * Checks what a task's target volume does when something falls into it, for a target that shows a
 * pointer and for one that parks the machine. Each test sets up the volume and its component
 * before the first step, confirms the story, and drops a crate to show that other bodies leave the
 * target waiting. The machine arrives later, and the volume being disabled is the sign that the
 * target has reacted.
 */
#include <gmock/gmock.h>

#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/vehicle.h"
#include "game/level/task.h"
#include "game/level/timer.h"
#include "tests/game/level/gameplay_fixture.h"

using engine::GameObject;
using engine::physics::BoxCollider;
using engine::physics::Rigidbody;

namespace {

// The machine of slot 0 falls (there is no ground) through a target volume put under its
// start marker; a crate dropped beside it falls through the same volume first.
class TargetsTest : public gameplay_test::GameplayTest {
 protected:
  static constexpr float kVolumeY = -5;

  BoxCollider& volumeOnTask0() {
    GameObject& target = object(levelPart(0, "Task 0"));
    target.transform().setPosition({0, kVolumeY, -3});
    auto& volume = target.addComponent<BoxCollider>();
    // Around y = -5 this spans -6 to -4, and it is wide enough in X to take in both the machine
    // and the crate at x = 6.
    volume.setSize({20, 2, 4});
    volume.setTrigger(true);
    return volume;
  }
  void dropCrate() {
    GameObject& crate = make("Crate");
    crate.setTag("Crate");
    crate.transform().setPosition({6, kVolumeY + 2, -3});
    crate.addComponent<Rigidbody>();
    crate.addComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
  }
  bool below(const std::string& path, float y) { return object(path).transform().position().y < y; }
  void stepUntilBelowVolume(const std::string& path) {
    // At y = -6.5 the crate, 0.25 in half height, has left the volume's bottom at -6. A failed
    // assertion returns only from this helper, so the calling test still runs on.
    ASSERT_TRUE(stepUntil([&] { return below(path, kVolumeY - 1.5f); }, 600)) << path;
  }
};

TEST_F(TargetsTest, FinishWaitsForTheMachineAndThenShowsItsPointerInsteadOfCompleting) {
  loadGameplay();
  BoxCollider& volume = volumeOnTask0();
  GameObject& pointer = make("Pointer", &object(levelPart(0, "Task 0")));
  pointer.setActive(false);
  object(levelPart(0, "Task 0")).addComponent<game::Finish>().pointer = pointer;
  step();
  confirmStory();
  dropCrate();

  stepUntilBelowVolume("Crate");
  EXPECT_FALSE(pointer.activeSelf());
  EXPECT_TRUE(volume.enabled()) << "still waiting for the machine";
  // The machine is still above the volume's top at -4, so only the crate has passed through so
  // far.
  EXPECT_FALSE(below("Machine 0", kVolumeY + 1));

  stepUntilBelowVolume("Machine 0");
  EXPECT_TRUE(pointer.activeSelf());
  EXPECT_FALSE(volume.enabled());
  step(10);
  EXPECT_EQ(level().currentTask(), 0) << "the pointer's task stays open";
  EXPECT_TRUE(game::Timer::timerIsRunning);
}

TEST_F(TargetsTest, ADriveToTargetParksTheMachineOnceAndReportsItsTask) {
  loadGameplay();
  BoxCollider& volume = volumeOnTask0();
  object(levelPart(0, "Task 0")).addComponent<game::task>();
  step();
  confirmStory();
  dropCrate();

  stepUntilBelowVolume("Crate");
  EXPECT_TRUE(volume.enabled());
  EXPECT_TRUE(engine::vehicle::current()->canControl);

  ASSERT_TRUE(stepUntil([&] { return !volume.enabled(); }, 600));
  auto& machine = *engine::vehicle::current();
  EXPECT_FALSE(machine.canControl);
  EXPECT_TRUE(machine.rigidbody().isKinematic());
  EXPECT_FALSE(active("Panels/DrivingControls"));
  EXPECT_FALSE(game::Timer::timerIsRunning);
  // Parked where it entered: it does not fall through.
  float parkedAt = machine.transform().position().y;
  // An unparked machine would fall well beyond the tolerance in these frames, which also give the
  // level time to move on to task 1.
  step(60);
  EXPECT_NEAR(machine.transform().position().y, parkedAt, 1e-3);
  EXPECT_EQ(level().currentTask(), 1);
  EXPECT_TRUE(log->errors().empty());
}

}  // namespace
