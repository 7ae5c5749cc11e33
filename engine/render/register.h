#pragma once

namespace engine::render {
// Registers the rendering components for scene files.
void registerTypes();
}  // namespace engine::render
