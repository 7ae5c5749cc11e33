/*
 * Provides the module's registration call, which does nothing and returns.
 */
#include "engine/device/register.h"

namespace engine::device {
void registerTypes() {}
}  // namespace engine::device
