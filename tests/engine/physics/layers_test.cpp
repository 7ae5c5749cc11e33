/*
 * Checks which collision layers ignore each other, that a layer belongs to a collider and not to
 * its body, and that changing a layer or the matrix ends running contacts. These tests drop a
 * stone for 60 steps, or 1.2 seconds, then read where it ended and what the journal holds. The
 * last two set layers by name, through the field descriptions and through scene text, and need
 * registerTypes() first.
 */
#include <gmock/gmock.h>

#include "engine/content/check.h"
#include "engine/content/scene_files.h"
#include "engine/physics/register.h"
#include "tests/engine/physics/physics_fixture.h"

using namespace physics_testing;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// A stone dropped from 1 m above a slab's top: where it ends and what the slab heard.
class LayersTest : public PhysicsTest {
 protected:
  // For a slab 1 m tall at height 0 the stone's centre starts at 2. The layer is set before the
  // body is added, so the stone does not start to fall on the default layer.
  GameObject& stoneAbove(GameObject& slab, Layer layer) {
    Vec3 at = slab.transform().position() + Vec3{0, 2, 0};
    GameObject& stone = box("Stone", at, {0.5f, 0.5f, 0.5f});
    stone.getComponent<Collider>()->setLayer(layer);
    body(stone, false);
    return stone;
  }
  // Comparing centres is enough: a resting stone sits 0.75 m above the slab's centre, while one
  // that passes through is metres below it after 60 steps.
  static bool landedOn(GameObject& stone, GameObject& slab) {
    return stone.transform().position().y > slab.transform().position().y;
  }
};

TEST_F(LayersTest, IgnoredPairsNeitherCollideNorReport) {
  struct Case {
    const char* name;
    Layer slab, stone;
    bool meet;
  };
  const Case cases[] = {
      {"a load on the ground", Layer::Ground, Layer::Load, true},
      {"a load on a machine", Layer::Machine, Layer::Load, true},
      {"a carried load on its carrier", Layer::Machine, Layer::Carried, false},
      {"a wheel on its chassis", Layer::Machine, Layer::Wheel, false},
      {"a carried load on the ground", Layer::Ground, Layer::Carried, true},
  };
  // The objects of earlier cases are left standing, so each case moves 10 m along to stay clear of
  // them.
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    GameObject& slab = box("Slab", {x, 0, 0}, {2, 1, 2});
    slab.getComponent<Collider>()->setLayer(c.slab);
    record(slab);
    // A volume on the slab's layer too: triggers are filtered alike.
    GameObject& zone = box("Zone", {x, 0.75f, 0}, {2, 0.5f, 2}, true);
    // The zone spans heights 0.5 to 1.0, directly on top of the slab. A falling stone therefore
    // enters it before it touches the slab, which fixes the order expected below.
    zone.getComponent<Collider>()->setLayer(c.slab);
    record(zone);
    GameObject& stone = stoneAbove(slab, c.stone);
    step(60);
    EXPECT_EQ(landedOn(stone, slab), c.meet);
    if (c.meet)
      EXPECT_THAT(journal, ElementsAre("Zone.enter(Stone)", "Slab.begin(Stone)"));
    else
      EXPECT_THAT(journal, IsEmpty());
    x += 10;
  }
}

TEST_F(LayersTest, EachColliderOfABodyKeepsItsOwnLayer) {
  // A machine whose chassis ignores carried loads but whose tray does not; the stone is a
  // single shape or a compound of its own, which Bullet pairs by different paths.
  for (bool compoundStone : {false, true}) {
    SCOPED_TRACE(compoundStone ? "compound stone" : "single-shape stone");
    journal.clear();
    GameObject& machine = make("Machine");
    machine.transform().setPosition({0, 0, 0});
    body(machine, true);
    GameObject& chassis = box("Chassis", {-2, 0, 0}, {2, 1, 2}, false, &machine);
    chassis.getComponent<Collider>()->setLayer(Layer::Machine);
    // The tray keeps the default layer, which does not ignore carried loads, though it belongs to
    // the same body as the chassis.
    box("Tray", {2, 0, 0}, {2, 1, 2}, false, &machine);
    record(machine);
    std::vector<GameObject*> stones;
    for (float x : {-2.0f, 2.0f}) {
      GameObject& stone = make("Stone");
      stone.transform().setPosition({x, 2, 0});
      // The piece sits 0.1 m above the stone's origin, so the compound's shape is not centred on
      // its body.
      GameObject& shape = compoundStone ? box("Piece", {x, 2.1f, 0}, {0.5f, 0.5f, 0.5f}, false, &stone) : stone;
      if (!compoundStone) shape.addComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
      shape.getComponent<Collider>()->setLayer(Layer::Carried);
      body(stone, false);
      stones.push_back(&stone);
    }
    step(60);
    EXPECT_LT(stones[0]->transform().position().y, -1) << "through the chassis";
    // The tray's top is at 0.5 and the shape's half height is 0.25. The single shape rests with
    // its origin at 0.75, and the compound, whose piece is 0.1 higher than its origin, at 0.65.
    EXPECT_GT(stones[1]->transform().position().y, 0.5f) << "resting in the tray";
    const char* piece = compoundStone ? "Machine.begin(Piece)" : "Machine.begin(Stone)";
    // Only the stone over the tray may report. The event names the object that carries the
    // collider, so the compound shows up as Piece.
    EXPECT_THAT(journal, ElementsAre(piece));
    engine::destroy(machine);
    for (GameObject* s : stones) engine::destroy(*s);
    step();
  }
}

