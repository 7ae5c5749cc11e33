// Scene-file names of the level-play components.
#pragma once

namespace game {

void registerLevelTypes();

}  // namespace game
