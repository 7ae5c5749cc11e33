/*
 * Checks what the outcome manager does when a level starts, is completed or fails: panels, sound,
 * vibration, ads and stored progress. Tests enter the gameplay scene, call the manager directly
 * and look at the scene and the saved state; entering again works as a restart with a new manager,
 * while saved and static values carry on. A completion acts at once and freezes game time, so what
 * follows it is waited for in real time. A failure lets the game run on and shows its panel after
 * a wait in game time.
 */
#include <gmock/gmock.h>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/core/clock.h"
#include "engine/device/screen_sleep.h"
#include "engine/device/vibration.h"
#include "game/ads/native_ad.h"
#include "game/audio/bgm_loop.h"
#include "game/audio/sound_controller.h"
#include "game/level/timer.h"
#include "game/screens/level_selection.h"
#include "game/store/saved_state.h"
#include "tests/game/level/gameplay_fixture.h"

using game::_SavedState;
using game::GamePlayManager;
using game::LevelSelection;
using testing::SizeIs;

namespace {

class OutcomeTest : public gameplay_test::GameplayTest {
 protected:
  // The value 2 means on. Gameplay music accepts nothing else, so an unset switch would leave it
  // silent.
  OutcomeTest() {
    _SavedState::SetSound(2);
    _SavedState::SetMusic(2);
    _SavedState::SetVibration(2);
  }
  game::SoundController& sound() { return *game::SoundController::instance; }
};

TEST_F(OutcomeTest, StartPreparesTheLevel) {
  engine::GameObject& frontEndMusic = make("FrontEndMusic");
  frontEndMusic.setTag("BGMLoop");
  frontEndMusic.addComponent<engine::audio::Source>();
  frontEndMusic.addComponent<game::BGMLoop>();
  loadGameplay();
  // The banner is requested before the scene starts, so the hidden status below is the work of the
  // start and not just a banner that was never asked for.
  ads().ShowBanner();
  step();
  EXPECT_FALSE(game::BGMLoop::BGM);
  EXPECT_EQ(engine.findByPath("FrontEndMusic"), nullptr);
  EXPECT_EQ(ads().statusOfBanner, game::BannerStatus::Hide);
  EXPECT_EQ(engine::device::sleepTimeout(), engine::device::SleepTimeout::NeverSleep);
  EXPECT_FALSE(game::NativeAd::canvas->enabled());
  EXPECT_FALSE(engine::audio::Listener::paused());
  EXPECT_TRUE(sound().gamePlayBGM->isPlaying());
}

TEST_F(OutcomeTest, CompletionFreezesTheGameAndActsOncePerScene) {
  enterGameplay();
  confirmStory();
  // The interstitial has to be loaded before the completion for the check on its delay to mean
  // anything.
  readyInterstitial();
  manager().LevelComplete();
  EXPECT_EQ(engine::Time::timeScale(), 0);
  EXPECT_FALSE(active("Machine 0"));
  EXPECT_FALSE(refs().controls->enabled());
  EXPECT_FALSE(game::Timer::timerIsRunning);
  EXPECT_TRUE(engine::audio::Listener::paused());
  EXPECT_TRUE(sound().levelCompleteSound->isPlaying());
  // The listener is paused at this point, so without this flag the completion sound and the
  // panel's button clicks would be held.
  EXPECT_TRUE(sound().levelCompleteSound->ignoreListenerPause);
  EXPECT_TRUE(sound().normalBtnSound->ignoreListenerPause);
  EXPECT_EQ(sound().gamePlayBGM->volume, 0);
  EXPECT_TRUE(active("Panels/LevelComplete"));
  EXPECT_TRUE(game::NativeAd::canvas->enabled());
  EXPECT_EQ(engine::device::vibrationCount(), 1);
  EXPECT_EQ(_SavedState::GetOpenLevelNumber(0), 2);

  manager().LevelComplete();  // a road patch reporting again, say
  EXPECT_EQ(completions(), 1);
  EXPECT_EQ(GamePlayManager::levelCompCount, 1);
  EXPECT_EQ(engine::device::vibrationCount(), 1);

  // The interstitial comes one second of real time later, with game time frozen.
  stepRealSeconds(0.9);
  EXPECT_EQ(interstitialsShown(), 0);
  // Adds up to 1.05 s, just past the delay.
  stepRealSeconds(0.15);
  EXPECT_EQ(interstitialsShown(), 1);

  enterGameplay();  // a restart acts again
  manager().LevelComplete();
  // Counts the log of the whole test: one completion from before the restart and one after it.
  EXPECT_EQ(completions(), 2);
}

TEST_F(OutcomeTest, OnlyCompletingTheOpenLevelOpensTheNextOneUpToFive) {
  // Two machines with five levels each; machine 1, selected below, needs slots beyond the default
  // five.
  slots = 10;
  struct Case {
    int open, completed, openAfter;
    const char* panel;
  };
  const Case cases[] = {{3, 3, 4, "LevelComplete"}, {3, 2, 3, "LevelComplete"}, {4, 4, 5, "LevelComplete"},
                        {5, 5, 5, "LastLevelComplete"}, {1, 1, 2, "LevelComplete"}};
  _SavedState::setPlayer(1);
  for (const Case& c : cases) {
    // Progress and selection are stored before the scene is entered. With level 3 open, completing
    // 3 opens 4, completing 2 leaves 3, and level 5 has no successor, so 5 stays and the other
    // panel appears.
    _SavedState::SetOpenLevelNumber(1, c.open);
    LevelSelection::SelectedLevel = c.completed;
    enterGameplay();
    manager().LevelComplete();
    EXPECT_EQ(_SavedState::GetOpenLevelNumber(1), c.openAfter) << "open " << c.open << ", completed " << c.completed;
    EXPECT_TRUE(active(std::string("Panels/") + c.panel)) << "completed " << c.completed;
    // Adds two booleans, so exactly one of the panels must be showing.
    EXPECT_EQ(active("Panels/LevelComplete") + active("Panels/LastLevelComplete"), 1);
    EXPECT_EQ(_SavedState::GetOpenLevelNumber(0), 1) << "another machine's progress";
  }
}

TEST_F(OutcomeTest, TheRatingPromptComesWithEveryThirdCompletionOfARunUntilRated) {
  std::vector<int> promptedAt;
  for (int completion = 1; completion <= 9; ++completion) {
    // A round is a fresh scene, so the count up to the prompt has to survive in the static
    // levelCompCount.
    enterGameplay();
    manager().LevelComplete();
    if (active("Panels/RateUs")) promptedAt.push_back(completion);
  }
  EXPECT_EQ(promptedAt, (std::vector<int>{3, 6, 9}));

  _SavedState::SetRateUs(1);
  for (int completion = 1; completion <= 3; ++completion) {
    enterGameplay();
    manager().LevelComplete();
    EXPECT_FALSE(active("Panels/RateUs"));
  }
  // This is the twelfth completion, yet the count is 3: it started again from zero with the prompt
  // at the ninth.
  EXPECT_EQ(GamePlayManager::levelCompCount, 3);  // keeps counting, never prompts
}

TEST_F(OutcomeTest, SoundOffCompletionStillVibratesButFailureDoesNot) {
  _SavedState::SetSound(1);
  enterGameplay();
  manager().LevelComplete();
  EXPECT_EQ(engine::device::vibrationCount(), 1);
  EXPECT_FALSE(sound().levelCompleteSound->isPlaying());
  EXPECT_FALSE(sound().normalBtnSound->ignoreListenerPause);

  enterGameplay();
  manager().LevelFailed();
  stepUntil([&] { return active("Panels/LevelFailed"); }, 400);
  EXPECT_TRUE(active("Panels/LevelFailed"));
  // The vibration count is not cleared by the restart, so the 1 is still the one from the
  // completion.
  EXPECT_EQ(engine::device::vibrationCount(), 1);
  EXPECT_FALSE(sound().levelFailedSound->isPlaying());
}

TEST_F(OutcomeTest, FailureShowsItsPanelThreeGameSecondsLaterAndAPauseHoldsIt) {
  enterGameplay();
  confirmStory();
  manager().LevelFailed();
  EXPECT_FALSE(refs().controls->enabled());
  EXPECT_FALSE(refs().miniMap->enabled());
  EXPECT_FALSE(game::Timer::timerIsRunning);
  EXPECT_EQ(engine::Time::timeScale(), 1);  // the scene runs on behind the wait

  // Uses up one of the three seconds. The 30 real seconds of pause must not count, so two seconds
  // remain after resuming, give or take two frames.
  step(60);
  buttons().Pause();
  stepRealSeconds(30);
  EXPECT_FALSE(active("Panels/LevelFailed"));
  buttons().Resume();
  double resumedAt = engine.time().time();
  ASSERT_TRUE(stepUntil([&] { return active("Panels/LevelFailed"); }, 400));
  EXPECT_NEAR(engine.time().time() - resumedAt, 2, 2.0 / 60);
  EXPECT_FALSE(active("Machine 0"));
  EXPECT_TRUE(sound().levelFailedSound->isPlaying());
  EXPECT_TRUE(engine::audio::Listener::paused());
  EXPECT_EQ(engine::device::vibrationCount(), 1);
  EXPECT_TRUE(game::NativeAd::canvas->enabled());
}

TEST_F(OutcomeTest, ACompletionDuringTheFailureWaitRunsAndKeepsTheFailurePanelAway) {
  enterGameplay();
  confirmStory();
  manager().LevelFailed();
  step(60);
  manager().LevelComplete();
  EXPECT_EQ(completions(), 1);
  // Far longer than the rest of the failure wait, so a panel that was merely late would show up
  // here.
  stepRealSeconds(10);
  EXPECT_TRUE(active("Panels/LevelComplete"));
  EXPECT_FALSE(active("Panels/LevelFailed"));
}

}  // namespace
