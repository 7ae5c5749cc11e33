/*
 * Calls the ui, physics, audio, render, device and vehicle modules' own registration functions in
 * turn, so that one call covers all six of them.
 */
#include "engine/content/register_types.h"

#include "engine/audio/register.h"
#include "engine/device/register.h"
#include "engine/physics/register.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "engine/vehicle/register.h"

namespace engine::content {

void registerEngineTypes() {
  ui::registerTypes();
  physics::registerTypes();
  audio::registerTypes();
  render::registerTypes();
  device::registerTypes();
  vehicle::registerTypes();
}

}  // namespace engine::content
