#pragma once

namespace engine::ui {
// Registers the user-interface components for scene files.
void registerTypes();
}  // namespace engine::ui
