/*
 * Declares the call that registers the roadwork components.
 */
#pragma once

namespace game {
void registerRoadworkTypes();
}
