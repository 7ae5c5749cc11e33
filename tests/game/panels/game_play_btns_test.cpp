/*
 * Presses the in-game buttons and reads what they do to time, sound, ads, the level clock and the
 * machine. Most tests go through enterGameplay and confirmStory first, because the buttons act on
 * a level already handed to the player. Stored switches and the selected level are set before the
 * scene is entered. In the switches 2 means on and 1 means off.
 */
#include <gmock/gmock.h>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/core/clock.h"
#include "engine/vehicle/vehicle.h"
#include "game/ads/native_ad.h"
#include "game/audio/sound_controller.h"
#include "game/level/timer.h"
#include "game/screens/level_selection.h"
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
  // The steps are taken one by one here, since the hand-over made by confirmStory is itself under
  // test.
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
    // Confirming the story has already played this click, so it is stopped to make the later check
    // speak for Pause alone.
    sound().normalBtnSound->stop();
    readyInterstitial();
    // The count runs on through the cases, so each one compares against its own starting value.
    int adsBefore = interstitialsShown();

    buttons().Pause();
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_TRUE(engine::audio::Listener::paused());
    EXPECT_TRUE(active("Panels/PausePanel"));
    EXPECT_FALSE(Timer::timerIsRunning);
    EXPECT_EQ(sound().gamePlayBGM->volume, 0);
    EXPECT_EQ(sound().normalBtnSound->isPlaying(), c.sound == 2);
    // The listener is paused along with the game, so the click is heard only if its source ignores
    // that pause.
    EXPECT_EQ(sound().normalBtnSound->ignoreListenerPause, c.sound == 2);
    EXPECT_TRUE(nativeAdShown());
    // The interstitial comes half a second of real time later, over the frozen game.
    stepRealSeconds(0.45);
    // 0.45 s is still short of the half second; the next 0.1 s brings it to 0.55 s, past the mark.
    // Game time cannot measure this, as its scale is 0.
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

TEST_F(GamePlayBtnsTest, ResetLiftsTheMachineAtMostOnceInThreeSecondsOfPlay) {
  // Steps of 1/16 s add up to exactly 3 s, so the edge itself can be tried.
  engine.config().frameStep = 1.0 / 16;
  enterGameplay();
  confirmStory();
  engine::GameObject& machine = *refs().Player;
  // Whether a press moved the machine (sideways: it may be falling), with its click.
  auto reset = [&] {
    sound().normalBtnSound->stop();
    // The press is judged by its effect. A lift moves the machine 2 along x, so a threshold of 1.5
    // tells it from small drift, and the click must sound exactly when the lift happens.
    float x = machine.transform().position().x;
    buttons().Reset();
    bool moved = machine.transform().position().x > x + 1.5f;
    EXPECT_EQ(sound().normalBtnSound->isPlaying(), moved);
    return moved;
  };
  // The condition is itself a press, repeated until one works. That success starts the three
  // seconds measured below.
  ASSERT_TRUE(stepUntil(reset, 100));
  EXPECT_FALSE(reset()) << "twice in a row";

  // The counter stands still while the game is paused.
  buttons().Pause();
  // 200 steps would be 12.5 s, far beyond the limit, if paused frames counted.
  step(200);
  buttons().Resume();
  // 47 steps of 1/16 s are 2.9375 s and the 48th makes exactly 3 s, both refused. The 49th gives
  // 3.0625 s and is accepted, so the limit must be passed, not just reached. The refused presses
  // must not restart the count, or this last one would fail.
  step(47);
  EXPECT_FALSE(reset()) << "2.94 s after the last one";
  step();
  EXPECT_FALSE(reset()) << "exactly 3 s after";
  step();
  // Read after the step, so the difference holds the lift alone and no movement from the frame.
  engine::Vec3 before = machine.transform().position();
  EXPECT_TRUE(reset()) << "just after";
  engine::Vec3 after = machine.transform().position();
  EXPECT_FLOAT_EQ(after.x - before.x, 2);
  EXPECT_FLOAT_EQ(after.y - before.y, 2);
  EXPECT_FLOAT_EQ(after.z, before.z);
}

TEST_F(GamePlayBtnsTest, LeavingTheLevelRunsTheGameAgainAndPicksTheLevelToLoad) {
  struct Case {
    const char* button;
    int level, next;  // SelectedLevel before and after
    bool menuScreen;  // else the restart screen
  };
  for (Case c : {Case{"Menu", 3, 3, true}, Case{"Restart", 3, 3, false}, Case{"NextLevel", 3, 4, false},
                 // the last level's next is itself: past it lies another machine's slot
                 Case{"NextLevel", 5, 5, false}}) {
    SCOPED_TRACE(std::string(c.button) + " on level " + std::to_string(c.level));
    _SavedState::SetSound(2);
    game::LevelSelection::SelectedLevel = c.level;
    enterGameplay();
    confirmStory();
    // Pausing first stops time and the listener, so the checks below show that leaving sets both
    // going again.
    buttons().Pause();
    // A std::string makes the comparisons below compare text and not pointers.
    std::string b = c.button;
    if (b == "Menu") buttons().Menu();
    if (b == "Restart") buttons().Restart();
    if (b == "NextLevel") buttons().NextLevel();
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(engine::audio::Listener::paused());
    engine::GameObject& screen = *(c.menuScreen ? refs().menuLoadScreen : refs().restartLoadScreen);
    EXPECT_TRUE(screen.activeSelf());
    EXPECT_EQ(game::LevelSelection::SelectedLevel, c.next);
    // Hidden again before the next case, with no frame stepped since the press.
    screen.setActive(false);
  }
}

}  // namespace
