// Scene-file names of the in-game panel components, and the registration of every game
// component type for the scene loader (this module sits above the others it names).
#pragma once

namespace game {

void registerPanelTypes();

// Registers the component types of every game module and the game's content rules for
// the check; the app calls it once at start.
void registerTypes();

}  // namespace game
