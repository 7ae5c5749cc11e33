#include "engine/vehicle/register.h"

#include "engine/vehicle/chase_camera.h"
#include "engine/vehicle/vehicle.h"
#include "engine/vehicle/wheel.h"

namespace engine::vehicle {
void registerTypes() {
  TypeRegistry::add<Vehicle>("Vehicle");
  TypeRegistry::add<Wheel>("Wheel");
  TypeRegistry::add<ChaseCamera>("ChaseCamera");
}
}  // namespace engine::vehicle
