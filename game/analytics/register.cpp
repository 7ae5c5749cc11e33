#include "game/analytics/register.h"

namespace game {

void registerAnalyticsTypes() {}

}  // namespace game
