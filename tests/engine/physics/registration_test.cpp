#include <gtest/gtest.h>

#include <functional>

#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using namespace engine::physics;
using testing_support::EngineTest;

namespace {

// Game subclasses that override the enable hooks without calling the base: the body and
// the collider must still join and leave the world, and already be in it inside the hooks.
template <class Base>
class Forgetful : public Base {
 public:
  void onEnable() override { seenInWorld.push_back(this->inWorld()); }
  void onDisable() override { seenInWorld.push_back(this->inWorld()); }
  std::vector<bool> seenInWorld;
};

class RegistrationTest : public EngineTest {
 protected:
  template <class T>
  void check() {
    GameObject& o = make("Thing");
    auto& c = o.addComponent<Forgetful<T>>();
    EXPECT_TRUE(c.inWorld());
    o.setActive(false);
    EXPECT_FALSE(c.inWorld());
    c.setEnabled(false);
    o.setActive(true);
    EXPECT_FALSE(c.inWorld()) << "switched off";
    c.setEnabled(true);
    EXPECT_TRUE(c.inWorld());
    step(2);
    EXPECT_TRUE(c.inWorld());
    // onEnable sees itself in the world, onDisable still does.
    EXPECT_EQ(c.seenInWorld, (std::vector<bool>{true, true, true}));
    destroy(o);
    EXPECT_EQ(c.seenInWorld.size(), 4u);
    EXPECT_TRUE(c.seenInWorld.back());
    step();
  }
};

TEST_F(RegistrationTest, ColliderSubclassJoinsTheWorldWithoutTheBaseHooks) { check<BoxCollider>(); }
TEST_F(RegistrationTest, RigidbodySubclassJoinsTheWorldWithoutTheBaseHooks) { check<Rigidbody>(); }

}  // namespace
