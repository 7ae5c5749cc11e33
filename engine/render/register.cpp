/*
 * Adds three components to the type registry under fixed names, which have to match the type names
 * scene files use.
 */
#include "engine/render/register.h"

#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"

namespace engine::render {
void registerTypes() {
  TypeRegistry::add<Camera>("Camera");
  TypeRegistry::add<MeshRenderer>("MeshRenderer");
  TypeRegistry::add<Particles>("Particles");
}
}  // namespace engine::render
