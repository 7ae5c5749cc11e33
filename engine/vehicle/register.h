#pragma once

namespace engine::vehicle {
// Registers Vehicle, Wheel and ChaseCamera for scene files.
void registerTypes();
}  // namespace engine::vehicle
