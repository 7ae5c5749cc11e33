// Draws one primitive mesh with a material; the component's enabled flag switches it.
#pragma once

#include "engine/core/describe.h"
#include "engine/render/material.h"

namespace engine::render {

enum class Mesh { Cube, Sphere, Capsule, Cylinder, Plane, Quad };

class MeshRenderer : public Component {
 public:
  Mesh mesh = Mesh::Cube;
  Material material;

  static void describe(TypeBuilder<MeshRenderer>& t);
};

}  // namespace engine::render
