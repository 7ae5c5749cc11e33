// Vertex data of the primitive meshes (see Mesh), made once on the CPU and handed to the GPU.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh_renderer.h"

namespace engine::render::detail {

struct Vertex {
  Vec3 position;
  Vec3 normal;  // unit length
  Vec2 uv;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles
};

MeshData primitive(Mesh mesh);

}  // namespace engine::render::detail
