// What the front-end screens offer the scene loader and the script runner.
#pragma once

namespace game {

// Lets input scripts choose the level ("values": {"SelectedLevel": 3}) as level selection
// would before the gameplay scene loads.
void registerScreenTypes();

}  // namespace game
