#include <gmock/gmock.h>

#include "engine/content/check.h"
#include "engine/content/scene_files.h"
#include "tests/engine/content/test_types.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using namespace content_tests;
using content::ContentFolder;
using content::FileSceneSource;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::EngineTest;

namespace {

class LoaderTest : public EngineTest {
 protected:
  LoaderTest() {
    registerTestTypes();
    Recorder::created = 0;
    content::useContentFolder(engine, folder);
  }
  // The load error of a scene file given as text, a line each.
  std::vector<std::string> errorsOf(const std::string& text) {
    auto plan = FileSceneSource(folder).prepareText("bad.json", text);
    std::vector<std::string> lines;
    std::istringstream in(content::tryBuild(engine, *plan, "bad"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  template <class T>
  T& component(const std::string& path) {
    GameObject* o = engine.findByPath(path);
    if (!o) throw std::runtime_error("no object " + path);
    T* c = o->getComponent<T>();
    if (!c) throw std::runtime_error("no component on " + path);
    return *c;
  }

  ContentFolder folder{CONTENT_TEST_FILES};
};

TEST_F(LoaderTest, SceneWithPrefabsAndOverridesBuildsTheObjectsAndFieldsWritten) {
  EXPECT_THAT(engine.scenes().buildList(), ElementsAre("Yard", "Broken"));
  ASSERT_TRUE(engine.scenes().loadNow("Yard")) << testing::PrintToString(log->errors());
  EXPECT_EQ(engine.activeScene().buildIndex(), 0);

  GameObject& yard = *engine.findByPath("Yard");
  EXPECT_EQ(yard.tag(), "Ground");
  EXPECT_EQ(yard.transform().localPosition(), (Vec3{1, 2, 3}));
  EXPECT_NEAR(yard.transform().localEulerAngles().y, 90.0f, 1e-4f);
  EXPECT_EQ(yard.transform().localScale(), (Vec3{2, 2, 2}));

  auto& holder = component<Holder>("Yard");
  EXPECT_EQ(holder.label, "@yard");
  EXPECT_EQ(holder.colour, (Color{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(holder.mode, Mode::Fast);

  // Each copy of the prefab carries its own objects, and its own references point into it.
  auto& leftArm = component<Spinner>("Cranes/Left/Arm");
  auto& rightArm = component<Spinner>("Cranes/Right/Arm");
  EXPECT_EQ(engine.findByPath("Cranes/Left")->transform().localPosition(), (Vec3{-5, 0, 0}));
  EXPECT_EQ(leftArm.speed, 90);
  EXPECT_EQ(leftArm.target.get(), engine.findByPath("Cranes/Left"));
  EXPECT_EQ(component<Holder>("Cranes/Left").spinner.get(), &leftArm);
  EXPECT_EQ(component<Holder>("Cranes/Right").spinner.get(), &rightArm);
  EXPECT_EQ(component<Holder>("Cranes/Left").label, "crane");
  EXPECT_FALSE(component<Recorder>("Cranes/Left/Arm").enabled());

  // The overrides replace the prefab's values, and their references are the scene's.
  EXPECT_FALSE(engine.findByPath("Cranes/Right")->activeSelf());
  EXPECT_EQ(rightArm.speed, 45);
  EXPECT_EQ(rightArm.target.get(), &yard);

  // References across the tree and into the prefabs' copies.
  EXPECT_EQ(holder.spinner.get(), &leftArm);
  ASSERT_EQ(holder.items.size(), 2u);
  EXPECT_EQ(holder.items[0].get(), engine.findByPath("Cranes/Left"));
  EXPECT_EQ(holder.items[1].get(), engine.findByPath("Cranes/Right/Arm"));

  // Bindings call the methods named, with their argument.
  holder.onValue.invoke(0.5f);
  EXPECT_EQ(rightArm.taken, 7);
  EXPECT_EQ(leftArm.reversals, 1);
  leftArm.onPress.invoke();
  EXPECT_EQ(leftArm.reversals, 2);
  EXPECT_EQ(rightArm.reversals, 0);
}

TEST_F(LoaderTest, PrefabCopiesMadeWhileTheGameRunsKeepTheirReferencesInside) {
  ASSERT_TRUE(engine.scenes().loadNow("Yard"));
  GameObject& pier = make("Pier");
  pier.transform().setPosition({10, 0, 0});
  GameObject& first = engine.scenes().instantiate("Crane", &pier);
  GameObject& second = engine.scenes().instantiate("Crane");
  EXPECT_EQ(first.parent(), &pier);
  EXPECT_EQ(first.transform().position(), (Vec3{10, 0, 0})) << "placed in its parent's space";
  EXPECT_EQ(&second.scene(), &engine.activeScene());
  for (GameObject* copy : {&first, &second}) {
    ASSERT_TRUE(copy->activeInHierarchy());
    Spinner* arm = copy->find("Arm")->getComponent<Spinner>();
    EXPECT_EQ(copy->getComponent<Holder>()->spinner.get(), arm);
    EXPECT_EQ(arm->target.get(), copy);
  }
  EXPECT_THROW(engine.scenes().instantiate("BrokenArm"), SceneLoadError);
  EXPECT_THROW(engine.scenes().instantiate("../Yard"), SceneLoadError);
}

TEST_F(LoaderTest, BackgroundLoadsReadTheFilesOffTheMainThread) {
  auto load = engine.scenes().loadInBackground(0);
  load->waitUntilPrepared();
  step();
  EXPECT_TRUE(load->isDone());
  EXPECT_FALSE(load->failed());
  EXPECT_EQ(engine.activeScene().name(), "Yard");
  EXPECT_EQ(component<Spinner>("Cranes/Right/Arm").speed, 45);
}

TEST_F(LoaderTest, ABadSceneReportsEveryProblemAndLeavesNothingBehind) {
  ASSERT_TRUE(engine.scenes().loadNow("Yard"));
  int createdByYard = Recorder::created;
  engine.scenes().load("Broken");
  step(2);
  EXPECT_EQ(engine.activeScene().name(), "Yard");
  EXPECT_EQ(engine.findByPath("Shed"), nullptr);
  EXPECT_EQ(Recorder::created, createdByYard);
  EXPECT_THAT(
      log->errors(),
      ElementsAre(
          "cannot load scene \"Broken\": "
          "scenes/Broken.json: Shed [Spinner] speed: expected number, got the text \"fast\"\n"
          "prefabs/BrokenArm.json: Left [Spinner] sped: unknown field (Spinner has speed, target, onPress)\n"
          "scenes/Broken.json: Gate [Holder] spinner: no object \"Shed/Door\" in the scene "
          "(written \"@Shed/Door:Spinner\")"));
}

TEST_F(LoaderTest, BadFilesNameFileObjectComponentAndField) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> errors;
  };
  auto scene = [](const std::string& components) {
    return R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [)" + components + "]}]}]}";
  };
  const Case cases[] = {
      {"unknown type",
       scene(R"({"type": "Crusher"})"),
       {"bad.json: A/B [Crusher]: unknown component type \"Crusher\""}},
      {"unknown field",
       scene(R"({"type": "Spinner", "sped": 3})"),
       {"bad.json: A/B [Spinner] sped: unknown field (Spinner has speed, target, onPress)"}},
      {"wrong type",
       scene(R"({"type": "Holder", "items": ["@A", 4]})"),
       {"bad.json: A/B [Holder] items: item 1: expected reference to GameObject, got the number 4"}},
      {"number out of range",
       scene(R"({"type": "Spinner", "speed": 1e300})"),
       {"bad.json: A/B [Spinner] speed: the number 1e+300 is out of range"}},
      {"dangling reference",
       scene(R"({"type": "Spinner", "target": "@A/C"})"),
       {"bad.json: A/B [Spinner] target: no object \"A/C\" in the scene (written \"@A/C\")"}},
      {"reference to a missing component",
       scene(R"({"type": "Holder", "spinner": "@A:Spinner"})"),
       {"bad.json: A/B [Holder] spinner: \"A\" has no Spinner component (written \"@A:Spinner\")"}},
      {"binding to an unknown method",
       scene(R"({"type": "Spinner", "onPress": {"call": "@A/B:Spinner.Spin"}})"),
       {"bad.json: A/B [Spinner] onPress: Spinner has no bindable method \"Spin\" (it has Reverse, Take)"}},
      {"binding without its argument",
       scene(R"({"type": "Spinner", "onPress": [{"call": "@A/B:Spinner.Take"}]})"),
       {"bad.json: A/B [Spinner] onPress: method Take takes a whole-number argument; give \"arg\""}},
      {"binding written wrongly",
       scene(R"({"type": "Spinner", "onPress": {"call": "@A/B.Reverse"}})"),
       {"bad.json: A/B [Spinner] onPress: write a binding's \"call\" as \"@Path:Type.Method\", got "
        "\"@A/B.Reverse\""}},
      {"unknown key and a missing name",
       R"({"objects": [{"name": "A", "colour": 1, "children": [{"tag": "X"}]}]})",
       {"bad.json: A: unknown key \"colour\" (an object has name, tag, active, position, rotation, scale, "
        "components, "
        "children)",
        "bad.json: A/children[0]: an object needs a \"name\""}},
      {"bad transform",
       R"({"objects": [{"name": "A", "position": [1, 2], "active": "yes"}]})",
       {"bad.json: A: active: expected true or false, got the text \"yes\"",
        "bad.json: A: position: expected [x, y, z], got an array of 2"}},
      {"duplicate key",
       R"({"objects": [{"name": "A", "name": "B"}]})",
       {"bad.json: the key \"name\" appears twice in one object; the second would replace the first"}},
      {"prefab that contains itself",
       R"({"objects": [{"prefab": "Loop"}]})",
       {"prefabs/Loop.json: Loop/children[0]: prefab \"Loop\" contains itself (Loop > Loop)"}},
      {"prefab name that leaves the folder",
       R"({"objects": [{"prefab": "../build"}]})",
       {"bad.json: objects[0]: prefab: \"../build\" is not a usable name (folders split by single "
        "slashes, no part starting with a dot)"}},
      {"prefab name with an empty or hidden folder part",
       R"({"objects": [{"prefab": "machines//Loader"}, {"prefab": "machines/.cache/Loader"}]})",
       {"bad.json: objects[0]: prefab: \"machines//Loader\" is not a usable name (folders split by single "
        "slashes, no part starting with a dot)",
        "bad.json: objects[1]: prefab: \"machines/.cache/Loader\" is not a usable name (folders split by "
        "single slashes, no part starting with a dot)"}},
      {"override of a missing object",
       R"({"objects": [{"prefab": "Crane", "overrides": {"Hook:Spinner": {}}}]})",
       {"bad.json: Crane overrides \"Hook:Spinner\": the prefab has no object \"Hook\""}},
      {"malformed JSON",
       "{\"objects\": [\n  {\"name\": \"A\",}\n]}",
       {"bad.json: malformed JSON at line 2, column 16: syntax error while parsing object key - unexpected "
        "'}'; "
        "expected string literal"}},
      {"not a scene", "[1, 2]", {"bad.json: expected {\"objects\": [...]}, got an array of 2"}},
  };
  for (const Case& c : cases) EXPECT_THAT(errorsOf(c.text), ElementsAreArray(c.errors)) << c.what;
  EXPECT_EQ(engine.activeScene().roots().size(), 0u);
}

TEST_F(LoaderTest, CheckReportsEveryBrokenScenePrefabAndScript) {
  content::ContentFolder broken{CONTENT_TEST_FILES};
  EXPECT_THAT(
      content::checkContent(engine, broken),
      ElementsAre(
          "scenes/Broken.json: Shed [Spinner] speed: expected number, got the text \"fast\"",
          "prefabs/BrokenArm.json: Left [Spinner] sped: unknown field (Spinner has speed, target, onPress)",
          "scenes/Broken.json: Gate [Holder] spinner: no object \"Shed/Door\" in the scene "
          "(written \"@Shed/Door:Spinner\")",
          "prefabs/BrokenArm.json: Arm [Spinner] sped: unknown field (Spinner has speed, target, onPress)",
          "prefabs/Loop.json: Loop/children[0]: prefab \"Loop\" contains itself (Loop > Loop)",
          testing::StartsWith("scripts/Misspelt.json: steps[0]: unknown action \"clikc\"")));
  EXPECT_EQ(Recorder::created, 0);
}

}  // namespace
