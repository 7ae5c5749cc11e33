// Leaving the game: the engine finishes the current frame, then every live component gets
// onQuit and the runner stops.
#pragma once

namespace engine::device {

void quit();

}  // namespace engine::device
