// Scene-file names of the in-game panel components, and the registration of every game
// component type for the scene loader (this module sits above the others it names).
#pragma once

namespace game {

void registerPanelTypes();

// Registers the component types of every game module; the app calls it once at start.
void registerTypes();

}  // namespace game
