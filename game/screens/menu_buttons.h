// The main menu: privacy acceptance (analytics and ads start only after it), the settings
// panel with its three switches, rating, the privacy page, Play and the exit panel.
#pragma once

#include <string>

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class MenuButtons : public engine::Component {
 public:
  // Codes of changeSettings.
  static constexpr int kSound = 0;
  static constexpr int kMusic = 1;
  static constexpr int kVibration = 2;

  engine::Ref<engine::GameObject> PrivPolicy;
  engine::Ref<engine::GameObject> ExitPanel;
  engine::Ref<engine::GameObject> SettingsPanel;
  engine::Ref<engine::GameObject> loadScreen;  // leads to machine selection
  // Each switch shows its state by its off face, which lies over the on face.
  engine::Ref<engine::GameObject> MusicOnBtn, MusicOffBtn;
  engine::Ref<engine::GameObject> SoundOnBtn, SoundOffBtn;
  engine::Ref<engine::GameObject> VibOnBtn, VibOffBtn;
  engine::Ref<engine::audio::Source> NormalSounds;  // the click
  engine::Ref<engine::audio::Source> playBtn;
  // The privacy-policy page, opened in the device's browser.
  std::string privacyPolicyUrl = "https://groundwork.example.org/privacy";

  void Play();
  void showSettings();
  void closeSettings();
  void changeSettings(int settingsButton);
  void privClicked();
  void PrivAccepted();
  void Rate();
  void VisitWeb();
  void wannaExit();
  void dontExit();
  void Exit();

  void onStart() override;
  void onUpdate() override;
  void onQuit() override;

  static void describe(engine::TypeBuilder<MenuButtons>& t);

 private:
  void SetSettings();
  void startAds();
  void click() { NormalSounds->play(); }
};

}  // namespace game
