// The mixer's sound through SDL's audio device.
#pragma once

#include <memory>

#include "engine/audio/mixer.h"

namespace engine::platform {

// The default audio device as a mixer backend; nullptr (with an info line) when the
// machine has none, so the game plays on in silence.
std::unique_ptr<audio::Backend> openAudioDevice();

}  // namespace engine::platform
