#include <gmock/gmock.h>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::Probe;

namespace {

class ScenesTest : public EngineTest {
 protected:
  ScenesTest() {
    engine.scenes().setBuildList({"Menu", "Game"});
    for (std::string name : {"Menu", "Game"}) {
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
  dontDestroyOnLoad(kept);
  journal.clear();
  engine.time().setFixedDeltaTime(0);
  engine.scenes().load(1);
  EXPECT_EQ(engine.activeScene().name(), "Menu");
  step();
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
  load->allowActivation = false;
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
      if (hook == "enable") next = engine.scenes().loadInBackground(1);
    };
  });
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  auto first = engine.scenes().loadInBackground(2);
  first->waitUntilPrepared();
  step();
  ASSERT_TRUE(first->isDone());
  EXPECT_EQ(engine.activeScene().name(), "Loading");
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
    GameObject& crate = scene.createObject("Crate");
    crate.addComponent<Probe>(&lines).onHook = [&e, &lines](const std::string& hook) {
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
  EXPECT_THAT(journal, ElementsAre("Crate.disable", "Crate.destroy", "MenuRoot.create", "MenuRoot.enable",
                                   "MenuChild.create", "MenuChild.enable"));
  EXPECT_EQ(engine.findByPath("Wreck"), nullptr);
  EXPECT_TRUE(findWithTag("Wreck").empty());

  std::vector<std::string> lines;
  {
    Engine other;
    other.dontDestroyOnLoad(leavesAWreck(other, other.activeScene(), lines));
  }
  EXPECT_THAT(lines, ElementsAre("Crate.create", "Crate.enable", "Crate.disable", "Crate.destroy"));
}

TEST_F(ScenesTest, AFailedLoadKeepsTheCurrentScene) {
  ASSERT_TRUE(engine.scenes().loadNow("Menu"));
  engine.scenes().addCodeScene("Broken", [](Scene& s) {
    s.createObject("Half");
    throw SceneLoadError("Broken.json: bad field");
  });
  engine.scenes().load("Broken");
  step();
  EXPECT_EQ(engine.activeScene().name(), "Menu");
  EXPECT_THAT(log->errors(), ElementsAre("cannot load scene \"Broken\": Broken.json: bad field"));
  EXPECT_THROW(engine.scenes().load(7), std::out_of_range);
  engine.scenes().setBuildList({"Menu", "", "Game"});  // a place kept for a scene to come
  EXPECT_THROW(engine.scenes().load(1), std::out_of_range);
}

}  // namespace
