// Scene-file names of the advertising components.
#pragma once

namespace game {

void registerAdsTypes();

}  // namespace game
