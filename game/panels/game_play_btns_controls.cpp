/*
 * Keeps the driving controls and the camera's swipe option in step with the pictures that announce
 * them. The control mode lives in the shared vehicle settings, not in this component; onStart
 * first narrows it to one of the two offered modes, and each press then flips it. Every change of
 * mode is followed by a redraw of the switch.
 */
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/vehicle/chase_camera.h"
#include "engine/vehicle/settings.h"
#include "game/audio/sound_controller.h"
#include "game/level/game_play_references.h"
#include "game/panels/game_play_btns.h"

namespace game {

namespace {
using engine::vehicle::MobileInputMode;
using engine::vehicle::Settings;

// The switch shows the scheme a press would change to.
void showScheme(MobileInputMode mode) {
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  refs.changeController->image->picture = mode == MobileInputMode::TouchButtons ? refs.steering : refs.arrows;
}
}  // namespace

void GamePlayBtns::onStart() { SetController(); }

void GamePlayBtns::SetController() {
  Settings::controllerType = engine::vehicle::ControllerType::Mobile;
  // Only the arrow buttons and the wheel are offered; any other mode becomes the wheel.
  if (Settings::mobileInputMode != MobileInputMode::TouchButtons) Settings::mobileInputMode = MobileInputMode::SteeringWheel;
  // Needed even when the mode was already valid, because the picture has not yet been matched to
  // the setting.
  showScheme(Settings::mobileInputMode);
}

void GamePlayBtns::ChangController() {
  SoundController::instance->normalBtnSound->play();
  // Tests for the arrow buttons alone, so any other mode turns into them and the next press brings
  // the wheel.
  Settings::mobileInputMode = Settings::mobileInputMode != MobileInputMode::TouchButtons ? MobileInputMode::TouchButtons
                                                                                       : MobileInputMode::SteeringWheel;
  showScheme(Settings::mobileInputMode);
}

void GamePlayBtns::changeCamera() {
  SoundController::instance->normalBtnSound->play();
  GamePlayReferences& refs = *GamePlayReferences::Instance;
  auto* camera = refs.freeLookCamera->getComponent<engine::vehicle::ChaseCamera>();
  // Without the component nothing is toggled and the hint stays as it was; the log names the
  // object to look at.
  if (!camera) {
    engine::log::error("GamePlayReferences.freeLookCamera (", refs.freeLookCamera->name(), ") has no ChaseCamera to switch");
    return;
  }
  camera->swipeToOrbit = !camera->swipeToOrbit;
  // Set from the new flag rather than toggled on its own, so hint and camera agree after each
  // press.
  refs.swipeImage->setActive(camera->swipeToOrbit);
}

void GamePlayBtns::describeControls(engine::TypeBuilder<GamePlayBtns>& t) {
  t.method("SetController", &GamePlayBtns::SetController)
      .method("ChangController", &GamePlayBtns::ChangController)
      .method("changeCamera", &GamePlayBtns::changeCamera);
}

}  // namespace game
