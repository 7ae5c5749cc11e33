/*
 * Checks that within one frame the trigger events of physics arrive before the area events of the
 * canvas, even when the areas were made first. The helpers put a listener on each object, and all
 * listeners write to one journal, so its order is the order of delivery.
 */
#include <gmock/gmock.h>

#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/area2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;

namespace {

class Heard : public Component {
 public:
  explicit Heard(std::vector<std::string>* journal) : journal_(journal) {}
  void onTriggerEnter(physics::Collider& other) override { note("trigger", other.gameObject()); }
  void onAreaEnter2D(ui::Area2D& other) override { note("area", other.gameObject()); }

 private:
  void note(const char* what, GameObject& other) {
    // Gives lines such as "Card area Slot": the receiver, the kind of event, then the other side.
    journal_->push_back(gameObject().name() + " " + what + " " + other.name());
  }
  std::vector<std::string>* journal_;
};

class EventOrderTest : public EngineTest {
 protected:
  EventOrderTest() : EngineTest({.frameStep = 0.02}) {}
  void area(GameObject& canvas, std::string name) {
    GameObject& o = make(std::move(name), &canvas);
    auto& rect = o.addComponent<ui::Rect>();
    rect.size = {100, 100};
    o.addComponent<Heard>(&journal);
    o.addComponent<ui::Area2D>();
  }
  void solid(std::string name, bool trigger) {
    GameObject& o = make(std::move(name));
    o.addComponent<Heard>(&journal);
    o.addComponent<physics::BoxCollider>().setTrigger(trigger);
    // A trigger pair reports only if one side has a rigidbody, so the solid gets one. Neither box
    // is given a position, so the two overlap from the start.
    if (!trigger) o.addComponent<physics::Rigidbody>().setKinematic(true);
  }
};

TEST_F(EventOrderTest, TriggerEventsComeBeforeAreaEventsWhicheverWasMadeFirst) {
  // The areas come to life before anything of physics does.
  GameObject& canvas = make("Canvas");
  canvas.addComponent<ui::Canvas>();
  area(canvas, "Card");
  area(canvas, "Slot");
  solid("Gate", true);
  solid("Truck", false);
  step();
  EXPECT_THAT(journal, ElementsAre("Gate trigger Truck", "Truck trigger Gate", "Card area Slot", "Slot area Card"));
}

}  // namespace
