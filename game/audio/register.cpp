#include "game/audio/register.h"

#include "engine/core/describe.h"
#include "game/audio/bgm_loop.h"
#include "game/audio/sound_controller.h"

namespace game {

void registerAudioTypes() {
  engine::TypeRegistry::add<BGMLoop>("BGMLoop");
  engine::TypeRegistry::add<SoundController>("SoundController");
}

}  // namespace game
