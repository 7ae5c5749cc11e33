/*
 * Follows the offers a player can accept for watching an ad, from the opened panel to the reward,
 * a refusal, a failure or a missing connection, and the rating panel as well. Tests put the level
 * in play, load an ad if they need one, press the buttons and then act as the ad network through
 * earn. Analytics events are recorded along the way to show which path was taken. Connection, data
 * folder and analytics are global, so the fixture sets them up and puts them back for each test.
 */
#include <gmock/gmock.h>

#include <string>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/core/clock.h"
#include "engine/device/data_dir.h"
#include "engine/device/link_opener.h"
#include "engine/device/reachability.h"
#include "engine/device/vibration.h"
#include "engine/services/ad_network.h"
#include "engine/services/analytics.h"
#include "engine/vehicle/vehicle.h"
#include "game/audio/sound_controller.h"
#include "game/level/timer.h"
#include "game/store/saved_state.h"
#include "tests/game/level/gameplay_fixture.h"
#include "tests/support/temp_folder.h"

using game::_SavedState;
using game::Timer;

namespace {

class OffersTest : public gameplay_test::GameplayTest {
 protected:
  // The data folder is redirected before analytics starts, because starting it may already touch
  // its file. The temporary folder and the recorder are members, so both exist before this body
  // runs, although they are declared further down.
  OffersTest() {
    engine::device::setReachability(engine::device::Reachability::ReachableViaLocalNetwork);
    // The service writes through to its file; keep it out of the player's data folder.
    engine::device::DataDir::set(dataFolder.path());
    engine::services::Analytics::reset();
    engine::services::Analytics::initialize();
  }
  // This body runs before the members are destroyed, so the global data path is reset while the
  // temporary folder still exists.
  ~OffersTest() override {
    engine::device::setReachability(engine::device::Reachability::ReachableViaLocalNetwork);
    engine::services::Analytics::reset();
    engine::device::DataDir::reset();
  }

  game::SoundController& sound() { return *game::SoundController::instance; }
  engine::services::AdNetwork& network() { return engine.system<engine::services::AdNetwork>(); }
  bool musicDown() { return sound().gamePlayBGM->volume == 0; }

  // The level in play with the stored switches given.
  void play(int soundSwitch = 2) {
    // The switches are stored before the scene is entered, so the level starts with them in place.
    _SavedState::SetSound(soundSwitch);
    _SavedState::SetMusic(2);
    enterGameplay();
    confirmStory();
    step();
  }
  // The manager started with only its rewarded ad (once), and one loaded.
  void readyRewarded() {
    game::MobAdsNetwork& a = ads();
    // A test may call this twice to get a second ad. The manager is then already started, and the
    // call just waits for the next ad to load.
    if (!a.initialized) {
      a.bannerUsed = a.customBannerUsed = a.intersitialUsed = a.rewardedInterstitialUsed = false;
      a.appOpenAdUsed = a.nativeAdUsed = false;
      a.InitializeAds();
    }
    // A failed ASSERT in a helper leaves the helper and not the test, so the test goes on and
    // fails again at its next checks.
    ASSERT_TRUE(stepUntil([&] { return a.rewardedAd && a.rewardedAd->isLoaded(); }, 600));
  }
  // The player watches the rewarded ad that is up to its end and closes it.
  void earn() {
    // The order matters: an ad must be up, the reward is earned, and the ad is closed afterwards.
    // Three frames follow each action, so its results are in place when the caller looks.
    ASSERT_TRUE(network().showing());
    ASSERT_TRUE(network().earnShowing());
    step(3);
    ASSERT_TRUE(network().closeShowing());
    step(3);
  }