TEST_F(LayersTest, ChangingALayerOrTheMatrixEndsWhatItNowIgnores) {
  struct Case {
    const char* name;
    std::function<void(World&, GameObject& stone)> change;
  };
  const Case cases[] = {
      {"the stone picked up", [](World&, GameObject& s) { s.getComponent<Collider>()->setLayer(Layer::Carried); }},
      {"the matrix changed", [](World& w, GameObject&) { w.setIgnored(Layer::Load, Layer::Machine, true); }},
  };
  float x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    GameObject& slab = box("Slab", {x, 0, 0}, {2, 1, 2});
    slab.getComponent<Collider>()->setLayer(Layer::Machine);
    record(slab);
    GameObject& stone = stoneAbove(slab, Layer::Load);
    step(60);
    ASSERT_THAT(journal, ElementsAre("Slab.begin(Stone)"));
    journal.clear();
    c.change(world(), stone);
    step(60);
    // The stone's collider is still in the world, so unlike one that was switched off it gets a
    // proper end event.
    EXPECT_THAT(journal, ElementsAre("Slab.end(Stone)"));
    EXPECT_FALSE(landedOn(stone, slab)) << "it falls through";
    // Puts the matrix back, as the change would otherwise outlast the case.
    world().setIgnored(Layer::Load, Layer::Machine, false);
    x += 10;
  }
  EXPECT_TRUE(world().ignores(Layer::Machine, Layer::Carried));
  // The pair is named in the other order than in setIgnored above: the matrix does not care which
  // layer comes first.
  EXPECT_FALSE(world().ignores(Layer::Machine, Layer::Load));
}

TEST_F(LayersTest, ScenesNameTheLayer) {
  registerTypes();
  const FieldInfo* field = TypeRegistry::find("SphereCollider")->field("layer");
  ASSERT_NE(field, nullptr);
  GameObject& o = make("Stone");
  auto& c = o.addComponent<SphereCollider>();
  EXPECT_EQ(field->get(c).text, "Default");
  // set() answers with an empty string on success and with the error text otherwise. A refused
  // value leaves the field as it was, which the last line of the test checks.
  EXPECT_EQ(field->set(c, Value::makeString("Carried")), "");
  EXPECT_EQ(c.layer(), Layer::Carried);
  std::string bad = field->set(c, Value::makeString("Cargo"));
  EXPECT_THAT(bad, HasSubstr("one of \"Default\", \"Ground\", \"Machine\", \"Wheel\", \"Load\", \"Carried\", \"Zone\""));
  EXPECT_THAT(bad, HasSubstr("Cargo"));
  EXPECT_NE(field->set(c, Value::makeNumber(2)), "") << "layers go by name";
  EXPECT_EQ(c.layer(), Layer::Carried);
}

TEST_F(LayersTest, ASceneFileGivesTheLayerByNameAndABadOneNamesItsPlace) {
  registerTypes();
  content::FileSceneSource source{content::ContentFolder(content::ContentFolder::defaultRoot())};
  auto scene = [](const char* layer) {
    return std::string(R"({"objects": [{"name": "Stone", "components": [{"type": "SphereCollider", "layer": ")") +
           layer + R"("}]}]})";
  };
  content::ScenesAside aside(engine);
  auto good = source.prepareText("scenes/Quarry.json", scene("Carried"));
  ASSERT_EQ(aside.build(*good, "Quarry"), "");
  ASSERT_EQ(aside.scenes().size(), 1u);
  EXPECT_EQ(aside.scenes().front()->roots().front()->getComponent<Collider>()->layer(), Layer::Carried);

  // Preparing the text does not reject the unknown layer. The error comes from build(), and must
  // lead the reader from the file through object, component and field to the bad value and the
  // allowed ones.
  auto bad = source.prepareText("scenes/Quarry.json", scene("Cargo"));
  std::string error = aside.build(*bad, "Quarry");
  for (const char* part : {"scenes/Quarry.json", "Stone", "SphereCollider", "layer", "\"Cargo\"", "\"Carried\""})
    EXPECT_THAT(error, HasSubstr(part));
}

}  // namespace
