/*
 * Drives the main menu scene through its own component: first-start consent, the three settings
 * switches, the back key and the privacy panel. Switch values are stored as 1 for off and 2 for
 * on, and 0 means never written. Tests that need stored state write it before open(), because the
 * menu takes its starting faces and panels from the store when the scene comes up.
 */
#include <gmock/gmock.h>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/device/prefs.h"
#include "engine/device/vibration.h"
#include "engine/ui/input.h"
#include "game/audio/bgm_loop.h"
#include "game/screens/menu_buttons.h"
#include "game/store/saved_state.h"
#include "tests/game/screens/front_end_fixture.h"

using game::_SavedState;

namespace {

class MenuTest : public front_end_test::FrontEndTest {
 protected:
  game::MenuButtons& menu() { return component<game::MenuButtons>("MainMenu"); }
  engine::audio::Source& click() { return component<engine::audio::Source>("MainMenu/NormalSounds"); }
  // Each switch has an "Off" child whose own active flag is the off face. activeSelf() reads that
  // flag even while the settings panel around it is hidden.
  bool off(const char* switchName) { return object(std::string("Panels/SettingsPanel/") + switchName + "/Off").activeSelf(); }
  // The front-end music has moved to the persistent set.
  engine::audio::Source& music() { return *game::BGMLoop::BGM->gameObject().getComponent<engine::audio::Source>(); }
};

// Nothing is stored beforehand, so the three values of 2 are written by the menu's own start.
TEST_F(MenuTest, FirstStartAsksForConsentAndTurnsEverySwitchOn) {
  open("mainMenu");
  EXPECT_TRUE(active("Panels/PrivacyPanel"));
  EXPECT_EQ(_SavedState::GetSound(), 2);
  EXPECT_EQ(_SavedState::GetMusic(), 2);
  EXPECT_EQ(_SavedState::GetVibration(), 2);
  EXPECT_TRUE(music().isPlaying());
  for (const char* s : {"Sound", "Music", "Vibration"}) EXPECT_FALSE(off(s)) << s;
}

TEST_F(MenuTest, EachSettingsCodeTogglesItsOwnSwitch) {
  struct Case {
    int code;
    const char* face;   // the switch whose off face changes
    const char* key;    // its stored value
    bool clickToOff, clickToOn;
  };
  // With consent already stored the privacy panel stays down at the start.
  _SavedState::SetPolicy(1);
  open("mainMenu");
  menu().showSettings();
  // For Sound, the first call takes the stored 2 to 1 in silence and the second takes it back to 2
  // with a click. Music is the other way round, and Vibration never clicks.
  for (Case c : {Case{0, "Sound", "Sound", false, true}, Case{1, "Music", "Music", true, false},
                 Case{2, "Vibration", "Vibration", false, false}}) {
    SCOPED_TRACE(c.face);
    // Reads the raw key instead of the getter, so the test also pins down the name the value is
    // stored under.
    auto stored = [&] { return engine::device::Prefs::getInt(c.key); };
    int vibrations = engine::device::vibrationCount();
    // Stopped before each call, so isPlaying() tells of that call alone and not of a click still
    // sounding.
    click().stop();
    menu().changeSettings(c.code);
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(off(c.face));
    EXPECT_EQ(click().isPlaying(), c.clickToOff);
    click().stop();
    menu().changeSettings(c.code);
    EXPECT_EQ(stored(), 2);
    EXPECT_FALSE(off(c.face));
    EXPECT_EQ(click().isPlaying(), c.clickToOn);
    // Only turning vibration on vibrates, as feedback.
    EXPECT_EQ(engine::device::vibrationCount() - vibrations, c.code == 2 ? 1 : 0);
  }
  // Sound off pauses every source but the menu music, which plays through the pause.
  menu().changeSettings(0);
  EXPECT_TRUE(engine::audio::Listener::paused());
  EXPECT_TRUE(music().ignoreListenerPause);
  // Music off silences it without stopping it.
  menu().changeSettings(1);
  EXPECT_EQ(music().volume, 0);
  EXPECT_TRUE(music().isPlaying());

  // Codes outside 0 to 2 must do nothing. The loop above left every switch at 2 and the two calls
  // after it turned sound and music off, so 1, 1 and 2 must still be stored.
  for (int other : {-1, 3, 10}) {
    click().stop();
    menu().changeSettings(other);
    EXPECT_FALSE(click().isPlaying()) << other;
  }
  EXPECT_EQ(_SavedState::GetSound(), 1);
  EXPECT_EQ(_SavedState::GetMusic(), 1);
  EXPECT_EQ(_SavedState::GetVibration(), 2);
}

TEST_F(MenuTest, StoredSwitchesShowTheirFacesAtTheNextStart) {
  _SavedState::SetPolicy(1);
  _SavedState::SetSound(1);
  _SavedState::SetMusic(2);
  _SavedState::SetVibration(1);
  open("mainMenu");
  EXPECT_TRUE(off("Sound"));
  EXPECT_FALSE(off("Music"));
  EXPECT_TRUE(off("Vibration"));
  EXPECT_TRUE(engine::audio::Listener::paused());
  EXPECT_FALSE(active("Panels/PrivacyPanel"));
}

TEST_F(MenuTest, TheBackKeyOpensTheExitPanelOnlyWithNoPanelAbove) {
  struct Case {
    const char* over;  // a panel shown when the key goes down, or none
    bool opens;
  };
  _SavedState::SetPolicy(1);
  open("mainMenu");
  for (Case c : {Case{"Panels/PrivacyPanel", false}, Case{"Panels/SettingsPanel", false}, Case{nullptr, true},
                 Case{"Panels/ExitPanel", true}}) {
    SCOPED_TRACE(c.over ? c.over : "no panel");
    // Sets all three panels afresh, since an exit panel opened by one case would otherwise still
    // be up in the next. The null check comes first because a std::string cannot be built from a
    // null pointer.
    for (const char* p : {"Panels/PrivacyPanel", "Panels/SettingsPanel", "Panels/ExitPanel"})
      object(p).setActive(c.over && std::string(p) == c.over);
    engine::ui::Input::get().keyDown(engine::ui::Key::Escape);
    step();
    // The release lets the next case's keyDown count as a new press.
    engine::ui::Input::get().keyUp(engine::ui::Key::Escape);
    step();
    EXPECT_EQ(active("Panels/ExitPanel"), c.opens);
  }
}

TEST_F(MenuTest, AcceptingIsStoredAtOnceAndCanBeRepeated) {
  open("mainMenu");
  menu().PrivAccepted();
  EXPECT_EQ(_SavedState::GetPolicy(), 1);
  EXPECT_FALSE(active("Panels/PrivacyPanel"));
  // Reopens the panel after consent was given, so the second acceptance runs with the policy
  // already at 1.
  menu().privClicked();
  EXPECT_TRUE(active("Panels/PrivacyPanel"));
  menu().PrivAccepted();
  // Nothing was recorded before consent; each acceptance starts analytics and says so.
  EXPECT_THAT(analytics.summaries(), testing::ElementsAre("initialize", "design MainMenu:PrivacyAccepted:1",
                                                          "initialize", "design MainMenu:PrivacyAccepted:1"));
}

}  // namespace
