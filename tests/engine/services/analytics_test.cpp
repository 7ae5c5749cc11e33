/*
 * Drives the static Analytics interface through the life of a session and checks the results in
 * two places: the JSON lines file in the data folder and the events a recorder collects in memory.
 * The fixture points DataDir at a temporary folder and resets Analytics before and after a test,
 * because both are process-wide state that would carry over into the next one. The last two tests
 * put a plain file in the path to make writing fail.
 */
#include "engine/services/analytics.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/device/data_dir.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using namespace engine::services;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class AnalyticsTest : public testing::Test {
 protected:
  AnalyticsTest() {
    folder_ = temp_.path() / "data";
    device::DataDir::set(folder_);
    Analytics::reset();
  }
  // The body runs before the members are destroyed, so both resets happen while temp_, log and
  // recorder still exist.
  ~AnalyticsTest() override {
    Analytics::reset();
    device::DataDir::reset();
  }
  // A missing file gives an empty list, because getline fails at once, while a line that is not
  // whole JSON makes parse throw and so fails the test.
  std::vector<nlohmann::json> lines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(folder_ / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  testing_support::TempFolder temp_;
  std::filesystem::path folder_;
  testing_support::CapturedLog log;
  AnalyticsRecorder recorder;
};

TEST_F(AnalyticsTest, NothingIsRecordedBeforeInitialisation) {
  Analytics::designEvent("MainMenu:QuitGame:1");
  Analytics::progressionEvent(ProgressionStatus::Start, "GamePlay", "Level", 1);
  Analytics::endSession();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "analytics.jsonl"));
  EXPECT_TRUE(recorder.events().empty());
  EXPECT_FALSE(Analytics::initialized());
}

TEST_F(AnalyticsTest, EachEventIsOneLineWrittenAtOnce) {
  Analytics::initialize();
  Analytics::progressionEvent(ProgressionStatus::Start, "GamePlay", "Level", 5);
  Analytics::designEvent("GamePlay:LevelStart:5");
  // The third line is the one initialize writes, ahead of progression and design. Counting before
  // endSession rules out a file that is only filled at the close.
  ASSERT_EQ(lines().size(), 3u) << "on disk before the session ends";
  Analytics::adEvent(AdAction::RewardReceived, AdType::RewardedVideo, "GamePlay", "1");
  Analytics::endSession();

  auto all = lines();
  ASSERT_EQ(all.size(), 5u);
  for (auto& line : all) {
    EXPECT_THAT(line["time"].get<std::string>(),
                testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"));
    EXPECT_EQ(line["session"], all[0]["session"]);
  }
  EXPECT_EQ(all[1]["kind"], "progression");
  EXPECT_EQ(all[1]["fields"],
            (nlohmann::json{
                {"status", "start"}, {"progression1", "GamePlay"}, {"progression2", "Level"}, {"score", 5}}));
  EXPECT_EQ(all[3]["fields"]["placement"], "1") << "placement stays text";
  EXPECT_THAT(recorder.summaries(),
              ElementsAre("initialize", "progression start GamePlay Level 5", "design GamePlay:LevelStart:5",
                          "ad rewardReceived rewardedVideo GamePlay 1", "endSession"));
  EXPECT_EQ(recorder.events()[3].field("network"), "GamePlay");
}

TEST_F(AnalyticsTest, AnEventAfterTheSessionEndsOpensANewOne) {
  Analytics::initialize();
  Analytics::initialize();  // accepting the policy again keeps the session
  Analytics::endSession();
  Analytics::designEvent("MainMenu:RateUs:1");
  auto all = recorder.events();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].session, all[0].session);
  // Comparing the last event with the first shows that the closed session's id is not used again.
  EXPECT_NE(all[3].session, all[0].session);
}

TEST_F(AnalyticsTest, ADataFolderDeletedUnderARunningGameIsMadeAgain) {
  Analytics::initialize();
  ASSERT_EQ(lines().size(), 1u);
  // This removes the parent of folder_ too, so the next write has two levels to create. The
  // initialize line goes with it, which leaves one line below and not two.
  std::filesystem::remove_all(temp_.path());
  Analytics::designEvent("MainMenu:Play");
  auto all = lines();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["kind"], "design");
  EXPECT_TRUE(log->errors().empty());
}

TEST_F(AnalyticsTest, UnwritableDataFolderIsReportedAndTheEventStillRecorded) {
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "blocker") << "a file where the folder should be";
  // The path runs through a regular file, so the folder cannot be created whatever rights the test
  // runs with.
  device::DataDir::set(folder_ / "blocker" / "data");
  Analytics::initialize();
  EXPECT_THAT(log->errors(), ElementsAre(HasSubstr("analytics: cannot record the initialize event")));
  EXPECT_TRUE(recorder.contains("initialize"));
}

TEST_F(AnalyticsTest, AFailingWriteSaysWhyOnceUntilWritesWorkAgain) {
  std::filesystem::create_directories(folder_);
  const auto blocker = folder_ / "blocker";
  std::ofstream(blocker) << "a file where the folder should be";
  device::DataDir::set(blocker / "data");
  Analytics::initialize();
  Analytics::designEvent("MainMenu:Play");
  Analytics::designEvent("MainMenu:Play");
  ASSERT_EQ(log->errors().size(), 1u) << "one line for the failure, not one per event";
  EXPECT_THAT(log->errors()[0], HasSubstr((blocker / "data" / "analytics.jsonl").string()));
  EXPECT_THAT(log->errors()[0], HasSubstr("Not a directory"));

  // With the blocker gone the folder can be made and the write succeeds without a further log
  // line. The first line on disk is then MainMenu:Quit: the three events that failed earlier are
  // not written late.
  std::filesystem::remove(blocker);
  Analytics::designEvent("MainMenu:Quit");
  EXPECT_EQ(log->errors().size(), 1u);
  std::ifstream written(blocker / "data" / "analytics.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(written, line));
  EXPECT_THAT(line, HasSubstr("MainMenu:Quit"));
}

}  // namespace
