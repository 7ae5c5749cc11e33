/*
 * Checks when the menu music and the gameplay music play, how switching them off and on affects a
 * running source, and how one menu music object lasts through scene loads. The menu music is
 * reached through the static reference BGMLoop::BGM, the gameplay music through the
 * SoundController that the fixture builds. Tests store the music switch before creating these
 * objects, because it is applied as they come up. The listener's pause is shared by the sources,
 * and a source escapes it by its ignoreListenerPause flag.
 */
#include <gmock/gmock.h>

#include <memory>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "game/audio/bgm_loop.h"
#include "game/audio/sound_controller.h"
#include "game/store/saved_state.h"
#include "tests/support/engine_fixture.h"

using engine::GameObject;
using engine::Scene;
using engine::audio::Listener;
using engine::audio::Source;
using game::_SavedState;
using game::BGMLoop;
using game::SoundController;
using testing_support::EngineTest;

namespace {

engine::audio::ClipRef loopingClip() {
  engine::audio::ClipDesc desc;
  desc.notes = {220};
  desc.length = 0.5f;
  desc.loop = true;
  return std::make_shared<engine::audio::Clip>(engine::audio::Clip::synthesize("tune", desc));
}

// The clip is marked as looping for the click too; what differs between sources is the source's
// own loop flag.
Source& addSource(GameObject& o, bool loop) {
  auto& s = o.addComponent<Source>();
  s.clip = loopingClip();
  s.loop = loop;
  return s;
}

// A front-end music object as the menu scenes hold it: tagged, with its source first.
GameObject& addFrontEndMusic(Scene& scene) {
  GameObject& o = scene.createObject("Music");
  o.setTag("BGMLoop");
  addSource(o, true);
  o.addComponent<BGMLoop>();
  return o;
}

// Plain pointers that own nothing. The objects belong to the scene, so a Sounds must not be used
// after its controller's object is destroyed.
struct Sounds {
  SoundController* controller;
  Source* music;
  Source* click;
};

class MusicTest : public EngineTest {
 protected:
  GameObject& frontEndMusic() { return addFrontEndMusic(engine.activeScene()); }
  // The gameplay controller with its music and the click; starts on the next frame.
  Sounds gameplaySounds() {
    GameObject& root = make("Sound");
    Source& music = addSource(make("GamePlayBGM", &root), true);
    Source& click = addSource(make("Click", &root), false);
    auto& controller = root.addComponent<SoundController>();
    controller.gamePlayBGM = &music;
    controller.normalBtnSound = &click;
    return {&controller, &music, &click};
  }
  // Needs a registered menu music: the reference is followed without a check.
  Source& registeredMusic() const { return *BGMLoop::BGM->gameObject().getComponent<Source>(); }
};

TEST_F(MusicTest, MusicSwitchAtCreation) {
  // The menu music counts a switch never set (first launch) as on; gameplay music only 2.
  struct Case {
    int stored;
    bool menuPlays;
    bool gameplayPlays;
  };
  for (Case c : {Case{0, true, false}, Case{1, false, false}, Case{2, true, true}}) {
    SCOPED_TRACE(c.stored);
    _SavedState::SetMusic(c.stored);
    GameObject& menu = frontEndMusic();
    Sounds sounds = gameplaySounds();
    step();
    Source& menuMusic = *menu.getComponent<Source>();
    EXPECT_EQ(menuMusic.isPlaying(), c.menuPlays);
    EXPECT_EQ(sounds.music->isPlaying(), c.gameplayPlays);
    // Volume and pause flag are compared just where the music should play; the full level is 1 for
    // the menu and 0.5 for gameplay.
    if (c.menuPlays) {
      EXPECT_FLOAT_EQ(menuMusic.volume, 1);
      EXPECT_TRUE(menuMusic.ignoreListenerPause);
    }
    if (c.gameplayPlays) {
      EXPECT_FLOAT_EQ(sounds.music->volume, 0.5f);
      EXPECT_TRUE(sounds.music->ignoreListenerPause);
    }
    // A menu music still registered would make the next case's object a second copy, which gets
    // destroyed, so both objects go before the next round.
    engine::destroy(menu);
    engine::destroy(sounds.controller->gameObject());
    step();
  }
}

// No frame passes in this test: the object registers as it is created, and musicOn starts the
// source within the call.
TEST_F(MusicTest, MenuMusicLeftOffAtLaunchStartsWhenTurnedOn) {
  _SavedState::SetMusic(1);
  frontEndMusic();
  ASSERT_TRUE(BGMLoop::BGM) << "an object whose music is off still registers";
  EXPECT_FALSE(registeredMusic().isPlaying());
  _SavedState::SetMusic(2);
  BGMLoop::BGM->musicOn();
  EXPECT_TRUE(registeredMusic().isPlaying());
  EXPECT_FLOAT_EQ(registeredMusic().volume, 1);
}

TEST_F(MusicTest, OffSilencesWithoutStoppingAndOnContinuesWhereItRan) {
  _SavedState::SetMusic(2);
  frontEndMusic();
  Sounds sounds = gameplaySounds();
  step(10);
  Source& menu = registeredMusic();
  BGMLoop::BGM->musicOff();
  sounds.controller->GamePlayMusicOff();
  // Off means volume 0 with the source still running. It also gives up the exemption from the
  // listener's pause, which is why the pause below can hold the music in place.
  for (Source* s : {&menu, sounds.music}) {
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->volume, 0);
    EXPECT_FALSE(s->ignoreListenerPause);
  }

