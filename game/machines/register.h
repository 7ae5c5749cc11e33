// Scene-file names of the slider-driven joints.
#pragma once

namespace game {

void registerMachineTypes();

}  // namespace game
