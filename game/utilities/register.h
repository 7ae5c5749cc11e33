/*
 * Declares the call that adds the utility components to the registry.
 */
#pragma once

namespace game {
void registerUtilityTypes();
}
