// Scene-file names of the analytics components.
#pragma once

namespace game {

// Analytics has no scene components (everything goes through the static Analytics); this
// keeps the game's registration the same for every module.
void registerAnalyticsTypes();

}  // namespace game
