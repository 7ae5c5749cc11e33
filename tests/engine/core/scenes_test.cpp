/*
 * Tests how scenes replace one another, at once, at the end of a frame or after a background load,
 * and how prefabs are copied into a running scene. Scenes come either from builders registered
 * with addCodeScene or from a SceneSource, whose prepare() returns a plan that is built later. The
 * fixture's scenes carry probes, so the journal shows the order of teardown and creation. The
 * background tests use waitUntilPrepared(), promises or a condition variable to hold the worker at
 * a known point, so that what the next step() does not depend on thread timing.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::Probe;

namespace {

class ScenesTest : public EngineTest {
 protected:
  ScenesTest() {
    // Loads by number use the position in this list: 0 is Menu and 1 is Game.
    engine.scenes().setBuildList({"Menu", "Game"});
    for (std::string name : {"Menu", "Game"}) {
      // The builder runs later, when the scene is loaded, so it keeps its own copy of `name`; the
      // loop variable is gone by then.
      engine.scenes().addCodeScene(name, [this, name](Scene& s) {
        GameObject& root = s.createObject(name + "Root");
        root.addComponent<Probe>(&journal);
        s.createObject(name + "Child", &root).addComponent<Probe>(&journal);
      });
    }
  }
};

TEST_F(ScenesTest, LoadSwitchesAtTheEndOfTheFrame) {
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  EXPECT_THAT(journal, ElementsAre("MenuRoot.create", "MenuRoot.enable", "MenuChild.create", "MenuChild.enable"));
  GameObject& kept = make("Kept");
  // Moved out of Menu's objects, so the switch below must leave it alive and still findable by
  // path.
  dontDestroyOnLoad(kept);
  journal.clear();
  engine.time().setFixedDeltaTime(0);
  // Nothing changes inside the call: Menu stays active and runs the whole coming frame.
  engine.scenes().load(1);
  EXPECT_EQ(engine.activeScene().name(), "Menu");
  step();
  // The old scene is disabled throughout, then destroyed throughout, before the new one creates
  // anything. Game's start lines are absent because they belong to the next frame.
  EXPECT_THAT(journal, ElementsAre("MenuRoot.start", "MenuChild.start", "MenuRoot.update", "MenuChild.update",
                                   "MenuRoot.late", "MenuChild.late", "MenuRoot.disable", "MenuChild.disable",
                                   "MenuRoot.destroy", "MenuChild.destroy", "GameRoot.create", "GameRoot.enable",
                                   "GameChild.create", "GameChild.enable"));
  EXPECT_EQ(engine.activeScene().name(), "Game");
  EXPECT_EQ(engine.scenes().activeIndex(), 1);
  EXPECT_EQ(engine.findByPath("Kept"), &kept);
}

TEST_F(ScenesTest, BackgroundLoadThatIsReadyEarlyWaitsForActivation) {
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  auto load = engine.scenes().loadInBackground(1);
  // Set before the first step, since a prepared load that may activate switches in the next one.
  load->allowActivation = false;
  // Blocks until the background part is done, so the step below surely meets a load that is ready
  // and held back only by the flag.
  load->waitUntilPrepared();
  step();
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  step(30);
  EXPECT_FALSE(load->isDone());
  EXPECT_EQ(engine.activeScene().name(), "Menu");
  load->allowActivation = true;
  step();
  EXPECT_TRUE(load->isDone());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(engine.activeScene().name(), "Game");
}

TEST_F(ScenesTest, ASceneBroughtInByABackgroundLoadMayStartTheNextOne) {
  // A loading screen: its objects begin the next load while the switch to them is made.
  engine.scenes().setBuildList({"Menu", "Game", "Loading"});
  std::shared_ptr<SceneLoad> next;
  engine.scenes().addCodeScene("Loading", [&](Scene& s) {
    auto& probe = s.createObject("LoadingRoot").addComponent<Probe>(&journal);
    probe.onHook = [&](const std::string& hook) {
      // Runs inside the step that finishes the first load, so the list of loads is added to while
      // one of them is being completed.
      if (hook == "enable") next = engine.scenes().loadInBackground(1);
    };
  });
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  auto first = engine.scenes().loadInBackground(2);
  first->waitUntilPrepared();
  step();
  ASSERT_TRUE(first->isDone());
  EXPECT_EQ(engine.activeScene().name(), "Loading");
  // The hook set this during the step above. The new load must have survived the end of the first
  // one and be finished by a later step.
  ASSERT_TRUE(next);
  next->waitUntilPrepared();
  step();
  EXPECT_TRUE(next->isDone());
  EXPECT_EQ(engine.activeScene().name(), "Game");
}

TEST_F(ScenesTest, WhatCallbacksMakeWhileTheirSceneGoesNeverComesToLife) {
  // Something that leaves a wreck behind when it goes, on a scene switch and when the
  // engine shuts down: the wreck neither runs nor lingers in a search.
  auto leavesAWreck = [](Engine& e, Scene& scene, std::vector<std::string>& lines) -> GameObject& {
    // Engine, scene and journal are parameters so that the same crate serves for the fixture's
    // scene switch and for the shutdown of a second engine.
    GameObject& crate = scene.createObject("Crate");
    crate.addComponent<Probe>(&lines).onHook = [&e, &lines](const std::string& hook) {
      // The wreck is made during the crate's destroy step, when the crate's scene or engine is
      // already on its way out.
      if (hook != "destroy") return;
      GameObject& wreck = e.createObject("Wreck");
      wreck.setTag("Wreck");
      wreck.addComponent<Probe>(&lines);
    };
    return crate;
  };
  engine.scenes().addCodeScene("Field", [&](Scene& s) { leavesAWreck(engine, s, journal); });
  ASSERT_TRUE(engine.scenes().loadNow("Field"));
  journal.clear();
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  // The wreck's probe writes to the same journal, so the absence of any Wreck line shows that it
  // was not even created.
  EXPECT_THAT(journal, ElementsAre("Crate.disable", "Crate.destroy", "MenuRoot.create", "MenuRoot.enable",
                                   "MenuChild.create", "MenuChild.enable"));
  EXPECT_EQ(engine.findByPath("Wreck"), nullptr);
  EXPECT_TRUE(findWithTag("Wreck").empty());

  // Declared outside the block because the engine's shutdown at the closing brace still writes to
  // it.
  std::vector<std::string> lines;
  {
    Engine other;
    // Puts the crate in the persistent set, so it is the engine's shutdown that ends it and not a
    // scene switch.
    other.dontDestroyOnLoad(leavesAWreck(other, other.activeScene(), lines));
  }
  EXPECT_THAT(lines, ElementsAre("Crate.create", "Crate.enable", "Crate.disable", "Crate.destroy"));
}

TEST_F(ScenesTest, AFailedLoadKeepsTheCurrentScene) {
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  engine.scenes().addCodeScene("Broken", [](Scene& s) {
    // The build fails with one object already made, so the half-built scene has to be dropped
    // without touching Menu.
    s.createObject("Half");
    throw SceneLoadError("Broken.json: bad field");
  });
  engine.scenes().load("Broken");
  step();
  EXPECT_EQ(engine.activeScene().name(), "Menu");
  EXPECT_THAT(log->errors(), ElementsAre("cannot load scene \"Broken\": Broken.json: bad field"));
  // A bad number throws from the call itself, while the failed build above showed up as a line in
  // the log.
  EXPECT_THROW(engine.scenes().load(7), std::out_of_range);
  engine.scenes().setBuildList({"Menu", "", "Game"});  // a place kept for a scene to come
  EXPECT_THROW(engine.scenes().load(1), std::out_of_range);
}

// What the first object of a scene or prefab sees of the later ones from inside its
// creation and enable steps.
class Looker : public Component {
 public:
  explicit Looker(std::vector<std::string>* seen) : seen_(seen) {}
  void onCreate() override { look("create"); }
  void onEnable() override { look("enable"); }

 private:
  static Routine idle() { co_await nextFrame(); }
  // Notes what the searches find at this moment: the number of objects tagged Crane, whether the
  // hook object is active, and how many probes sit on the crane and below it.
  void look(const std::string& hook) {
    Engine& e = Engine::current();
    GameObject* crane = e.findByPath(prefix + "Crane");
    GameObject* hookObject = e.findByPath(prefix + "Crane/Hook");
    seen_->push_back(hook + ": tagged " + std::to_string(findWithTag("Crane").size()) + ", hook " +
                     (hookObject && hookObject->activeInHierarchy() ? "active" : "inactive") + ", probes " +
                     std::to_string(crane ? crane->getComponentsInChildren<Probe>().size() : 0));
    // Starting a routine on an inactive object logs an error. As the test expects an empty log,
    // this also proves that the crane counts as active before its own create has run.
    if (crane) crane->getComponent<Probe>()->startRoutine(idle());
  }
  std::vector<std::string>* seen_;

 public:
  std::string prefix;
};

// Looker first, then a tagged crane whose hook carries a probe; an inactive spare after.
// `prefix` is the path to `under` once the objects are in place.
void buildYard(Scene& s, std::vector<std::string>& seen, std::vector<std::string>& journal, GameObject* under,
               std::string prefix) {
  GameObject& watcher = s.createObject("Watcher", under);
  // The prefix is set after the component has been added, which works because hooks are held back
  // until the whole build is done. On a live object onCreate would already have looked with an
  // empty prefix.
  watcher.addComponent<Looker>(&seen).prefix = std::move(prefix);
  GameObject& crane = s.createObject("Crane", under);
  crane.setTag("Crane");
  crane.addComponent<Probe>(&journal);
  s.createObject("Hook", &crane).addComponent<Probe>(&journal);
  GameObject& spare = s.createObject("Spare", under);
  // Switched off before its probe is added, so no Spare line may turn up among the expected hooks.
  spare.setActive(false);
  spare.addComponent<Probe>(&journal);
}

class PrefabsInCode : public SceneSource {
 public:
  explicit PrefabsInCode(std::function<void(Scene&)> build) : build_(std::move(build)) {}
  std::unique_ptr<ScenePlan> prepare(const std::string& name, LoadProgress&) override {
    throw SceneLoadError("no scene " + name);
  }
  std::unique_ptr<ScenePlan> preparePrefab(const std::string&) const override {
    // The plan carries its own copy of the builder, so each call yields one that can be built
    // without the source.
    struct Plan : ScenePlan {
      std::function<void(Scene&)> make;
      void build(Scene& s) override { make(s); }
    };
    auto plan = std::make_unique<Plan>();
    plan->make = build_;
    return plan;
  }

 private:
  std::function<void(Scene&)> build_;
};

TEST_F(ScenesTest, EveryObjectIsInPlaceAndActiveBeforeTheFirstHook) {
  std::vector<std::string> seen;
  // One tagged crane, and two probes: the crane's own and that of the hook below it. The spare's
  // is not under the crane and does not count.
  const std::vector<std::string> expectSeen = {"create: tagged 1, hook active, probes 2",
                                               "enable: tagged 1, hook active, probes 2"};
  // Watcher has no probe and reports through `seen`, so the journal holds just the crane and its
  // hook.
  const std::vector<std::string> expectHooks = {"Crane.create", "Crane.enable", "Hook.create", "Hook.enable"};

  // A whole scene: its roots come to life together, in file order.
  engine.scenes().addCodeScene("Yard", [&](Scene& s) { buildYard(s, seen, journal, nullptr, ""); });
  ASSERT_TRUE(engine.scenes().loadNow("Yard"));
  EXPECT_EQ(seen, expectSeen);
  EXPECT_EQ(journal, expectHooks);
  EXPECT_THAT(log->errors(), ElementsAre());

  // A prefab made while the game runs, under an object of the scene.
  for (GameObject* c : findWithTag("Crane")) destroy(*c);
  // With the yard's crane destroyed, the tag count for the copy must again be 1. Clearing also
  // drops the lines its end wrote.
  seen.clear();
  journal.clear();
  GameObject& site = make("Site");
  engine.scenes().setSource(std::make_shared<PrefabsInCode>([&](Scene& s) {
    GameObject& root = s.createObject("Depot");
    // The prefix includes Site, although the builder makes Depot without knowing about it. The
    // looker finds the crane only if the copy was attached to its parent before the first hook.
    buildYard(s, seen, journal, &root, "Site/Depot/");
  }));
  GameObject& copy = engine.scenes().instantiate("Depot", &site);
  EXPECT_EQ(copy.parent(), &site);
  EXPECT_EQ(engine.findByPath("Site/Depot/Watcher")->parent(), &copy);
  EXPECT_EQ(seen, expectSeen);
  EXPECT_EQ(journal, expectHooks);
  EXPECT_THAT(log->errors(), ElementsAre());
  EXPECT_FALSE(engine.findByPath("Site/Depot/Spare")->activeInHierarchy());
}

TEST_F(ScenesTest, APrefabUnderAnInactiveOrDestroyedParent) {
  engine.scenes().setSource(std::make_shared<PrefabsInCode>(
      [&](Scene& s) { s.createObject("Crate").addComponent<Probe>(&journal); }));
  GameObject& shed = make("Shed");
  shed.setActive(false);
  // The copy takes on the shed's inactive state, so its create and enable wait for the shed to be
  // switched on.
  GameObject& crate = engine.scenes().instantiate("Crate", &shed);
  EXPECT_FALSE(crate.activeInHierarchy());
  EXPECT_THAT(journal, ElementsAre()) << "nothing runs until the shed opens";
  shed.setActive(true);
  EXPECT_THAT(journal, ElementsAre("Crate.create", "Crate.enable"));

  journal.clear();
  GameObject& loose = engine.scenes().instantiate("Crate");
  EXPECT_EQ(loose.parent(), nullptr);
  // Without a parent the copy becomes a root of the active scene.
  EXPECT_EQ(&loose.scene(), &engine.activeScene());
  EXPECT_THAT(journal, ElementsAre("Crate.create", "Crate.enable"));

  destroy(shed);
  EXPECT_THROW(engine.scenes().instantiate("Crate", &shed), std::invalid_argument);
  // The first crate went with the shed and was at Shed/Crate, so the path "Crate" can match just
  // the loose one or a leftover of the refused copy.
  EXPECT_EQ(engine.findByPath("Crate"), &loose) << "the refused copy left nothing behind";

  engine.scenes().setSource(nullptr);
  EXPECT_THROW(engine.scenes().instantiate("Nothing"), SceneLoadError);
}

// A source whose worker stops halfway until the test lets it go on.
class HalfwaySource : public SceneSource {
 public:
  // The worker sets `halfway` and the test sets `goOn`. A promise can be set just once, so one
  // source serves a single prepare().
  std::promise<void> halfway, goOn;
  std::unique_ptr<ScenePlan> prepare(const std::string&, LoadProgress& progress) override {
    progress.advanceTo(0.25f);
    progress.advanceTo(0.5f);
    progress.advanceTo(0.4f);  // never goes back
    halfway.set_value();
    // Holds the worker here, so the progress the test reads meanwhile cannot move.
    goOn.get_future().wait();
    struct Plan : ScenePlan {
      void build(Scene& s) override { s.createObject("Far"); }
    };
    return std::make_unique<Plan>();
  }
};

TEST_F(ScenesTest, BackgroundProgressFollowsTheWorkerThenHoldsAtNineTenthsUntilActivation) {
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  auto source = std::make_shared<HalfwaySource>();
  engine.scenes().setSource(source);
  engine.scenes().setBuildList({"Menu", "Game", "Far"});
  auto load = engine.scenes().loadInBackground(2);
  load->allowActivation = false;
  // From here on the worker has made all its reports and is waiting, which makes the next reading
  // exact.
  source->halfway.get_future().wait();
  step();
  // The worker's share is scaled to nine tenths: 0.5 gives 0.45. Had the late report of 0.4
  // counted, this would be 0.36.
  EXPECT_FLOAT_EQ(load->progress(), 0.45f);
  // Must come before waitUntilPrepared(), which would otherwise wait for a worker that is itself
  // waiting.
  source->goOn.set_value();
  load->waitUntilPrepared();
  EXPECT_LT(load->progress(), 0.9f) << "read but not yet built";
  EXPECT_GT(load->progress(), 0.89f);
  // This step builds the prepared scene without switching to it, which brings the progress to the
  // full 0.9.
  step();
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  load->allowActivation = true;
  step();
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_NE(engine.findByPath("Far"), nullptr);
}

// Each load's worker waits for the other's to begin: loads taken one after another would
// never meet, and each gives up after a while so that such a fault fails instead of hanging.
class MeetingSource : public SceneSource {
 public:
  std::unique_ptr<ScenePlan> prepare(const std::string& name, LoadProgress&) override {
    std::unique_lock lock(mutex_);
    ++begun_;
    changed_.notify_all();
    // Waiting releases the mutex, which lets the other worker in to raise begun_. If loads ran one
    // after another, the first would time out uncounted and the second would find begun_ at 2, so
    // met_ would end at 1 instead of 2.
    if (changed_.wait_for(lock, std::chrono::seconds(10), [this] { return begun_ >= 2; })) ++met_;
    struct Plan : ScenePlan {
      std::string name;
      void build(Scene& s) override { s.createObject(name + "Root"); }
    };
    auto plan = std::make_unique<Plan>();
    plan->name = name;
    return plan;
  }
  int met() {
    // The workers change the count from their own threads, so reading it takes the same lock.
    std::lock_guard lock(mutex_);
    return met_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int begun_ = 0, met_ = 0;
};

TEST_F(ScenesTest, BackgroundLoadsRunSideBySideAndSwitchInTheOrderAsked) {
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  engine.scenes().setBuildList({"Menu", "Game", "Near", "Far"});
  // Twice: the second pair may find the first pair's threads free, and must still meet.
  for (int round = 0; round < 2; ++round) {
    // A new source each round starts begun_ at 0 again; with the old one the second round's
    // workers would pass without meeting.
    auto source = std::make_shared<MeetingSource>();
    engine.scenes().setSource(source);
    auto near = engine.scenes().loadInBackground(2);
    auto far = engine.scenes().loadInBackground(3);
    near->waitUntilPrepared();
    far->waitUntilPrepared();
    EXPECT_EQ(source->met(), 2) << "round " << round;
    // Both loads are ready, yet one step makes one switch, and the one asked for first goes first.
    step();
    EXPECT_EQ(engine.activeScene().name(), "Near");
    step();
    EXPECT_EQ(engine.activeScene().name(), "Far");
    EXPECT_TRUE(near->isDone() && far->isDone());
  }
}

TEST_F(ScenesTest, WhileASceneUnloadsTheRootsAlreadyGoneLeaveEverySearch) {
  std::vector<std::string> seen;
  engine.scenes().addCodeScene("Field", [&](Scene& s) {
    for (std::string name : {"A", "B", "C"}) {
      GameObject& o = s.createObject(name);
      o.setTag("Crate");
      // `name` is copied because the hook runs long after this loop, when the scene unloads.
      o.addComponent<Probe>(&journal).onHook = [&, name](const std::string& hook) {
        if (hook != "destroy") return;
        Engine& e = Engine::current();
        seen.push_back(name + ": A " + (e.findByPath("A") ? "found" : "gone") + ", C " +
                       (e.findByPath("C") ? "found" : "gone") + ", crates " +
                       std::to_string(findWithTag("Crate").size()) + ", roots " +
                       std::to_string(e.activeScene().roots().size()));
        // C is destroyed from inside A's destroy step, so the unloading has to cope with a root
        // vanishing from the set it is working through.
        if (name == "A") destroy(*e.findByPath("C"));  // one root taking another with it
      };
    }
  });
  ASSERT_TRUE(engine.scenes().loadNow("Field"));
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  // A goes first and sees B and C left. Its hook then takes C, which sees just B, and B comes last
  // and sees nothing. C is reported once, so the unload did not destroy it again.
  EXPECT_THAT(seen, ElementsAre("A: A gone, C found, crates 2, roots 2", "C: A gone, C gone, crates 1, roots 1",
                                "B: A gone, C gone, crates 0, roots 0"));
  EXPECT_TRUE(findWithTag("Crate").empty());
  EXPECT_EQ(engine.findByPath("MenuRoot")->scene().name(), "Menu");
}

}  // namespace
