/*
 * Runs whole engine frames and checks which service hooks were called and in what sequence. The
 * services append a name to one shared journal, which is cleared before a frame and compared with
 * an exact list after it. Within a hook the lower order() comes first, whatever was created first.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

std::vector<std::string> journal;

// Each service writes the hooks it has into the journal; the rest it leaves to System.
struct Steps final : System {
  void physicsStep(double) override { journal.push_back("Steps.physicsStep"); }
  void physicsEvents() override { journal.push_back("Steps.physicsEvents"); }
};
struct Early final : System {
  void input() override { journal.push_back("Early.input"); }
  void afterLateUpdate() override { journal.push_back("Early.afterLateUpdate"); }
  int order() const override { return -1; }
};
struct Late final : System {
  void input() override { journal.push_back("Late.input"); }
  void render() override { journal.push_back("Late.render"); }
  int order() const override { return 5; }
};
struct Idle final : System {};

// Makes another service from inside its own walk.
struct Maker final : System {
  void input() override {
    journal.push_back("Maker.input");
    Engine::current().system<Early>();
  }
};

EngineConfig oneStepAFrame() {
  EngineConfig config;
  // With both steps equal a frame covers exactly one physics step, so the Steps entries are
  // expected once per frame.
  config.fixedStep = config.frameStep;
  return config;
}

TEST(SystemsTest, EachHookReachesTheServicesThatHaveItInOrderEveryFrame) {
  testing_support::CapturedLog log;
  journal.clear();
  Engine e(oneStepAFrame());
  // Late is created before Early, yet Early.input is expected first because -1 sorts before 5.
  e.system<Late>();
  e.system<Idle>();
  e.system<Steps>();
  e.system<Early>();
  const std::vector<std::string> frame = {"Steps.physicsStep", "Steps.physicsEvents", "Early.input", "Late.input",
                                          "Early.afterLateUpdate", "Late.render"};
  // The first frame finds out which hooks each service leaves alone; later ones skip them.
  for (int i = 0; i < 3; ++i) {
    journal.clear();
    e.frame();
    EXPECT_THAT(journal, ElementsAreArray(frame)) << "frame " << i + 1;
  }
}

TEST(SystemsTest, AServiceMadeDuringAWalkJoinsFromTheNextWalk) {
  testing_support::CapturedLog log;
  journal.clear();
  Engine e(oneStepAFrame());
  e.system<Maker>();
  e.frame();
  // Early was made while input was being walked, so this frame lacks its input but has its
  // afterLateUpdate.
  EXPECT_THAT(journal, ElementsAre("Maker.input", "Early.afterLateUpdate"));
  journal.clear();
  e.frame();
  // Maker asks for Early again here; the single Early entries show that no second one joins.
  EXPECT_THAT(journal, ElementsAre("Early.input", "Maker.input", "Early.afterLateUpdate"));
}

}  // namespace
