/*
 * Makes Source available to scene files under the type name SoundSource.
 */
#include "engine/audio/register.h"

#include "engine/audio/source.h"

namespace engine::audio {
void registerTypes() { TypeRegistry::add<Source>("SoundSource"); }
}  // namespace engine::audio