  testing_support::TempFolder dataFolder;
  engine::services::AnalyticsRecorder recorder;
};

TEST_F(OffersTest, OpeningAnOfferFreezesTheGameAndDecliningFollowsTheSoundSwitch) {
  struct Case {
    const char* offer;
    void (game::GamePlayBtns::*open)();
    int soundSwitch;
  };
  // Each case carries the button as a member pointer, so both offers run through the same checks.
  // The sound switch is tried off with one of them.
  for (Case c : {Case{"Panels/WatchAdRevive", &game::GamePlayBtns::WatchAddRevive, 2},
                 Case{"Panels/WatchAd", &game::GamePlayBtns::WatchAdd, 2},
                 Case{"Panels/WatchAd", &game::GamePlayBtns::WatchAdd, 1}}) {
    SCOPED_TRACE(std::string(c.offer) + ", sound " + std::to_string(c.soundSwitch));
    play(c.soundSwitch);
    // Silences the click left from confirming the story, so the check below hears the offer's own.
    sound().normalBtnSound->stop();
    (buttons().*c.open)();
    EXPECT_TRUE(active(c.offer));
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_FALSE(Timer::timerIsRunning);
    EXPECT_TRUE(engine::audio::Listener::paused());
    EXPECT_TRUE(musicDown());
    EXPECT_EQ(sound().normalBtnSound->isPlaying(), c.soundSwitch == 2);

    buttons().NoWatchAdBtn();
    EXPECT_FALSE(active("Panels/WatchAd"));
    EXPECT_FALSE(active("Panels/WatchAdRevive"));
    EXPECT_EQ(engine::Time::timeScale(), 1);
    // Declining lifts the listener's pause only when the stored sound switch is on; the game's
    // time runs again in either case.
    EXPECT_EQ(engine::audio::Listener::paused(), c.soundSwitch != 2);
    // The clock and the music wait for the next resume.
    EXPECT_FALSE(Timer::timerIsRunning);
    EXPECT_TRUE(musicDown());
  }
}

TEST_F(OffersTest, OfflineTheNoticeOpensWithoutAskingTheAdManager) {
  play();
  buttons().WatchAdd();
  // The connection drops after the offer has opened, so it is the press on the ad button that must
  // notice it.
  engine::device::setReachability(engine::device::Reachability::NotReachable);
  // Cleared here so that the empty list at the end speaks for this one press.
  recorder.clear();
  sound().normalBtnSound->stop();
  buttons().ShowRewardedAd();
  EXPECT_TRUE(sound().normalBtnSound->isPlaying());
  EXPECT_TRUE(active("Panels/NoInternet"));
  EXPECT_TRUE(active("Panels/WatchAd"));
  EXPECT_FALSE(ads().failAction) << "the ad manager was asked";
  EXPECT_TRUE(recorder.summaries().empty());
}

// With no rewarded ad loaded (the manager not started) the failure comes back at once;
// the notice's button then closes both offers, the notice, and lets the clock run.
TEST_F(OffersTest, AFailedRewardedAdShowsTheNoticeInTheSameCallAndNoInterOkClosesEverything) {
  play();
  buttons().WatchAdd();
  buttons().ShowRewardedAd();
  // No frame is stepped after the press, so the notice must have opened inside the call.
  EXPECT_TRUE(active("Panels/NoInternet"));
  EXPECT_TRUE(recorder.contains("design GamePlay:RewardFailed:1"));
  // The second offer is opened by hand to give NoInterOk both panels to close.
  refs().watchAdRevive->setActive(true);
  buttons().NoInterOk();
  for (const char* panel : {"Panels/WatchAd", "Panels/WatchAdRevive", "Panels/NoInternet"}) EXPECT_FALSE(active(panel)) << panel;
  EXPECT_EQ(engine::Time::timeScale(), 1);
  EXPECT_TRUE(Timer::timerIsRunning);
  EXPECT_FALSE(engine::audio::Listener::paused());
}

TEST_F(OffersTest, NoInterOkAfterTheTimeRanOutLeavesTheClockStopped) {
  play();
  runOutOfTime();
  // Taken after the clock ran out, so it already includes what that caused; a further vibration
  // would mean a second run-out.
  int vibrations = engine::device::vibrationCount();
  buttons().WatchAddRevive();
  buttons().ShowRewardedAdRevive();
  ASSERT_TRUE(active("Panels/NoInternet"));
  buttons().NoInterOk();
  // Ten frames give a clock that was wrongly restarted time to run out again. Unlike in the test
  // before, closing the notice must not start it.
  step(10);
  EXPECT_FALSE(Timer::timerIsRunning);
  EXPECT_EQ(engine::device::vibrationCount(), vibrations) << "the clock ran out a second time";
  EXPECT_TRUE(active("Panels/LevelFailed"));
}

TEST_F(OffersTest, AGrantedReviveGivesTheLevelItsReviveTimeAndTheMachineBack) {
  play();
  readyRewarded();
  runOutOfTime();
  EXPECT_FALSE(engine::vehicle::current()->canControl);
  EXPECT_FALSE(refs().controls->enabled());
  buttons().WatchAddRevive();
  buttons().ShowRewardedAdRevive();
  EXPECT_TRUE(active("Panels/WatchAdRevive")) << "the offer stays open while the ad runs";
  // Drops the earlier events, so the ones checked below come from the reward.
  recorder.clear();
  earn();
  EXPECT_FALSE(active("Panels/WatchAdRevive"));
  EXPECT_FALSE(active("Panels/LevelFailed"));
  EXPECT_EQ(engine::Time::timeScale(), 1);
  EXPECT_TRUE(refs().controls->enabled());
  EXPECT_TRUE(refs().miniMap->enabled());
  EXPECT_TRUE(active("Machine 0"));
  EXPECT_TRUE(engine::vehicle::current()->canControl);
  EXPECT_TRUE(Timer::timerIsRunning);
  EXPECT_FALSE(Timer::timeRanOut);
  // The clock may already have run for a few frames inside earn, so the time left is compared with
  // a margin of 0.1 s.
  EXPECT_NEAR(Timer::timeRemaining, level().reviveTime, 0.1);
  EXPECT_FALSE(musicDown());
  EXPECT_TRUE(recorder.contains("design GamePlay:RewardGiven:1"));
  EXPECT_TRUE(recorder.contains("ad rewardReceived rewardedVideo GamePlay 1"));

  // The revived level can be finished.
  for (int task = 0; task < shape.tasks; ++task) {
    level().taskComplete();
    // The number moves on some frames after the report. Waiting for it gives each report a task of
    // its own, and after the last one the current task equals shape.tasks.
    ASSERT_TRUE(stepUntil([&] { return level().currentTask() > task; }, 600));
  }
  ASSERT_TRUE(stepUntil([&] { return completions() == 1; }, 600));
}

TEST_F(OffersTest, TheHelpRewardSkipsTheCurrentTaskButNeverTheLast) {
  // The shape must be set before play builds the level. With two tasks, the first reward skips
  // task 0 and the second meets the last task.
  shape.tasks = 2;
  play();
  readyRewarded();
  buttons().WatchAdd();
  buttons().ShowRewardedAd();
  earn();
  EXPECT_FALSE(active("Panels/WatchAd"));
  EXPECT_EQ(engine::Time::timeScale(), 1);
  ASSERT_TRUE(stepUntil([&] { return level().currentTask() == 1; }, 600));
  EXPECT_TRUE(active(levelPart(0, "Task 1")));

  readyRewarded();
  buttons().WatchAdd();
  buttons().ShowRewardedAd();
  earn();
  EXPECT_FALSE(active("Panels/WatchAd"));
  // Waits as many frames as the first skip was allowed, so a late skip or completion would still
  // be caught.
  step(600);
  EXPECT_EQ(level().currentTask(), 1);
  EXPECT_EQ(completions(), 0);
  EXPECT_TRUE(active(levelPart(0, "Task 1")));
}

TEST_F(OffersTest, RatingStoresTheFlagAndOpensTheStorePageWhileLaterStoresNothing) {
  play();
  // The panel is opened directly, without the events that would lead to it in play.
  refs().rateUsPanel->setActive(true);
  buttons().RateLater();
  EXPECT_FALSE(active("Panels/RateUs"));
  EXPECT_EQ(_SavedState::GetRateUs(), 0);
  EXPECT_TRUE(engine::device::LinkOpener::opened().empty());

  refs().rateUsPanel->setActive(true);
  buttons().RateUs();
  EXPECT_FALSE(active("Panels/RateUs"));
  EXPECT_EQ(_SavedState::GetRateUs(), 1);
  // Exactly one page was opened, and the empty list checked after RateLater shows that RateUs
  // opened it.
  EXPECT_THAT(engine::device::LinkOpener::opened(), testing::ElementsAre("market://details?id=com.example.groundwork"));
  EXPECT_TRUE(recorder.contains("design GamePlay:RateUs:1"));
}

}  // namespace
