// Scene-file names of the audio components.
#pragma once

namespace game {

void registerAudioTypes();

}  // namespace game
