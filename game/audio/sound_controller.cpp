/*
 * Runs the gameplay music and publishes the scene's sound sources. Creation registers the
 * controller as the shared instance, and the start hook then turns the music on if the saved
 * switch allows it. The description exposes the sources and the two music methods by name.
 */
#include "game/audio/sound_controller.h"

#include "game/store/saved_state.h"

namespace game {

engine::Ref<SoundController> SoundController::instance;

void SoundController::GamePlayMusicOn() {
  if (_SavedState::GetMusic() != _SavedState::kOn) return;
  // After GamePlayMusicOff the source may still be running at volume 0; play is then skipped and
  // the lines below make it audible again from where it is.
  if (!gamePlayBGM->isPlaying()) gamePlayBGM->play();
  gamePlayBGM->ignoreListenerPause = true;
  gamePlayBGM->volume = 0.5f;
}

// Does not consult the saved switch, so it silences the music whatever the setting; gamePlayBGM
// must be set.
void SoundController::GamePlayMusicOff() {
  gamePlayBGM->ignoreListenerPause = false;
  gamePlayBGM->volume = 0;
}

void SoundController::onCreate() { instance = this; }

void SoundController::onStart() { GamePlayMusicOn(); }

void SoundController::describe(engine::TypeBuilder<SoundController>& t) {
  // Scripts find a source by these strings through the lookup in the audio registration, so a
  // source left out here, or renamed, can't be reached under its old name.
  t.field("normalBtnSound", &SoundController::normalBtnSound)
      .field("levelCompleteSound", &SoundController::levelCompleteSound)
      .field("levelFailedSound", &SoundController::levelFailedSound)
      .field("gamePlayBGM", &SoundController::gamePlayBGM)
      .field("lifterMovSound", &SoundController::lifterMovSound)
      .field("concreteBlockDropping", &SoundController::concreteBlockDropping)
      .field("singleStonePickingSound", &SoundController::singleStonePickingSound)
      .field("stoneDroppingSound", &SoundController::stoneDroppingSound)
      .field("bricksPickingSound", &SoundController::bricksPickingSound)
      .field("concreteDroppingSound", &SoundController::concreteDroppingSound)
      .field("concretePickingSound", &SoundController::concretePickingSound)
      .field("containerAttach", &SoundController::containerAttach)
      .field("ContainerDropping", &SoundController::ContainerDropping)
      .field("gravelDroppingSound", &SoundController::gravelDroppingSound)
      .field("gravelPickingSound", &SoundController::gravelPickingSound)
      .field("craneArmWorking", &SoundController::craneArmWorking)
      .field("craneArmPicker", &SoundController::craneArmPicker)
      .method("GamePlayMusicOn", &SoundController::GamePlayMusicOn)
      .method("GamePlayMusicOff", &SoundController::GamePlayMusicOff);
}

}  // namespace game
