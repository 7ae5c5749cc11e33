/*
 * Drives the main menu: privacy consent, the settings switches, the panels and the way into the
 * game. At start it either begins analytics and ads at once or shows the policy panel, whose
 * acceptance begins them later. The sound, music and vibration switches live in the saved state;
 * SetSettings() brings buttons and audio into line with them at start, and changeSettings() flips
 * one at a time, updating store, buttons and effect together. The other methods mostly open or
 * close a panel in answer to a button.
 */
#include "game/screens/menu_buttons.h"

#include "engine/audio/listener.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/link_opener.h"
#include "engine/device/prefs.h"
#include "engine/device/quit.h"
#include "engine/device/screen_sleep.h"
#include "engine/device/vibration.h"
#include "engine/ui/input.h"
#include "game/ads/mob_ads_network.h"
#include "game/ads/native_ad.h"
#include "game/analytics/analytics.h"
#include "game/audio/bgm_loop.h"
#include "game/screens/screen_banner.h"
#include "game/store/saved_state.h"

namespace game {

namespace {
// SetSettings() takes any stored value other than kNeverSet and kOn as off, so this must differ
// from both.
constexpr int kOff = 1;
}  // namespace

void MenuButtons::onStart() {
  engine::device::setSleepTimeout(engine::device::SleepTimeout::NeverSleep);
  // Until the policy has been accepted, this method starts neither analytics nor ads;
  // PrivAccepted() does it instead.
  if (_SavedState::GetPolicy() != 0) {
    Analytics::initialize(true);
    startAds();
  } else {
    PrivPolicy->setActive(true);
  }
  SetSettings();
  NativeAd::setCanvasEnabled(false);
}

// Shared by a start with the policy already accepted and by the moment of acceptance. The ads are
// initialised first, and the banner follows half a second later.
void MenuButtons::startAds() {
  MobAdsNetwork::instance->InitializeAds();
  startRoutine(showBannerAfter(0.5));
}

// Each switch is handled the same way. A value never set is stored as on and the buttons stay as
// the scene has them; otherwise the off button is hidden first and then the button for the stored
// state is shown. The on buttons are never hidden in this code, so the off button alone tells the
// two states apart.
void MenuButtons::SetSettings() {
  const int music = _SavedState::GetMusic();
  if (music == _SavedState::kNeverSet) {
    BGMLoop::BGM->musicOn();
    _SavedState::SetMusic(_SavedState::kOn);
  } else {
    MusicOffBtn->setActive(false);
    if (music == _SavedState::kOn) {
      BGMLoop::BGM->musicOn();
      MusicOnBtn->setActive(true);
    } else {
      BGMLoop::BGM->musicOff();
      MusicOffBtn->setActive(true);
    }
  }

  const int sound = _SavedState::GetSound();
  if (sound == _SavedState::kNeverSet) {
    _SavedState::SetSound(_SavedState::kOn);
  } else {
    SoundOffBtn->setActive(false);
    if (sound == _SavedState::kOn) {
      SoundOnBtn->setActive(true);
      engine::audio::Listener::setPaused(false);
    } else {
      SoundOffBtn->setActive(true);
      // Anything stored other than on, once set, keeps the listener paused from the start of the
      // menu.
      engine::audio::Listener::setPaused(true);
    }
  }

  const int vibration = _SavedState::GetVibration();
  if (vibration == _SavedState::kNeverSet) {
    _SavedState::SetVibration(_SavedState::kOn);
  } else {
    VibOffBtn->setActive(false);
    (vibration == _SavedState::kOn ? VibOnBtn : VibOffBtn)->setActive(true);
  }
}

// Flips one switch, chosen by the number the scene's button passes. Only a stored on is turned
// off; any other value, a never set one included, is turned on. An unknown number changes nothing.
void MenuButtons::changeSettings(int settingsButton) {
  switch (settingsButton) {
    case kSound:
      if (_SavedState::GetSound() == _SavedState::kOn) {
        SoundOffBtn->setActive(true);
        _SavedState::SetSound(kOff);
        engine::audio::Listener::setPaused(true);
      } else {
        SoundOffBtn->setActive(false);
        click();
        SoundOnBtn->setActive(true);
        _SavedState::SetSound(_SavedState::kOn);
        engine::audio::Listener::setPaused(false);
      }
      break;
    case kMusic:
      if (_SavedState::GetMusic() == _SavedState::kOn) {
        // Played before the music is switched off; the sound branch above has no click when it
        // turns sound off.
        click();
        MusicOffBtn->setActive(true);
        _SavedState::SetMusic(kOff);
        BGMLoop::BGM->musicOff();
      } else {
        MusicOffBtn->setActive(false);
        // Stored first: the music plays only while its switch reads on.
        _SavedState::SetMusic(_SavedState::kOn);
        BGMLoop::BGM->musicOn();
        MusicOnBtn->setActive(true);
      }
      break;
    case kVibration:
      if (_SavedState::GetVibration() == _SavedState::kOn) {
        VibOffBtn->setActive(true);
        _SavedState::SetVibration(kOff);
      } else {
        VibOffBtn->setActive(false);
        // A short buzz confirms that vibration is on; switching it off gives none.
        engine::device::vibrate();
        VibOnBtn->setActive(true);
        _SavedState::SetVibration(_SavedState::kOn);
      }
      break;
    default:
      break;
  }
}

void MenuButtons::Play() {
  playBtn->play();
  // The loading screen's waits run in game time.
  engine::Time::setTimeScale(1);
  loadScreen->setActive(true);
}

void MenuButtons::showSettings() {
  click();
  SettingsPanel->setActive(true);
}

void MenuButtons::closeSettings() {
  click();
  SettingsPanel->setActive(false);
}

// Opens the same panel as a first run, so accepting there goes through PrivAccepted() again.
void MenuButtons::privClicked() {
  click();
  PrivPolicy->setActive(true);
}

// Does what onStart() would do on a later run, so the player goes on without restarting: the
// consent is stored first, then analytics and ads begin.
void MenuButtons::PrivAccepted() {
  click();
  _SavedState::SetPolicy(1);
  // Written at once, so a kill right after still counts as accepted.
  engine::device::Prefs::save();
  PrivPolicy->setActive(false);
  // Must come before the event below, which needs analytics running.
  Analytics::initialize(true);
  Analytics::LogEvent("MainMenu", "PrivacyAccepted", 1);
  startAds();
}

void MenuButtons::Rate() {
  click();
  // Records that the button was pressed, not that a rating was given.
  _SavedState::SetRateUs(1);
  MobAdsNetwork::instance->RateUs();
  Analytics::LogEvent("MainMenu", "RateUs", 1);
}

void MenuButtons::VisitWeb() {
  click();
  // The address is a scene field, so it can change without touching the code.
  engine::device::LinkOpener::open(privacyPolicyUrl);
}

void MenuButtons::wannaExit() {
  click();
  ExitPanel->setActive(true);
}

void MenuButtons::dontExit() {
  click();
  ExitPanel->setActive(false);
}

void MenuButtons::Exit() {
  click();
  engine::device::quit();
}

void MenuButtons::onUpdate() {
  // Back is ignored while the policy or settings panel is showing, so it cannot put the exit
  // question on top of them. Back only opens the exit panel; closing it takes dontExit().
  if (PrivPolicy->activeInHierarchy() || SettingsPanel->activeInHierarchy()) return;
  if (engine::ui::Input::get().backPressed()) ExitPanel->setActive(true);
}

// Logged when the engine reports the quit, not in Exit().
void MenuButtons::onQuit() { Analytics::LogEvent("MainMenu", "QuitGame", 1); }

// The strings are the names scenes use to fill fields and bind buttons. A member may be renamed in
// C++ as long as its string stays; a new button handler has to be added here before a scene can
// call it.
void MenuButtons::describe(engine::TypeBuilder<MenuButtons>& t) {
  t.field("PrivPolicy", &MenuButtons::PrivPolicy)
      .field("ExitPanel", &MenuButtons::ExitPanel)
      .field("SettingsPanel", &MenuButtons::SettingsPanel)
      .field("loadScreen", &MenuButtons::loadScreen)
      .field("MusicOnBtn", &MenuButtons::MusicOnBtn)
      .field("MusicOffBtn", &MenuButtons::MusicOffBtn)
      .field("SoundOnBtn", &MenuButtons::SoundOnBtn)
      .field("SoundOffBtn", &MenuButtons::SoundOffBtn)
      .field("VibOnBtn", &MenuButtons::VibOnBtn)
      .field("VibOffBtn", &MenuButtons::VibOffBtn)
      .field("NormalSounds", &MenuButtons::NormalSounds)
      .field("playBtn", &MenuButtons::playBtn)
      .field("privacyPolicyUrl", &MenuButtons::privacyPolicyUrl)
      .method("Play", &MenuButtons::Play)
      .method("showSettings", &MenuButtons::showSettings)
      .method("closeSettings", &MenuButtons::closeSettings)
      .method("changeSettings", &MenuButtons::changeSettings)
      .method("privClicked", &MenuButtons::privClicked)
      .method("PrivAccepted", &MenuButtons::PrivAccepted)
      .method("Rate", &MenuButtons::Rate)
      .method("VisitWeb", &MenuButtons::VisitWeb)
      .method("wannaExit", &MenuButtons::wannaExit)
      .method("dontExit", &MenuButtons::dontExit)
      .method("Exit", &MenuButtons::Exit);
}

}  // namespace game
