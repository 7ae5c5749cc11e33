/*
 * Checks that calls posted from any thread run on the main thread, in the Posted phase of a frame
 * and before the update hooks. Each test posts lambdas that record what they see and then steps
 * the engine, since nothing runs until a frame hands the calls over. The last tests cover calls
 * left behind by an engine that ends, and what another thread sees of the engine and its log.
 */
#include "engine/core/post.h"

#include <gmock/gmock.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing::Contains;
using testing_support::EngineTest;

namespace {

struct Updater : Component {
  // Must be set before the first step, because onUpdate uses it unchecked.
  std::vector<std::string>* journal = nullptr;
  void onUpdate() override { journal->push_back("update"); }
};

class PostTest : public EngineTest {};

TEST_F(PostTest, CallsFromSeveralThreadsAllRunOnTheMainThreadInEachPostersOrder) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 200;
  // Only the main thread touches these: the posted calls run there.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<FramePhase> phases;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool allOnMain = true;

  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // t and i are captured by value, as the loop has moved on by the time the call runs.
        post("thread " + std::to_string(t), [&, t, i] {
          seen[static_cast<std::size_t>(t)].push_back(i);
          if (std::this_thread::get_id() != mainThread) allOnMain = false;
          // Records only changes of phase, so a single entry at the end means that every call ran
          // in that phase.
          if (phases.empty() || phases.back() != engine.phase()) phases.push_back(engine.phase());
        });
        if (i % 50 == 0) log::info("thread ", t, " at ", i);
      }
      finished.fetch_add(1);
    });
  // Frames run while the threads post.
  bool done = stepUntil([&] { return finished.load() == kThreads; }, 1'000'000);
  // Joined before the ASSERT below, which may leave the test: destroying a thread that is still
  // joinable ends the program.
  for (auto& th : threads) th.join();
  // The last posts may have come after the last frame's hand-over, so one more frame is needed to
  // run them.
  step();

  ASSERT_TRUE(done);
  EXPECT_TRUE(allOnMain);
  EXPECT_THAT(phases, ElementsAre(FramePhase::Posted));
  for (int t = 0; t < kThreads; ++t) {
    std::vector<int> expected(kCalls);
    for (int i = 0; i < kCalls; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(seen[static_cast<std::size_t>(t)], expected) << "thread " << t;
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(log->contains("thread " + std::to_string(t) + " at 150"));
}

TEST_F(PostTest, RunsBeforeTheUpdateHooksAlsoWhenTheGameIsFrozen) {
  auto& updater = make("U").addComponent<Updater>();
  updater.journal = &journal;
  step();
  journal.clear();
  engine.time().setTimeScale(0);
  post("tester", [&] { journal.push_back("posted"); });
  step();
  // A time scale of 0 stops neither the hand-over nor the update hooks.
  EXPECT_THAT(journal, ElementsAre("posted", "update"));
}

TEST_F(PostTest, AThrowingCallIsReportedWithItsPosterAndTheNextOneRuns) {
  bool ranAfter = false;
  post("ad network", [] { throw std::runtime_error("no fill"); });
  post("tester", [&] { ranAfter = true; });
  step();
  EXPECT_TRUE(ranAfter);
  EXPECT_THAT(log->errors(), ElementsAre("posted by ad network: no fill"));
}

TEST_F(PostTest, CallsPostedDuringTheHandOverWaitForTheNextFrame) {
  std::vector<std::uint64_t> frames;
  post("tester", [&] {
    frames.push_back(engine.frameCount());
    post("tester", [&] { frames.push_back(engine.frameCount()); });
  });
  step();
  // The inner call is posted while frame 1 hands over and is left for frame 2, so a call that
  // posts itself again can't hold up a frame.
  EXPECT_THAT(frames, ElementsAre(1u));
  step();
  EXPECT_THAT(frames, ElementsAre(1u, 2u));
}

TEST_F(PostTest, CallsLeftWhenTheirEngineEndsAreDroppedNotRunByTheNext) {
  bool ran = false;
  {
    Engine other;
    other.frame();
    // Posted while other is the running engine, so the call belongs to it and ends with it at the
    // closing brace.
    post("tester", [&] { ran = true; });
  }
  step();
  EXPECT_FALSE(ran);
  EXPECT_THAT(log->texts(), Contains("posted by tester: dropped, the engine ended before it ran"));
}

TEST_F(PostTest, LinesFromAnotherThreadCarryTheLastHandOversFrame) {
  step(3);
  std::thread([] { log::info("from the worker"); }).join();
  auto records = log->records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().text, "from the worker");
  // The worker has no engine to ask, so its line carries the frame and game time of the third
  // step.
  EXPECT_EQ(records.back().frame, 3u);
  EXPECT_NEAR(records.back().gameTime, engine.time().time(), 1e-9);
}

TEST_F(PostTest, AnotherThreadSeesNoEngine) {
  bool sawEngine = true;
  std::thread([&] { sawEngine = Engine::currentOrNull() != nullptr; }).join();
  EXPECT_FALSE(sawEngine);
}

}  // namespace
