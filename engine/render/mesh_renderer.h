// Draws one primitive mesh with a material; the component's enabled flag switches it.
#pragma once

#include "engine/core/describe.h"
#include "engine/render/material.h"

namespace engine::render {

// Every mesh fits the unit cube around the object's origin (scale sizes it): a cube, a
// sphere of diameter 1, a cylinder and a cone along +Y, a capsule along +Y half as wide as
// it is tall (radius 0.25), a plane in XZ facing
// +Y, a quad in XY facing -Z, and a wedge that rises from the -Z edge of its base to its
// +Z top edge (a ramp).
enum class Mesh { Cube, Sphere, Capsule, Cylinder, Plane, Quad, Cone, Wedge };

class MeshRenderer : public Component {
 public:
  Mesh mesh = Mesh::Cube;
  Material material;

  static void describe(TypeBuilder<MeshRenderer>& t);
};

}  // namespace engine::render
