/*
 * Starts the shared tipping routine with its own limit and a callback that reports the task. The
 * dropping sound is started right after the routine, so it accompanies the tipping instead of
 * waiting for the gate.
 */
#include "game/materials/unload_stones.h"

#include "engine/audio/source.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"
#include "game/materials/dumper_body.h"

namespace game {

namespace {
constexpr float kStonesLimit = 340;
}

void unloadStones::unload() {
  SoundController& sound = *SoundController::instance;
  sound.normalBtnSound->play();
  startRoutine(dumper::tipToLimit(dumper, kStonesLimit, [] { Level::instance->taskComplete(); }));
  sound.stoneDroppingSound->play();
}

void unloadStones::describe(engine::TypeBuilder<unloadStones>& t) {
  t.field("dumper", &unloadStones::dumper).method("unload", &unloadStones::unload);
}

}  // namespace game
