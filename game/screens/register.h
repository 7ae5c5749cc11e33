// What the front-end screens offer the scene loader and the script runner.
#pragma once

namespace game {

// The front-end screens' components, and the set-up value that lets input scripts choose
// the level ("values": {"SelectedLevel": 3}) as level selection would.
void registerScreenTypes();

}  // namespace game
