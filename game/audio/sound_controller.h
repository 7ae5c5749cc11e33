// The gameplay scene's sounds: the gameplay music and every named effect source, reached by
// the gameplay components through `SoundController::instance`.
#pragma once

#include "engine/audio/source.h"
#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"

namespace game {

class SoundController : public engine::Component {
 public:
  // The controller of the loaded gameplay scene; the last one created wins.
  static engine::Ref<SoundController> instance;

  using SourceRef = engine::Ref<engine::audio::Source>;
  SourceRef normalBtnSound;  // the button click
  SourceRef levelCompleteSound;
  SourceRef levelFailedSound;
  SourceRef gamePlayBGM;  // the gameplay music; expected not to start by itself
  SourceRef lifterMovSound;
  SourceRef concreteBlockDropping;
  SourceRef singleStonePickingSound;
  SourceRef stoneDroppingSound;
  SourceRef bricksPickingSound;
  SourceRef concreteDroppingSound;
  SourceRef concretePickingSound;
  SourceRef containerAttach;
  SourceRef ContainerDropping;
  SourceRef gravelDroppingSound;
  SourceRef gravelPickingSound;
  SourceRef craneArmWorking;
  SourceRef craneArmPicker;

  // Starts the gameplay music (once; later calls only set it) at half volume through the
  // listener pause, but only when the music switch is exactly on: unlike the menu music, a
  // switch never set does not count here.
  void GamePlayMusicOn();
  // Turns the gameplay music down to silence without stopping it.
  void GamePlayMusicOff();

  void onCreate() override;
  void onStart() override;

  static void describe(engine::TypeBuilder<SoundController>& t);
};

}  // namespace game
