#pragma once

namespace engine::audio {
// Registers the audio components for scene files.
void registerTypes();
}  // namespace engine::audio
