// The front-end screens ask for the banner a moment after they come up.
#pragma once

#include "engine/core/routine.h"

namespace game {

// Waits `seconds` of game time, then asks the ad manager for the banner.
engine::Routine showBannerAfter(double seconds);

}  // namespace game
