#include <gmock/gmock.h>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/core/clock.h"
#include "engine/vehicle/vehicle.h"
#include "game/ads/native_ad.h"
#include "game/audio/sound_controller.h"
#include "game/level/timer.h"
#include "game/store/saved_state.h"
#include "tests/game/level/gameplay_fixture.h"

using game::_SavedState;
using game::Timer;

namespace {

class GamePlayBtnsTest : public gameplay_test::GameplayTest {
 protected:
  game::SoundController& sound() { return *game::SoundController::instance; }
  bool nativeAdShown() { return game::NativeAd::canvas->enabled(); }
};

TEST_F(GamePlayBtnsTest, ConfirmingTheStoryHandsTheFirstTaskToThePlayer) {
  loadGameplay();
  step();
  confirmStory();
  EXPECT_EQ(engine::Time::timeScale(), 1);
  EXPECT_FALSE(active("Panels/StoryPanel"));
  EXPECT_FALSE(active(levelPart(0, "Start 0")));
  EXPECT_TRUE(active(levelPart(0, "Task 0")));
  EXPECT_TRUE(active("Machine 0"));
  EXPECT_TRUE(refs().controls->enabled());
  EXPECT_TRUE(refs().miniMap->enabled());
  EXPECT_TRUE(engine::vehicle::current()->canControl);
  EXPECT_TRUE(Timer::timerIsRunning);
  EXPECT_TRUE(active("Panels/Swipe"));
  EXPECT_TRUE(sound().normalBtnSound->isPlaying());
  // The hand-over hid the banner; the button asks for it again.
  EXPECT_EQ(ads().statusOfBanner, game::BannerStatus::Show);
}

TEST_F(GamePlayBtnsTest, PauseFreezesEverythingAndResumeFollowsTheSwitches) {
  struct Case {
    int sound, music;
  };
  for (Case c : {Case{2, 2}, Case{1, 2}, Case{2, 1}}) {
    SCOPED_TRACE("sound " + std::to_string(c.sound) + ", music " + std::to_string(c.music));
    _SavedState::SetSound(c.sound);
    _SavedState::SetMusic(c.music);
    enterGameplay();
    confirmStory();
    step();
    sound().normalBtnSound->stop();
    readyInterstitial();
    int adsBefore = interstitialsShown();

    buttons().Pause();
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_TRUE(engine::audio::Listener::paused());
    EXPECT_TRUE(active("Panels/PausePanel"));
    EXPECT_FALSE(Timer::timerIsRunning);
    EXPECT_EQ(sound().gamePlayBGM->volume, 0);
    EXPECT_EQ(sound().normalBtnSound->isPlaying(), c.sound == 2);
    EXPECT_EQ(sound().normalBtnSound->ignoreListenerPause, c.sound == 2);
    EXPECT_TRUE(nativeAdShown());
    // The interstitial comes half a second of real time later, over the frozen game.
    stepRealSeconds(0.45);
    EXPECT_EQ(interstitialsShown(), adsBefore);
    stepRealSeconds(0.1);
    EXPECT_EQ(interstitialsShown(), adsBefore + 1);

    buttons().Resume();
    EXPECT_FALSE(nativeAdShown());
    EXPECT_EQ(engine::audio::Listener::paused(), c.sound != 2);  // sound off stays off
    EXPECT_EQ(sound().gamePlayBGM->volume, c.music == 2 ? 0.5f : 0.0f);
    EXPECT_FALSE(active("Panels/PausePanel"));
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_TRUE(Timer::timerIsRunning);
  }
}

}  // namespace
