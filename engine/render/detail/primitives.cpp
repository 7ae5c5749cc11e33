#include "engine/render/detail/primitives.h"

#include <cmath>
#include <numbers>

namespace engine::render::detail {
namespace {

constexpr int kSegments = 24;  // around round meshes
constexpr int kRings = 12;     // from pole to pole of a sphere

struct Builder {
  MeshData out;
  std::uint32_t add(Vec3 p, Vec3 n, Vec2 uv) {
    out.vertices.push_back({p, n.normalized(), uv});
    return static_cast<std::uint32_t>(out.vertices.size() - 1);
  }
  void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { out.indices.insert(out.indices.end(), {a, b, c}); }
  // A flat four-cornered face, corners in order around it.
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    Vec3 n = Vec3::cross(b - a, d - a);
    std::uint32_t i = add(a, n, {0, 0}), j = add(b, n, {1, 0}), k = add(c, n, {1, 1}), l = add(d, n, {0, 1});
    tri(i, j, k);
    tri(i, k, l);
  }
  void triangle(Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n = Vec3::cross(b - a, c - a);
    tri(add(a, n, {0, 0}), add(b, n, {1, 0}), add(c, n, {0.5f, 1}));
  }
  // A flat disc at height y facing up (+1) or down (-1).
  void disc(float y, float radius, float facing) {
    std::uint32_t centre = add({0, y, 0}, {0, facing, 0}, {0.5f, 0.5f});
    for (int i = 0; i <= kSegments; ++i) {
      float a = 2 * std::numbers::pi_v<float> * float(i) / kSegments;
      float c = std::cos(a), s = std::sin(a);
      std::uint32_t v = add({c * radius, y, s * radius}, {0, facing, 0}, {0.5f + c * 0.5f, 0.5f + s * 0.5f});
      if (i > 0) tri(centre, v - 1, v);
    }
  }
  // The side of a round mesh from (y0, r0) to (y1, r1); normals lean with the slope.
  void side(float y0, float r0, float y1, float r1) {
    float slope = (r0 - r1) / (y1 - y0);
    for (int i = 0; i <= kSegments; ++i) {
      float a = 2 * std::numbers::pi_v<float> * float(i) / kSegments;
      float c = std::cos(a), s = std::sin(a);
      Vec3 n{c, slope, s};
      float u = float(i) / kSegments;
      std::uint32_t lo = add({c * r0, y0, s * r0}, n, {u, 0});
      std::uint32_t hi = add({c * r1, y1, s * r1}, n, {u, 1});
      if (i > 0) {
        tri(lo - 2, lo, hi);
        tri(lo - 2, hi, hi - 2);
      }
    }
  }
  // Rings of a sphere of `radius` around (0, centreY, 0), from latitude a0 to a1 (radians,
  // -pi/2 south pole .. pi/2 north pole).
  void sphere(float radius, float centreY, float a0, float a1, int rings) {
    std::uint32_t base = static_cast<std::uint32_t>(out.vertices.size());
    for (int r = 0; r <= rings; ++r) {
      float lat = a0 + (a1 - a0) * float(r) / float(rings);
      for (int i = 0; i <= kSegments; ++i) {
        float lon = 2 * std::numbers::pi_v<float> * float(i) / kSegments;
        Vec3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
        add({n.x * radius, centreY + n.y * radius, n.z * radius}, n,
            {float(i) / kSegments, float(r) / float(rings)});
      }
    }
    const std::uint32_t row = kSegments + 1;
    for (int r = 0; r < rings; ++r)
      for (int i = 0; i < kSegments; ++i) {
        std::uint32_t a = base + std::uint32_t(r) * row + std::uint32_t(i), b = a + row;
        tri(a, b, b + 1);
        tri(a, b + 1, a + 1);
      }
  }
};

}  // namespace

MeshData primitive(Mesh mesh) {
  Builder b;
  const float h = 0.5f;
  switch (mesh) {
    case Mesh::Cube:
      b.quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});
      b.quad({h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h});
      b.quad({h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h});
      b.quad({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h});
      b.quad({-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h});
      b.quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});
      break;
    case Mesh::Sphere:
      b.sphere(h, 0, -std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 2, kRings);
      break;
    case Mesh::Capsule: {
      // Radius a quarter of the height, so the capsule fills the unit cube's height.
      float r = 0.25f;
      b.sphere(r, -h + r, -std::numbers::pi_v<float> / 2, 0, kRings / 2);
      b.side(-h + r, r, h - r, r);
      b.sphere(r, h - r, 0, std::numbers::pi_v<float> / 2, kRings / 2);
      break;
    }
    case Mesh::Cylinder:
      b.side(-h, h, h, h);
      b.disc(h, h, 1);
      b.disc(-h, h, -1);
      break;
    case Mesh::Cone:
      b.side(-h, h, h, 0);
      b.disc(-h, h, -1);
      break;
    case Mesh::Plane:
      b.quad({-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h});
      break;
    case Mesh::Quad:
      b.quad({-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0});
      break;
    case Mesh::Wedge:
      b.quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});  // base
      b.quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});      // tall back face at +Z
      b.quad({-h, -h, -h}, {-h, h, h}, {h, h, h}, {h, -h, -h});    // the slope
      b.triangle({-h, -h, -h}, {-h, -h, h}, {-h, h, h});
      b.triangle({h, -h, -h}, {h, h, h}, {h, -h, h});
      break;
  }
  return std::move(b.out);
}

}  // namespace engine::render::detail