  // A pause panel over the game: the listener holds the silenced music where it was.
  Listener::setPaused(true);
  double heldAt = sounds.music->time();
  step(10);
  EXPECT_DOUBLE_EQ(sounds.music->time(), heldAt);

  // Resume; calling on twice must not restart the music.
  Listener::setPaused(false);
  sounds.controller->GamePlayMusicOn();
  sounds.controller->GamePlayMusicOn();
  BGMLoop::BGM->musicOn();
  // Compared before another frame runs, so an exact match proves that neither call moved the
  // position. The step further down then shows it advancing from there.
  EXPECT_DOUBLE_EQ(sounds.music->time(), heldAt);
  EXPECT_FLOAT_EQ(sounds.music->volume, 0.5f);
  EXPECT_FLOAT_EQ(menu.volume, 1);
  step();
  EXPECT_GT(sounds.music->time(), heldAt);
}

TEST_F(MusicTest, WithSoundOffOnlyTheMusicIsHeard) {
  _SavedState::SetSound(1);
  _SavedState::SetMusic(2);
  // The stored sound value is 1, so the comparison is true and the listener is paused before any
  // source exists.
  Listener::setPaused(_SavedState::GetSound() != 2);  // as the scenes apply the sound switch
  frontEndMusic();
  Sounds sounds = gameplaySounds();
  step();
  sounds.click->play();
  step(10);
  EXPECT_GT(registeredMusic().time(), 0);
  EXPECT_GT(sounds.music->time(), 0);
  EXPECT_TRUE(sounds.click->isPlaying()) << "held by the pause, not ended";
  // The click was started but does not ignore the pause, so ten frames leave it exactly at the
  // beginning, while both music sources have moved on.
  EXPECT_DOUBLE_EQ(sounds.click->time(), 0);
}

TEST_F(MusicTest, FrontEndMusicSurvivesSceneLoadsAndALaterCopyIsDestroyed) {
  _SavedState::SetMusic(2);
  // The position in this list is the number passed to load below: 0 is MainMenu, 1
  // MachineSelection and 2 GamePlay.
  engine.scenes().setBuildList({"MainMenu", "MachineSelection", "GamePlay"});
  engine.scenes().addCodeScene("MainMenu", [](Scene& s) { addFrontEndMusic(s); });
  engine.scenes().addCodeScene("MachineSelection", [](Scene& s) { addFrontEndMusic(s); });
  engine.scenes().addCodeScene("GamePlay", [](Scene& s) { s.createObject("Manager"); });

  ASSERT_TRUE(engine.scenes().loadNow("MainMenu"));
  ASSERT_TRUE(BGMLoop::BGM);
  // The reference tells later whether the first object still lives; the plain pointer serves for
  // comparing identity.
  engine::Ref<BGMLoop> firstRef = BGMLoop::BGM;
  BGMLoop* first = firstRef.get();
  step(5);
  // Both menu scenes create a music object of their own, so each of these loads brings a second
  // copy while the first is still playing.
  for (int scene : {1, 0, 1}) {
    double before = registeredMusic().time();
    engine.scenes().load(scene);
    step(2);
    SCOPED_TRACE(engine.activeScene().name());
    EXPECT_EQ(BGMLoop::BGM.get(), first);
    EXPECT_THAT(engine.findWithTag("BGMLoop"), testing::ElementsAre(&first->gameObject()));
    EXPECT_EQ(engine.activeScene().find("Music"), nullptr) << "the newcomer is gone";
    EXPECT_GT(registeredMusic().time(), before) << "the music plays on without a restart";
  }

  // A level start drops the front-end music; the next menu registers a fresh one.
  engine.scenes().load(2);
  step();
  // The GamePlay scene creates no music, and the first object is still around until this call. The
  // static reference reads as empty straight away, with no frame in between.
  engine::destroy(BGMLoop::BGM->gameObject());
  EXPECT_FALSE(BGMLoop::BGM);
  engine.scenes().load(0);
  step();
  // The first object is really gone, so what BGM refers to now is the copy that the reloaded menu
  // made.
  EXPECT_FALSE(firstRef);
  ASSERT_TRUE(BGMLoop::BGM);
  EXPECT_TRUE(registeredMusic().isPlaying());
  EXPECT_TRUE(log->errors().empty());
}

}  // namespace
