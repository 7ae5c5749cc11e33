/*
 * Calls the game's analytics functions one by one and compares what reaches the engine's analytics
 * service, read back through a recorder as one-line summaries or as events with fields. The
 * fixture gives a test its own data folder and resets the service before and after it, so neither
 * events nor the initialised state carry over. A test that expects events has to call
 * Analytics::initialize first, and that call leaves an "initialize" record of its own.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/device/data_dir.h"
#include "engine/services/analytics.h"
#include "game/analytics/analytics.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using game::Analytics;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::EngineTest;

namespace {

class AnalyticsTest : public EngineTest {
 protected:
  // Members are constructed before this body runs, so the temporary folder already has its path
  // here.
  AnalyticsTest() {
    engine::device::DataDir::set(dataFolder.path());
    engine::services::Analytics::reset();
  }
  // Runs before the members are destroyed: the service and the folder setting are reset while the
  // temporary folder still exists.
  ~AnalyticsTest() override {
    engine::services::Analytics::reset();
    engine::device::DataDir::reset();
  }
  std::vector<std::string> reported() const {
    std::vector<std::string> out;
    for (auto& s : recorder.summaries())
      if (s != "initialize") out.push_back(s);
    return out;
  }

  // The service writes through to its file; keep it out of the player's data folder.
  testing_support::TempFolder dataFolder;
  engine::services::AnalyticsRecorder recorder;
};

TEST_F(AnalyticsTest, EachOperationSendsItsEventsInOrder) {
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"level start", [] { Analytics::LogLevelStart(5); },
       {"progression start GamePlay Level 5", "design GamePlay:LevelStart:5"}},
      {"level complete", [] { Analytics::LogLevelComplete(3); }, {"design GamePlay:LevelComplete:3"}},
      {"level fail", [] { Analytics::LogLevelFail(2); },
       {"progression fail GamePlay Level 2", "design GamePlay:LevelFailed:2"}},
      {"reward given", [] { Analytics::rewardGivenToUser("GamePlay", 1); },
       {"design GamePlay:RewardGiven:1", "ad rewardReceived rewardedVideo GamePlay 1"}},
      {"reward failed", [] { Analytics::rewardedVideoFailed("GamePlay", 1); },
       {"design GamePlay:RewardFailed:1", "ad failedToShow rewardedVideo GamePlay 1"}},
      {"quit", [] { Analytics::LogEvent("MainMenu", "QuitGame", 1); }, {"design MainMenu:QuitGame:1"}},
      {"fraction", [] { Analytics::LogEvent("GamePlay", "Speed", 2.5f); }, {"design GamePlay:Speed:2.5"}},
      {"screen", [] { Analytics::LogScreen("LevelSelection"); }, {"design screenName:LevelSelection"}},
      {"game over", [] { Analytics::GameOver(); }, {"endSession"}},
  };
  Analytics::initialize(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Initialisation happens once, ahead of the loop. Clearing drops the previous case's events
    // but leaves the service initialised, so the next call is still recorded.
    recorder.clear();
    c.call();
    EXPECT_THAT(reported(), ElementsAreArray(c.events));
  }
}

TEST_F(AnalyticsTest, AdEventPlacementIsTheValueAsText) {
  Analytics::initialize(true);
  Analytics::rewardGivenToUser("GamePlay", 1);
  auto events = recorder.events();
  // The initialisation comes first, the design event second and the ad event third, hence index 2
  // below.
  ASSERT_EQ(events.size(), 3u);
  const auto& ad = events[2];
  EXPECT_EQ(ad.field("network"), "GamePlay");
  ASSERT_EQ(ad.fields.back().first, "placement");
  EXPECT_EQ(ad.fields.back().second.kind, engine::Value::Kind::String);
  EXPECT_EQ(ad.fields.back().second.text, "1");
}

TEST_F(AnalyticsTest, NothingIsRecordedBeforeInitialisationWhateverTheFlag) {
  Analytics::LogEvent("MainMenu", "QuitGame", 1);
  Analytics::LogLevelStart(1);
  EXPECT_TRUE(recorder.events().empty());
  // Calls made too early leave nothing on disk either.
  EXPECT_FALSE(std::filesystem::exists(dataFolder / "analytics.jsonl"));

  Analytics::initialize(false);  // the flag is not consulted
  Analytics::LogEvent("MainMenu", "PrivacyAccepted", 1);
  // The two early calls are missing from this list, so they were dropped and not kept back for
  // sending after initialisation.
  EXPECT_THAT(recorder.summaries(), ElementsAre("initialize", "design MainMenu:PrivacyAccepted:1"));
  EXPECT_TRUE(std::filesystem::exists(dataFolder / "analytics.jsonl"));
}

}  // namespace
