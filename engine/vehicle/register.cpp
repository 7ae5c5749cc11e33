/*
 * Adds five component types to the type registry, each under its class name; KeyboardDriving is a
 * system, which Vehicle requests from the engine when enabled.
 */
#include "engine/vehicle/register.h"

#include "engine/vehicle/chase_camera.h"
#include "engine/vehicle/driving_controls.h"
#include "engine/vehicle/steering_wheel.h"
#include "engine/vehicle/vehicle.h"
#include "engine/vehicle/wheel.h"

namespace engine::vehicle {
void registerTypes() {
  TypeRegistry::add<Vehicle>("Vehicle");
  TypeRegistry::add<Wheel>("Wheel");
  TypeRegistry::add<ChaseCamera>("ChaseCamera");
  TypeRegistry::add<DrivingControls>("DrivingControls");
  TypeRegistry::add<SteeringWheel>("SteeringWheel");
}
}  // namespace engine::vehicle
