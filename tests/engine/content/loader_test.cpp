/*
 * Loads scenes and prefabs, from files and from text, and checks either the objects that come out
 * or the exact error lines. LoaderTest points the engine at a folder of prepared test files, while
 * ScratchContentTest builds on it with a temporary folder that a test fills and edits as it goes.
 * Errors arrive by two roads: helpers that build a plan get them back as text and split it into
 * lines, and loads run through the engine leave them in the log. Many tests repeat a load in one
 * process, because what an earlier load left behind may serve a later one. Sounds and materials
 * live outside the engine for the same reason, so tests that add them also clear them.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "engine/audio/register.h"
#include "engine/audio/sounds.h"
#include "engine/audio/source.h"
#include "engine/content/check.h"
#include "engine/content/detail/json_file.h"
#include "engine/content/register_types.h"
#include "engine/content/scene_files.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/register.h"
#include "engine/services/ad_network.h"
#include "tests/engine/content/test_types.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using namespace content_tests;
using content::ContentFolder;
using content::FileSceneSource;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::EngineTest;

namespace {

// Googletest constructs a new fixture for each test, so the engine starts anew each time, but
// static state such as Recorder::created carries over from the test before and has to be reset by
// hand.
class LoaderTest : public EngineTest {
 protected:
  // The folder member has its initialiser in the class, so it is ready before this body hands it
  // to the engine.
  LoaderTest() {
    registerTestTypes();
    // Tests compare this count with 0 or with an earlier reading of it, and both need a known
    // start.
    Recorder::created = 0;
    content::useContentFolder(engine, folder);
  }
  // The load error of a scene file given as text, a line each.
  std::vector<std::string> errorsOf(const std::string& text) {
    // The name given here is the one that opens the expected messages. Malformed text must still
    // yield a plan, since it is dereferenced unchecked; its problems come out of tryBuild.
    auto plan = FileSceneSource(folder).prepareText("bad.json", text);
    std::vector<std::string> lines;
    // All problems come back in one string, a line each. An empty string gives getline nothing to
    // read, so a clean build returns an empty vector rather than one blank line.
    std::istringstream in(content::tryBuild(engine, *plan, "bad"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Throws instead of returning null, so callers can use the result unchecked: googletest turns
  // the exception into a failure of that one test, with the path in its message. The reference is
  // good only while the object lives, so look it up again after each load.
  template <class T>
  T& component(const std::string& path) {
    GameObject* o = engine.findByPath(path);
    if (!o) throw std::runtime_error("no object " + path);
    T* c = o->getComponent<T>();
    if (!c) throw std::runtime_error("no component on " + path);
    return *c;
  }

  // Checks the objects and fields of the scene Yard, just loaded.
  void expectYard();

  // The fixture's engine reads from here in derived fixtures too, unless a test points it
  // elsewhere.
  ContentFolder folder{CONTENT_TEST_FILES};
};

// The same files load again and again in a process (a replay of every solution); later
// loads follow what an earlier one did, and must come out the same.
TEST_F(LoaderTest, SceneWithPrefabsAndOverridesBuildsTheObjectsAndFieldsWritten) {
  // The order matters beyond this line: Yard has index 0, which expectYard checks and the
  // background load uses.
  EXPECT_THAT(engine.scenes().buildList(), ElementsAre("Yard", "Broken"));
  // The first round loads with nothing to follow, the second can follow the first, and the third
  // follows a load that was itself a repeat.
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    ASSERT_TRUE(engine.scenes().loadNow("Yard")) << testing::PrintToString(log->errors());
    expectYard();
  }
}

// Looks every object up by path on each call, because a new load puts new objects in place of the
// old. References are compared by address: the two cranes come from one prefab, so equal field
// values could not tell a reference to one copy from a reference to the other.
void LoaderTest::expectYard() {
  EXPECT_EQ(engine.activeScene().buildIndex(), 0);

  GameObject& yard = *engine.findByPath("Yard");
  EXPECT_EQ(yard.tag(), "Ground");
  EXPECT_EQ(yard.transform().localPosition(), (Vec3{1, 2, 3}));
  // Only the angle is given room for rounding; position and scale must match exactly.
  EXPECT_NEAR(yard.transform().localEulerAngles().y, 90.0f, 1e-4f);
  EXPECT_EQ(yard.transform().localScale(), (Vec3{2, 2, 2}));

  auto& holder = component<Holder>("Yard");
  // The label starts with the same sign that marks references in other fields, and in a text field
  // it must arrive as plain text.
  EXPECT_EQ(holder.label, "@yard");
  // Green is 128 of 255, about 0.502, so a channel rounded to 0.5 would not match.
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
  // The left arm kept the prefab's 90 above, so an override must change its own copy and leave the
  // shared prefab as it was.
  EXPECT_EQ(rightArm.speed, 45);
  EXPECT_EQ(rightArm.target.get(), &yard);

  // References across the tree and into the prefabs' copies.
  EXPECT_EQ(holder.spinner.get(), &leftArm);
  // Asserted rather than expected, since indexing a shorter list on the next lines would be
  // undefined.
  ASSERT_EQ(holder.items.size(), 2u);
  EXPECT_EQ(holder.items[0].get(), engine.findByPath("Cranes/Left"));
  EXPECT_EQ(holder.items[1].get(), engine.findByPath("Cranes/Right/Arm"));

  // Bindings call the methods named, with their argument.
  holder.onValue.invoke(0.5f);
  EXPECT_EQ(rightArm.taken, 7);
  EXPECT_EQ(leftArm.reversals, 1);
  // This binding belongs to the prefab. The left count goes from 1 to 2 while the right stays at
  // 0, which shows that each copy's event calls its own arm.
  leftArm.onPress.invoke();
  EXPECT_EQ(leftArm.reversals, 2);
  EXPECT_EQ(rightArm.reversals, 0);
  EXPECT_EQ(engine.activeScene().roots().size(), 2u);
  // On a repeated load, children added a second time would show up here as a count of 2.
  EXPECT_EQ(engine.findByPath("Cranes/Left")->childCount(), 1u);
}

// A binding whose target has gone names it as the scene file placed it, on the first load
// and on the later ones that follow it, the prefab's own bindings under each copy's path.
TEST_F(LoaderTest, ABindingWhoseTargetIsGoneNamesItOnEveryLoad) {
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    ASSERT_TRUE(engine.scenes().loadNow("Yard")) << testing::PrintToString(log->errors());
    // Leaves only this round's messages for the exact match below.
    log->clear();
    auto& leftArm = component<Spinner>("Cranes/Left/Arm");
    // Copied out before the crane is destroyed, because leftArm and the event inside it go with
    // the crane.
    Event<> pressLeft = leftArm.onPress;
    // The fixture has a member called engine as well, but a name before :: is looked up only among
    // namespaces and types, so this calls the namespace's function. No step runs between
    // destroying and invoking, so the bindings must see their targets as gone at once.
    engine::destroy(*engine.findByPath("Cranes/Right"));
    engine::destroy(*engine.findByPath("Cranes/Left"));
    component<Holder>("Yard").onValue.invoke(0.5f);
    pressLeft.invoke();
    // The first two lines come from Yard's onValue, in the order of its bindings, and the third
    // from the copied onPress. By now the objects cannot be asked for their paths, so the names
    // must have been kept from the load.
    EXPECT_THAT(log->errors(),
                ElementsAre("Take: Spinner.Take on \"Cranes/Right/Arm\" cannot run: it has been destroyed",
                            "Reverse: Spinner.Reverse on \"Cranes/Left/Arm\" cannot run: it has been destroyed",
                            "Reverse: Spinner.Reverse on \"Cranes/Left/Arm\" cannot run: it has been destroyed"));
  }
}

TEST_F(LoaderTest, PrefabCopiesMadeWhileTheGameRunsKeepTheirReferencesInside) {
  ASSERT_TRUE(engine.scenes().loadNow("Yard"));
  GameObject& pier = make("Pier");
  // Moved before the copy is made: the copy's place of (10, 0, 0) in the world then shows that its
  // own position is counted from the pier and not from the origin.
  pier.transform().setPosition({10, 0, 0});
  GameObject& first = engine.scenes().instantiate("Crane", &pier);
  GameObject& second = engine.scenes().instantiate("Crane");
  EXPECT_EQ(first.parent(), &pier);
  EXPECT_EQ(first.transform().position(), (Vec3{10, 0, 0})) << "placed in its parent's space";
  EXPECT_EQ(&second.scene(), &engine.activeScene());
  // Both copies exist at the same time, so a reference that pointed into the prefab or into the
  // other copy would fail for at least one of them.
  for (GameObject* copy : {&first, &second}) {
    ASSERT_TRUE(copy->activeInHierarchy());
    Spinner* arm = copy->find("Arm")->getComponent<Spinner>();
    EXPECT_EQ(copy->getComponent<Holder>()->spinner.get(), arm);
    EXPECT_EQ(arm->target.get(), copy);
  }
  // Instantiating reports by exception, where loading a scene logs. BrokenArm has an unknown
  // field, and the second name would climb out of the prefab folder.
  EXPECT_THROW(engine.scenes().instantiate("BrokenArm"), SceneLoadError);
  EXPECT_THROW(engine.scenes().instantiate("../Yard"), SceneLoadError);
}

TEST_F(LoaderTest, ReadingAFileTellsHowFarItHasCome) {
  std::string text = "{\"objects\": [";
  // The 8000 entries come to about 183,000 bytes, enough text for the reader to report more than
  // once on the way. Only the first entry goes without a comma in front.
  for (int i = 0; i < 8000; ++i) text += std::string(i ? "," : "") + "{\"name\": \"Stone " + std::to_string(i) + "\"}";
  text += "]}";
  std::vector<float> heard;
  auto file = content::detail::parseJson("big.json", text, [&](float f) { heard.push_back(f); });
  ASSERT_TRUE(file.ok());
  ASSERT_GE(heard.size(), 3u) << text.size() << " bytes";
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_GT(heard.front(), 0.0f);
  // Together with the sorted order, this means 1 is told once, as the last report, so a listener
  // can take it as the end.
  EXPECT_LT(heard[heard.size() - 2], 1.0f);
  EXPECT_EQ(heard.back(), 1.0f);
}

// A key may appear again in a nested object, in a parent or in a sibling; only a second use within
// the same pair of braces counts as a repeat.
TEST_F(LoaderTest, RepeatedKeysAreFoundInEachObjectAlone) {
  // Left open and ending in a comma, so that each case can add its last key and close the braces.
  // In the last case the inner object uses all forty outer keys again, and only its own second k39
  // is reported.
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  struct Case {
    std::string text;
    // In the order the messages must come: in the second case the nested object's x is reported
    // before the outer a, whose repeat stands later in the text.
    std::vector<std::string> repeated;
  };
  const std::vector<Case> cases = {
      {R"({"a": 1, "b": {"a": 2, "b": 3}, "c": [{"a": 1}, {"a": 2}]})", {}},
      {R"({"a": 1, "b": {"x": 1, "x": 2}, "a": 3})", {"x", "a"}},
      {wide + "\"k3\": 0}", {"k3"}},
      {wide + "\"inner\": " + wide + "\"k39\": 1}}", {"k39"}},
  };
  for (const Case& c : cases) {
    auto file = content::detail::parseJson("f.json", c.text);
    std::vector<std::string> expected;
    for (auto& key : c.repeated)
      expected.push_back("f.json: the key \"" + key + "\" appears twice in one object; the second would replace the first");
    EXPECT_EQ(file.errors, expected) << c.text.substr(0, 60);
  }
}

// Index 0 is Yard in the build list. Waiting covers the preparation alone; the single step after
// it must be enough to finish the load and make the scene active.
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
  // Yard may have created Recorders of its own, so the failed load is measured against this count
  // and not against 0.
  int createdByYard = Recorder::created;
  engine.scenes().load("Broken");
  step(2);
  // The scene that was active stays so, and Shed, which Broken.json does place, must not be found:
  // a load that fails may not leave half a scene.
  EXPECT_EQ(engine.activeScene().name(), "Yard");
  EXPECT_EQ(engine.findByPath("Shed"), nullptr);
  EXPECT_EQ(Recorder::created, createdByYard);
  // The log holds a single entry with the three problems joined by line breaks. The prefab's
  // problem is filed under the prefab's file but names the object Left, as the copy is called in
  // the scene.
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
  // Wraps the component in object B under root A, which is why the expected messages speak of A/B.
  // The nesting shows that the whole path is given and not just the object's own name.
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
  // The match is exact in number and order, so a follow-on message caused by the first error would
  // fail the case too.
  for (const Case& c : cases) EXPECT_THAT(errorsOf(c.text), ElementsAreArray(c.errors)) << c.what;
  // None of the refused builds above may have left an object in the active scene.
  EXPECT_EQ(engine.activeScene().roots().size(), 0u);
}

// Names are folders split by single slashes, with no part that starts with a dot, so that
// no name reaches outside the content folder.
TEST(ContentFolderNames, OnlyNamesInsideTheFolderAreUsable) {
  // An empty answer means the name is usable. Dots are fine inside a part, as in a.b/c.d; only a
  // leading one is refused.
  for (const std::string& name : std::vector<std::string>{"Loader", "machines/Loader", "levels/loader/level1", "a.b/c.d", "x"})
    EXPECT_EQ(ContentFolder::checkName(name), "") << name;
  EXPECT_EQ(ContentFolder::checkName(""), "a name may not be empty");
  // The last name is given its length of 3, since a string made from the bare literal would stop
  // at the zero byte and become the usable name "a". A slash at the end is refused because it
  // leaves an empty last part.
  for (const std::string& name : std::vector<std::string>{"../build", "machines//Loader", "machines/.cache/Loader",
                                                         ".hidden", "/root", "machines/", "/", "a\\b",
                                                         std::string("a\0b", 3)})
    EXPECT_EQ(ContentFolder::checkName(name),
              "\"" + name + "\" is not a usable name (folders split by single slashes, no part starting with a dot)")
        << name;
}

TEST_F(LoaderTest, CheckReportsEveryBrokenScenePrefabAndScript) {
  // Opens the same files as the fixture's own folder.
  content::ContentFolder broken{CONTENT_TEST_FILES};
  // A broken prefab is reported as itself, before the scenes; Broken.json's copy of it
  // would only say the same again.
  EXPECT_THAT(
      content::checkContent(engine, broken),
      ElementsAre(
          "prefabs/BrokenArm.json: Arm [Spinner] sped: unknown field (Spinner has speed, target, onPress)",
          "prefabs/Loop.json: Loop/children[0]: prefab \"Loop\" contains itself (Loop > Loop)",
          "scenes/Broken.json: Shed [Spinner] speed: expected number, got the text \"fast\"",
          "scenes/Broken.json: Gate [Holder] spinner: no object \"Shed/Door\" in the scene "
          "(written \"@Shed/Door:Spinner\")",
          // Paths under a scene's roots are known without running anything.
          "scripts/Lost.json: steps[1] expectActive target: no object \"Cranes/Middle\" in any scene",
          testing::StartsWith("scripts/Misspelt.json: steps[0]: unknown action \"clikc\"")));
  // Yard does hold a Recorder, on the crane's Arm, so the zero says something: checking content
  // must not move this counter.
  EXPECT_EQ(Recorder::created, 0);
}

// Values that parse but describe nothing a game can use: the loader refuses them, naming the
// element and the value.
TEST_F(LoaderTest, ImpossibleValuesAreRefused) {
  // The cases below use bodies, colliders and a canvas, which are engine types and not among the
  // test types.
  content::registerEngineTypes();
  struct Case {
    const char* what;
    std::string objects;
    std::vector<std::string> errors;
  };
  // Two cases lie near the limits of number types. 3.5e38 fits a double but is just above the
  // largest float, about 3.4e38, so the message can name the field. 1e999 is beyond even a double,
  // so reading the JSON itself fails and no object is named. A zero scale is reported on the
  // object that has it, though the collider it flattens sits on a child.
  const Case cases[] = {
      {"zero mass", R"({"name": "A", "components": [{"type": "Rigidbody", "mass": 0}]})",
       {"bad.json: A [Rigidbody] mass: must be above 0, got the number 0"}},
      {"negative mass", R"({"name": "A", "components": [{"type": "Rigidbody", "mass": -2}]})",
       {"bad.json: A [Rigidbody] mass: must be above 0, got the number -2"}},
      {"flat box", R"({"name": "A", "components": [{"type": "BoxCollider", "size": [1, 0, 1]}]})",
       {"bad.json: A [BoxCollider] size[1]: must be above 0, got the number 0"}},
      {"sphere without radius", R"({"name": "A", "components": [{"type": "SphereCollider", "radius": -0.5}]})",
       {"bad.json: A [SphereCollider] radius: must be above 0, got the number -0.5"}},
      {"capsule without height", R"({"name": "A", "components": [{"type": "CapsuleCollider", "height": 0}]})",
       {"bad.json: A [CapsuleCollider] height: must be above 0, got the number 0"}},
      {"collider on a flattened object",
       R"({"name": "A", "scale": [1, 1, 0], "children": [{"name": "B", "components": [{"type": "BoxCollider"}]}]})",
       {"bad.json: A: scale: [1, 1, 0] has a zero, which flattens the collider of \"A/B\""}},
      {"canvas with one side zero", R"({"name": "A", "components": [{"type": "Canvas", "referenceSize": [1920, 0]}]})",
       {"bad.json: A [Canvas] referenceSize[1]: must be above 0, got the number 0 (write [0, 0] for a canvas "
        "laid out in screen pixels)"}},
      {"two roots of one name", R"({"name": "A"}, {"name": "A"})",
       {"bad.json: A: another root object has this name, so a path to either is ambiguous; rename one"}},
      {"two children of one name", R"({"name": "A", "children": [{"name": "B"}, {"name": "C"}, {"name": "B"}]})",
       {"bad.json: A/B: another child of \"A\" has this name, so a path to either is ambiguous; rename one"}},
      {"a coordinate beyond float range", R"({"name": "A", "position": [0, 3.5e38, 0]})",
       {"bad.json: A: position[1]: the number 3.5e+38 is out of range"}},
      // JSON has no infinity or NaN; the reader refuses a literal that would overflow to one.
      {"a number beyond double range", R"({"name": "A", "components": [{"type": "Spinner", "speed": 1e999}]})",
       {"bad.json: malformed JSON number overflow parsing '1e999'"}},
      {"text in a vector", R"({"name": "A", "rotation": [0, "90", 0]})",
       {"bad.json: A: rotation[1]: expected a number, got the text \"90\""}},
  };
  // Each case gives what goes between the brackets of the root list, so it can hold two roots
  // separated by a comma. In the clean scene after the loop, B has a scale of zero on every axis
  // and is still accepted, as no collider hangs under it.
  for (const Case& c : cases)
    EXPECT_THAT(errorsOf(R"({"objects": [)" + c.objects + "]}"), ElementsAreArray(c.errors)) << c.what;
  // What stays allowed: a canvas in screen pixels, a scaled collider, a massless-looking default.
  EXPECT_THAT(errorsOf(R"({"objects": [{"name": "A", "scale": [2, 0.5, 1], "components": [
                 {"type": "Canvas", "referenceSize": [0, 0]}, {"type": "BoxCollider"}, {"type": "Rigidbody"}]},
                 {"name": "B", "scale": [0, 0, 0]}]})"),
              ElementsAre());
}

// A content folder of its own, made for one test.
class ScratchContentTest : public LoaderTest {
 protected:
  // The base constructor has already pointed the engine at the prepared test files, and that stays
  // so. Scratch files are read only through sources or engines made on this root, as errorsOfScene
  // does; a load through the fixture's engine would not see them.
  ScratchContentTest() {
    std::filesystem::create_directories(root / "scenes");
    std::filesystem::create_directories(root / "prefabs");
  }
  void write(const std::string& file, const std::string& text) { testing_support::writeWholeFile(root / file, text); }
  // Makes a new source for each call, so whatever one call gains from an earlier one must be kept
  // outside the source. The line splitting works as in errorsOf, with an empty result for a clean
  // build.
  std::vector<std::string> errorsOfScene(const std::string& name) {
    auto plan = FileSceneSource(ContentFolder(root.path())).prepare(name);
    std::vector<std::string> lines;
    std::istringstream in(content::tryBuild(engine, *plan, name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  testing_support::TempFolder root;
};

TEST_F(ScratchContentTest, ABrokenPrefabSpeaksFirstAndOnceForAllItsCopies) {
  write("prefabs/Bad.json", "{\"name\": \"Bad\",");
  write("prefabs/Arm.json", R"({"name": "Arm", "components": [{"type": "Spinner", "sped": 3}]})");
  // A directory with the name of a prefab file: the path exists, yet it cannot be read as one.
  std::filesystem::create_directory(root / "prefabs" / "Folder.json");
  // Arm.json can be parsed and has only a bad field, so its problem comes in the scene's order,
  // after Shed's, and is told for the first copy alone. Bad and Folder cannot be read at all, and
  // these come before the scene's own problems, once each despite their several copies.
  write("scenes/Site.json", R"({"objects": [
    {"name": "Shed", "components": [{"type": "Spinner", "speed": "fast"}]},
    {"prefab": "Arm", "name": "Arm 1"}, {"prefab": "Arm", "name": "Arm 2"},
    {"prefab": "Bad", "name": "Bad 1"}, {"prefab": "Bad", "name": "Bad 2"}, {"prefab": "Bad", "name": "Bad 3"},
    {"prefab": "Folder", "name": "Folder 1"}, {"prefab": "Folder", "name": "Folder 2"}]})");
  const std::string dir = (root / "prefabs" / "Folder.json").string();
  EXPECT_THAT(errorsOfScene("Site"),
              ElementsAre(testing::StartsWith("prefabs/Bad.json: malformed JSON"),
                          "prefabs/Folder.json: cannot be read (" + dir + ": it is a directory, not a regular file)",
                          "scenes/Site.json: Shed [Spinner] speed: expected number, got the text \"fast\"",
                          "prefabs/Arm.json: Arm 1 [Spinner] sped: unknown field (Spinner has speed, target, onPress)"));
}

// A later load of the same files meets what an earlier one did not: a value that no
// longer works, or a file that changed. It says what a first load would.
TEST_F(ScratchContentTest, ARepeatedLoadReportsWhatChangedSinceTheFirst) {
  audio::registerTypes();
  audio::Sounds::add("beep", audio::ClipDesc{.notes = {440}, .length = 0.1f});
  write("prefabs/Horn.json", R"({"name": "Horn", "components": [{"type": "SoundSource", "clip": "beep"}]})");
  write("scenes/Site.json", R"({"objects": [{"prefab": "Horn", "name": "Horn 1"}, {"prefab": "Horn", "name": "Horn 2"}]})");
  // Clean loads come first, so that the later failures happen when there is an earlier good load
  // to follow.
  for (int load = 1; load <= 3; ++load) EXPECT_THAT(errorsOfScene("Site"), ElementsAre()) << load;

  // No file changes here, only the sound goes. A load that trusted the unchanged files and skipped
  // looking the clip up again would miss it.
  audio::Sounds::clear();
  // Both horns lack their sound, but only the first copy is named.
  const std::string gone = "prefabs/Horn.json: Horn 1 [SoundSource] clip: no sound named \"beep\" is loaded "
                           "(sounds come from content/sounds.json)";
  EXPECT_THAT(errorsOfScene("Site"), ElementsAre(gone));
  EXPECT_THAT(errorsOfScene("Site"), ElementsAre(gone)) << "and again";

  // With beep back in place, the edited prefab is the only thing that can fail, so the message
  // must name honk.
  audio::Sounds::add("beep", audio::ClipDesc{.notes = {440}, .length = 0.1f});
  write("prefabs/Horn.json", R"({"name": "Horn", "components": [{"type": "SoundSource", "clip": "honk"}]})");
  EXPECT_THAT(errorsOfScene("Site"),
              ElementsAre("prefabs/Horn.json: Horn 1 [SoundSource] clip: no sound named \"honk\" is loaded "
                          "(sounds come from content/sounds.json)"));
  // The sounds belong to the process and not to the fixture, so they would still be there for the
  // next test.
  audio::Sounds::clear();
}

// A later load of the same files finds its materials and sounds by name again once the
// loaded ones have changed: it takes the ones described now, not those the first load found.
TEST_F(ScratchContentTest, ARepeatedLoadTakesTheMaterialsAndSoundsLoadedNow) {
  audio::registerTypes();
  render::registerTypes();
  write("scenes/Site.json", R"({"objects": [{"name": "Heap", "components": [
    {"type": "MeshRenderer", "material": "mud"}, {"type": "SoundSource", "clip": "beep"}]}]})");
  // Compares addresses and not contents, so a material or clip kept from an earlier load fails
  // even if it looks the same.
  auto expectBuiltWithTheLoadedOnes = [&](const std::string& when) {
    // Holds the built scenes apart from the engine's own. The heap reference below points into
    // them, so this must outlive the checks.
    content::ScenesAside aside(engine);
    // An assert inside a lambda leaves only the lambda; the loop outside still goes on to the next
    // change.
    ASSERT_EQ(aside.build(*FileSceneSource(ContentFolder(root.path())).prepare("Site"), "Site"), "") << when;
    const GameObject& heap = *aside.scenes().front()->find("Heap");
    EXPECT_EQ(&heap.getComponent<render::MeshRenderer>()->material.desc(), &render::Material::find("mud").desc()) << when;
    EXPECT_EQ(heap.getComponent<audio::Source>()->clip.get(), audio::Sounds::find("beep").get()) << when;
  };
  // The second round repeats the load with nothing changed, so there is something remembered by
  // the third, which describes both names anew. The fourth adds other names, and mud and beep must
  // still be found beside them.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"first described", [] {}},
      {"the same again", [] {}},
      {"both described anew",
       [] {
         render::Materials::add({.name = "mud", .color = {0.25f, 0.5f, 0.5f, 1}});
         audio::Sounds::add("beep", audio::ClipDesc{.notes = {880}, .length = 0.2f});
       }},
      {"others added beside them",
       [] {
         render::Materials::add({.name = "sand"});
         audio::Sounds::add("honk", audio::ClipDesc{.notes = {220}, .length = 0.3f});
       }},
  };
  // Described before the loop, since the first change does nothing and its build already needs
  // both names.
  render::Materials::add({.name = "mud", .color = {0.5f, 0.5f, 0.5f, 1}});
  audio::Sounds::add("beep", audio::ClipDesc{.notes = {440}, .length = 0.1f});
  for (const auto& [when, change] : changes) {
    change();
    expectBuiltWithTheLoadedOnes(when);
  }
  render::Materials::clear();
  audio::Sounds::clear();
}

// A scene's object paths come off an earlier clean build of the same files, prefab copies
// and their children included, without building it again; changed files need a build first.
TEST_F(ScratchContentTest, ObjectPathsComeFromTheLastBuildOfTheSameFiles) {
  write("prefabs/Arm.json", R"({"name": "Arm", "children": [{"name": "Hook", "children": [{"name": "Tip"}]}]})");
  write("scenes/Site.json", R"({"objects": [{"name": "Shed", "children": [{"prefab": "Arm", "name": "Arm 1"}]},
                                            {"prefab": "Arm"}, {"name": "Gate", "components": [{"type": "Spinner"}]}]})");
  // The builds run through other sources, made inside errorsOfScene, yet this one gives their
  // paths: the record of a clean build is shared between sources.
  FileSceneSource source{ContentFolder(root.path())};
  EXPECT_EQ(source.objectPaths("Site"), std::nullopt) << "never built";
  ASSERT_THAT(errorsOfScene("Site"), ElementsAre());
  // Paths come parent first, each root with all its descendants before the next root, in the order
  // of the file. The second copy of Arm has no name of its own and takes the prefab's.
  EXPECT_EQ(source.objectPaths("Site"), (std::vector<std::string>{"Shed", "Shed/Arm 1", "Shed/Arm 1/Hook",
                                                                   "Shed/Arm 1/Hook/Tip", "Arm", "Arm/Hook",
                                                                   "Arm/Hook/Tip", "Gate"}));
  // Only the prefab is edited and Site.json stays as it was, so the answer must depend on every
  // file the scene draws on. The paths return after another clean build.
  write("prefabs/Arm.json", R"({"name": "Arm", "children": [{"name": "Hook"}]})");
  EXPECT_EQ(source.objectPaths("Site"), std::nullopt) << "the prefab changed";
  ASSERT_THAT(errorsOfScene("Site"), ElementsAre());
  EXPECT_EQ(source.objectPaths("Site"),
            (std::vector<std::string>{"Shed", "Shed/Arm 1", "Shed/Arm 1/Hook", "Arm", "Arm/Hook", "Gate"}));
}

// Which prefabs a file uses is found once per text of it: an edit that swaps them is seen.
TEST_F(ScratchContentTest, AnEditedSceneUsesThePrefabsItNowNames) {
  write("prefabs/Arm.json", R"({"name": "Arm", "children": [{"name": "Hook"}]})");
  write("prefabs/Boom.json", R"({"name": "Boom", "children": [{"name": "Tip"}]})");
  write("prefabs/Cab.json", R"({"name": "Cab", "children": [{"prefab": "Boom"}]})");
  // Cab holds Boom inside it, so the middle edit must also find a prefab that the scene file never
  // mentions.
  const std::vector<std::pair<std::string, std::vector<std::string>>> edits = {
      {R"({"prefab": "Arm"})", {"Arm", "Arm/Hook"}},
      {R"({"prefab": "Cab"})", {"Cab", "Cab/Boom", "Cab/Boom/Tip"}},
      {R"({"prefab": "Arm"}, {"prefab": "Boom"})", {"Arm", "Arm/Hook", "Boom", "Boom/Tip"}},
  };
  for (const auto& [objects, paths] : edits) {
    write("scenes/Site.json", R"({"objects": [)" + objects + "]}");
    // Comes before the path check because paths are known only after a clean build of the current
    // text.
    ASSERT_THAT(errorsOfScene("Site"), ElementsAre()) << objects;
    EXPECT_EQ(FileSceneSource(ContentFolder(root.path())).objectPaths("Site"), paths) << objects;
  }
}

// A load retraces the last walk over the same prefab trees: an edit deep in it is seen,
// however the prefabs it names change.
TEST_F(ScratchContentTest, AnEditedPrefabUsesThePrefabsItNowNames) {
  write("prefabs/Arm.json", R"({"name": "Arm", "children": [{"name": "Hook"}]})");
  write("prefabs/Boom.json", R"({"name": "Boom", "children": [{"name": "Tip"}]})");
  write("prefabs/Door.json", R"({"name": "Door", "children": [{"prefab": "Arm"}]})");
  // Arm stands after Cab on purpose: if a changed Cab threw the walk out of step, the paths of
  // this second root would come out wrong.
  write("scenes/Site.json", R"({"objects": [{"prefab": "Cab"}, {"prefab": "Arm"}]})");
  // The same text twice gives one plain repeat. After it Cab names no prefab, then one that nests
  // another, then two side by side, and at last the first again, which by then is no longer the
  // latest walk.
  const std::vector<std::pair<std::string, std::vector<std::string>>> edits = {
      {R"({"prefab": "Boom"})", {"Cab", "Cab/Boom", "Cab/Boom/Tip", "Arm", "Arm/Hook"}},
      {R"({"prefab": "Boom"})", {"Cab", "Cab/Boom", "Cab/Boom/Tip", "Arm", "Arm/Hook"}},
      {R"({"name": "Seat"})", {"Cab", "Cab/Seat", "Arm", "Arm/Hook"}},
      {R"({"prefab": "Door"})", {"Cab", "Cab/Door", "Cab/Door/Arm", "Cab/Door/Arm/Hook", "Arm", "Arm/Hook"}},
      {R"({"prefab": "Arm"}, {"prefab": "Boom"})", {"Cab", "Cab/Arm", "Cab/Arm/Hook", "Cab/Boom", "Cab/Boom/Tip", "Arm", "Arm/Hook"}},
      {R"({"prefab": "Boom"})", {"Cab", "Cab/Boom", "Cab/Boom/Tip", "Arm", "Arm/Hook"}},
  };
  for (const auto& [children, paths] : edits) {
    write("prefabs/Cab.json", R"({"name": "Cab", "children": [)" + children + "]}");
    ASSERT_THAT(errorsOfScene("Site"), ElementsAre()) << children;
    EXPECT_EQ(FileSceneSource(ContentFolder(root.path())).objectPaths("Site"), paths) << children;
  }
  // The last edit left Cab naming Boom, so a file disappears while the text of every file that
  // remains is unchanged.
  std::filesystem::remove(root / "prefabs" / "Boom.json");
  EXPECT_THAT(errorsOfScene("Site"), testing::Contains(testing::StartsWith("prefabs/Boom.json: no such file")))
      << "a prefab that is gone";
}

// Runs of one process read the build list again and again: each read gives what the file
// says now, edited, broken or gone.
TEST_F(ScratchContentTest, TheBuildListIsWhatItsFileSaysNow) {
  struct Case {
    std::optional<std::string> text;  // nullopt: no file
    std::vector<std::string> names;
    std::string error;  // the start of the problem, when it is refused
  };
  // A null keeps its place as an empty name, so B stays at index 2. Scenes in messages count from
  // 0 as well, so the 3 in ["B", 3] is scene 1. A good list follows each refused one, to show that
  // a failure does not stick.
  const std::vector<Case> cases = {
      {R"(["A", null, "B"])", {"A", "", "B"}, ""},
      {R"(["A", null, "B"])", {"A", "", "B"}, ""},
      {R"(["B"])", {"B"}, ""},
      {R"(["B", 3])", {}, "build.json: scene 1: expected a scene name"},
      {R"(["B"])", {"B"}, ""},
      {std::nullopt, {}, "build.json: no such file"},
      {R"(["B"])", {"B"}, ""},
  };
  // One folder object serves all the reads, so nothing it keeps may outlast a change of the file.
  const ContentFolder scratch(root.path());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (c.text)
      write("build.json", *c.text);
    else
      std::filesystem::remove(root / "build.json");
    if (c.error.empty()) {
      EXPECT_EQ(scratch.buildList(), c.names) << "case " << i;
      continue;
    }
    // Reaching the line after the call means the bad list was accepted, which is recorded as a
    // failure. An exception of another type is not caught here and fails the test as well.
    try {
      scratch.buildList();
      ADD_FAILURE() << "case " << i << ": taken";
    } catch (const SceneLoadError& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(c.error)) << "case " << i;
    }
  }
}

// Runs of one process configure their ad network from ads.json again and again: each run
// gets what the file says now, edited, broken or gone.
TEST_F(ScratchContentTest, TheAdSettingsAreWhatTheirFileSaysNow) {
  struct Case {
    std::optional<std::string> text;  // nullopt: no file
    double fill;
    std::string error;  // the start of the line logged, when it is refused
  };
  // A refused file and an absent one both leave the fill at 1, but only the refused one is logged:
  // unlike build.json, ads.json may be left out. The fills accepted here are exact in binary, so
  // they can be compared without a tolerance.
  const std::vector<Case> cases = {
      {R"({"default": {"fill": 0.25}})", 0.25, ""},
      {R"({"default": {"fill": 0.25}})", 0.25, ""},
      {R"({"default": {"fill": 0.75}})", 0.75, ""},
      {R"({"default": {"fill": 2}})", 1, "ads.json: default: field \"fill\""},
      {R"({"default": {"fill": )", 1, "ads.json: malformed JSON"},
      {R"({"default": {"fill": 0.75}})", 0.75, ""},
      {std::nullopt, 1, ""},
      {R"({"default": {"fill": 0.5}})", 0.5, ""},
  };
  // With an empty build list in place, build.json adds no line of its own to the log checked
  // below.
  write("build.json", "[]");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (c.text)
      write("ads.json", *c.text);
    else
      std::filesystem::remove(root / "ads.json");
    log->clear();
    // A second engine beside the fixture's, new for each case as in a new run. Its messages go to
    // the same log, which is why the log is cleared just before.
    Engine run;
    content::useContentFolder(run, ContentFolder(root.path()));
    EXPECT_EQ(run.system<services::AdNetwork>().settings().defaults.fill, c.fill) << "case " << i;
    if (c.error.empty())
      EXPECT_THAT(log->errors(), ElementsAre()) << "case " << i;
    else
      EXPECT_THAT(log->errors(), ElementsAre(testing::StartsWith(c.error))) << "case " << i;
  }
}

TEST_F(ScratchContentTest, OnlyRegularFilesOfSensibleSizeAreRead) {
  // Opening a FIFO to read normally waits for a writer, and none comes here, so a loader that
  // opened the file before looking at its kind would hang the test.
  ASSERT_EQ(mkfifo((root / "scenes" / "Pipe.json").c_str(), 0644), 0);
  // Reading this would never reach an end. The expected reason speaks of a character device, so
  // the link is followed and its target judged.
  std::filesystem::create_symlink("/dev/zero", root / "scenes" / "Zero.json");
  // The JSON is valid and followed by 17 MiB of spaces, 17,825,792 bytes against a limit of
  // 16,777,216, so size is the only ground for refusing it.
  write("scenes/Huge.json", R"({"objects": []})" + std::string(17 << 20, ' '));
  for (auto [name, reason] : {std::pair{"Pipe", "it is a FIFO, not a regular file"},
                              std::pair{"Zero", "it is a character device, not a regular file"},
                              std::pair{"Huge", "it is larger than 16 MiB"}}) {
    // The message gives the name within the content folder first and the full path in brackets,
    // which depends on the temporary folder and so is worked out here.
    const std::string path = (root / "scenes" / (std::string(name) + ".json")).string();
    EXPECT_THAT(errorsOfScene(name), ElementsAre("scenes/" + std::string(name) + ".json: cannot be read (" + path +
                                                 ": " + reason + ")"));
  }
}

}  // namespace
