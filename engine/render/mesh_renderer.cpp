/*
 * Describes a mesh renderer's two fields to the type system, giving each mesh shape a text name; a
 * new shape needs its entry added here.
 */
#include "engine/render/mesh_renderer.h"

namespace engine::render {

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh,
          {{"cube", Mesh::Cube},
           {"sphere", Mesh::Sphere},
           {"capsule", Mesh::Capsule},
           {"cylinder", Mesh::Cylinder},
           {"plane", Mesh::Plane},
           {"quad", Mesh::Quad},
           {"cone", Mesh::Cone},
           {"wedge", Mesh::Wedge}})
      .field("material", &MeshRenderer::material);
}

}  // namespace engine::render
