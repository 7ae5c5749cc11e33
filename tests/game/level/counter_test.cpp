/*
 * Runs the level countdown in fixed frames and checks its label, its step visuals and the objects
 * it switches on at the end. The fixture builds those objects around a counter whose holder is
 * inactive, and activates the holder last, so the countdown begins with its references filled in
 * and at a known moment.
 */
#include <gmock/gmock.h>

#include "engine/ui/text.h"
#include "game/level/counter.h"
#include "tests/support/engine_fixture.h"

namespace {

// Quarter-second frames land exactly on the countdown's window edges.
class CounterTest : public testing_support::EngineTest {
 protected:
  CounterTest() : EngineTest(engine::EngineConfig{.frameStep = 0.25}) {
    // A lower cap would cut the quarter-second frames short, and the countdown would fall behind
    // the times in the table.
    engine.time().setMaximumDeltaTime(0.25);
    engine::GameObject& holder = make("Holder");
    holder.setActive(false);
    counter = &holder.addComponent<game::Counter>();
    engine::GameObject& label = make("CounterText");
    label.setActive(false);
    label.addComponent<engine::ui::Text>().text = "Ready";
    counter->CounterText = label.getComponent<engine::ui::Text>();
    // These two are left active here, unlike the label, visuals and horses, so finding them
    // inactive during the countdown shows that the counter hid them.
    counter->Controlls = make("Controls");
    counter->MiniMap = make("MiniMap");
    for (int i = 0; i < 4; ++i) {
      engine::GameObject& visual = make("Step " + std::to_string(i));
      visual.setActive(false);
      counter->Counting.push_back(visual);
    }
    for (const char* name : {"Horse A", "Horse B"}) {
      engine::GameObject& horse = make(name);
      horse.setActive(false);
      counter->HorseAI.push_back(horse);
    }
    holder.setActive(true);
  }
  std::string text() const { return counter->CounterText->text; }
  // One character per visual, in order: with the first two of four shown the result is "##..".
  std::string stepsShown() const {
    std::string out;
    for (auto& s : counter->Counting) out += s->activeSelf() ? '#' : '.';
    return out;
  }

  game::Counter* counter = nullptr;
};

TEST_F(CounterTest, StepsThroughItsWindowsAndHandsOverAtFourAndAHalfSeconds) {
  struct Frame {
    double time;
    const char* text;
    const char* steps;
  };
  const Frame frames[] = {{0.25, "Ready", "...."}, {0.75, "Ready", "...."}, {1.0, "3", "#..."}, {1.75, "3", "#..."},
                          {2.0, "2", "##.."},      {3.0, "1", "###."},      {4.0, "Go", "####"}, {4.25, "Go", "####"}};
  double now = 0;
  for (const Frame& f : frames) {
    // Steps from the previous row's time to this one, so 0.25 to 0.75 takes two frames. The small
    // margin keeps a rounding difference from adding a frame.
    while (now < f.time - 1e-9) {
      step();
      now += 0.25;
    }
    EXPECT_EQ(text(), f.text) << "at " << f.time;
    EXPECT_EQ(stepsShown(), f.steps) << "at " << f.time;
    EXPECT_TRUE(counter->CounterText->gameObject().activeSelf());
    EXPECT_FALSE(counter->Controlls->activeSelf());
    EXPECT_FALSE(counter->MiniMap->activeSelf());
    EXPECT_FALSE(counter->HorseAI[0]->activeSelf());
  }

  // The rows above used 17 frames to reach 4.25 s; this is the 18th.
  step();  // 4.5 s: everything in one frame
  EXPECT_FALSE(counter->CounterText->gameObject().activeSelf());
  EXPECT_TRUE(counter->Controlls->activeSelf());
  EXPECT_TRUE(counter->MiniMap->activeSelf());
  EXPECT_TRUE(counter->HorseAI[0]->activeSelf());
  EXPECT_TRUE(counter->HorseAI[1]->activeSelf());
  EXPECT_EQ(stepsShown(), "....");
  EXPECT_FALSE(counter->gameObject().activeSelf());
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(CounterTest, AFrozenGameHoldsTheCountdown) {
  engine.time().setTimeScale(0);
  // Forty frames would be ten seconds, well past the 4.5 s end, if the countdown ignored the time
  // scale.
  step(40);
  EXPECT_EQ(text(), "Ready");
  EXPECT_TRUE(counter->gameObject().activeSelf());
}

}  // namespace
