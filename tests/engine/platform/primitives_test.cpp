#include "engine/render/detail/primitives.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Vec3;
using engine::render::Mesh;
using engine::render::detail::primitive;

struct Case {
  Mesh mesh;
  const char* name;
  bool flat;       // open surface: its normals all point one way
  Vec3 flatNormal;
  Vec3 extent{1, 1, 1};  // size along each axis
};
// Test names carry the mesh's name; without this the runner would print the case's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PrimitiveTest : public ::testing::TestWithParam<Case> {};

// Every mesh fills the unit cube around its origin, its triangles index real vertices,
// and its normals are unit length and point out of the solid (or along the flat side),
// which the lighting relies on.
TEST_P(PrimitiveTest, FitsTheUnitCubeWithOutwardNormals) {
  const Case& c = GetParam();
  auto data = primitive(c.mesh);
  ASSERT_FALSE(data.vertices.empty());
  ASSERT_EQ(data.indices.size() % 3, 0u);
  for (auto i : data.indices) ASSERT_LT(i, data.vertices.size());
  float lo[3] = {1, 1, 1}, hi[3] = {-1, -1, -1};
  for (auto& v : data.vertices) {
    float p[3] = {v.position.x, v.position.y, v.position.z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    EXPECT_NEAR(v.normal.length(), 1.0f, 1e-4f) << c.name;
    if (c.flat) {
      EXPECT_NEAR(Vec3::dot(v.normal, c.flatNormal), 1.0f, 1e-4f) << c.name;
    } else {
      // Convex solids around the origin: the normal never faces the centre.
      EXPECT_GE(Vec3::dot(v.normal, v.position), -1e-4f) << c.name << " at " << v.position.x << ","
                                                          << v.position.y << "," << v.position.z;
    }
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(lo[k], -0.5f - 1e-4f) << c.name;
    EXPECT_LE(hi[k], 0.5f + 1e-4f) << c.name;
  }
  // Solids reach the faces of the cube; a plane or quad is flat along its normal.
  float extent[3] = {c.extent.x, c.extent.y, c.extent.z};
  for (int k = 0; k < 3; ++k) {
    float along[3] = {c.flatNormal.x, c.flatNormal.y, c.flatNormal.z};
    if (c.flat && along[k] != 0) continue;
    EXPECT_NEAR(hi[k] - lo[k], extent[k], 1e-4f) << c.name << " axis " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Meshes, PrimitiveTest,
                         ::testing::Values(Case{Mesh::Cube, "cube", false, {}}, Case{Mesh::Sphere, "sphere", false, {}},
                                           Case{Mesh::Capsule, "capsule", false, {}, {0.5f, 1, 0.5f}},
                                           Case{Mesh::Cylinder, "cylinder", false, {}},
                                           Case{Mesh::Cone, "cone", false, {}}, Case{Mesh::Wedge, "wedge", false, {}},
                                           Case{Mesh::Plane, "plane", true, {0, 1, 0}},
                                           Case{Mesh::Quad, "quad", true, {0, 0, -1}}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
