/*
 * Follows a load from pick-up to delivery: touching a collider tagged "Hook" hides the load's root
 * and shows a copy under the hook, and entering a drop zone hides the carried object and shows the
 * zone's placed copy. Two tests call the contact and trigger handlers directly, while the last
 * moves a body and lets physics raise the entries. reports() is read after a step() to confirm the
 * work was counted once.
 */
#include <gmock/gmock.h>

#include <string>

#include "engine/core/transform.h"
#include "engine/physics/contact.h"
#include "engine/physics/rigidbody.h"
#include "game/materials/pick_container.h"
#include "game/materials/unload_block.h"
#include "tests/game/materials/work_fixture.h"

using engine::GameObject;

namespace {

class HooksTest : public gameplay_test::WorkTest {
 protected:
  // The hook with its two hidden carried copies: child 0 the container, child 1 the block.
  engine::physics::Collider& hook() {
    auto& hookShape = volume("Hook", "Hook");
    // Tests look these up by index, so the container copy must be made before the block copy.
    make("Carried Container", &hookShape.gameObject()).setActive(false);
    make("Carried Block", &hookShape.gameObject()).setActive(false);
    return hookShape;
  }
  // A load root named `root` with a solid part carrying the component.
  game::pickContainer& load(const std::string& root) {
    GameObject& r = make(root);
    r.transform().setPosition({200, 0, 0});
    // The component sits on a child because the pick hides its parent, the root, and not just the
    // part that was touched.
    GameObject& part = make("Side", &r);
    part.addComponent<engine::physics::BoxCollider>();
    return part.addComponent<game::pickContainer>();
  }
  // A drop zone with its hidden placed copy, far from everything else.
  GameObject& dropZone() {
    GameObject& zone = make("Drop Zone");
    zone.transform().setPosition({300, 0, 0});
    zone.addComponent<engine::physics::BoxCollider>().setTrigger(true);
    zone.addComponent<game::unloadBlock>();
    make("Placed", &zone).setActive(false);
    return zone;
  }
};

TEST_F(HooksTest, TheHookShowsTheCopyOfTheLoadItTouchedAndOnlyContainersClank) {
  struct Case {
    std::string root;
    bool container;
  };
  // The two loads differ in nothing but the root's name, which therefore decides the copy shown
  // and whether the attach sound plays.
  for (const Case& c : {Case{"Container 1", true}, Case{"Block", false}}) {
    SCOPED_TRACE(c.root);
    playLevel();
    auto& h = hook();
    game::pickContainer& part = load(c.root);
    GameObject& root = *part.gameObject().parent();
    auto& self = *part.gameObject().getComponent<engine::physics::Collider>();

    part.onContactBegin({volume("Ground", "Untagged"), self, {}, {}});
    EXPECT_TRUE(root.activeSelf()) << "only the hook picks";
    part.onContactBegin({h, self, {}, {}});
    EXPECT_FALSE(root.activeSelf());
    EXPECT_EQ(h.gameObject().child(0).activeSelf(), c.container);
    EXPECT_EQ(h.gameObject().child(1).activeSelf(), !c.container);
    EXPECT_EQ(sound("containerAttach").isPlaying(), c.container);
    step();
    EXPECT_EQ(reports(), 1);
    // Loads another scene so the next round starts over; both rounds expect exactly one report.
    engine.scenes().load("gameplay");
    step();
  }
}

TEST_F(HooksTest, TheDropZoneTakesCarriedPlanksAndContainersOnly) {
  // The list holds C strings, and turning each into a std::string makes the comparison with
  // "Stone" below compare text, not pointers.
  for (const std::string tag : {"WoodPlank", "Container", "Stone"}) {
    SCOPED_TRACE(tag);
    playLevel();
    GameObject& zone = dropZone();
    auto& carried = volume("Carried", tag);
    zone.getComponent<game::unloadBlock>()->onTriggerEnter(carried);
    bool delivered = tag != "Stone";
    EXPECT_EQ(carried.gameObject().activeSelf(), !delivered);
    EXPECT_EQ(zone.child(0).activeSelf(), delivered);
    EXPECT_EQ(sound("concreteBlockDropping").isPlaying(), delivered);
    step();
    EXPECT_EQ(reports(), delivered ? 1 : 0);
    engine.scenes().load("gameplay");
    step();
  }
}

// A carried copy with two solid shapes enters the zone with both in the same step: the
// first delivery puts it away, and the second shape's entry must not report again.
TEST_F(HooksTest, ACarriedCopyEnteringWithTwoShapesAtOnceIsDeliveredOnce) {
  playLevel();
  GameObject& zone = dropZone();
  // Spans x 298 to 302, wide enough for the two shapes centred at 299.5 and 300.5 to enter
  // together.
  zone.getComponent<engine::physics::BoxCollider>()->setSize({4, 4, 4});
  GameObject& carried = make("Carried");
  carried.setTag("Container");
  carried.transform().setPosition({300, 20, 0});
  carried.addComponent<engine::physics::Rigidbody>().setKinematic(true);
  carried.addComponent<engine::physics::BoxCollider>().setCenter({-0.5f, 0, 0});
  carried.addComponent<engine::physics::BoxCollider>().setCenter({0.5f, 0, 0});
  // Lets physics see the body outside the zone first, so that the jump below counts as an entry.
  step();
  carried.transform().setPosition({300, 0, 0});
  step(5);
  EXPECT_FALSE(carried.activeSelf());
  EXPECT_TRUE(zone.child(0).activeSelf());
  EXPECT_EQ(reports(), 1);
}

}  // namespace
