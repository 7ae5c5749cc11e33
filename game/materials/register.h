// Scene-file names of the load-handling components.
#pragma once

namespace game {

void registerMaterialTypes();

}  // namespace game
