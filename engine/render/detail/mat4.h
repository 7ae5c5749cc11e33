// Column-major 4x4 matrices for the OpenGL renderer (the layout glUniformMatrix4fv takes).
#pragma once

#include <array>
#include <cmath>

#include "engine/core/math.h"

namespace engine::render::detail {

struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& at(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
  float at(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
  const float* data() const { return m.data(); }

  friend Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, col);
        r.at(row, col) = s;
      }
    return r;
  }
  Vec3 transformPoint(Vec3 p) const {
    float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
    float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
    float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
    float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
    return w != 0 ? Vec3{x / w, y / w, z / w} : Vec3{x, y, z};
  }

  // Translation, rotation, then scale: an object's pose.
  static Mat4 pose(Vec3 t, Quat q, Vec3 s) {
    Vec3 x = q.rotate({s.x, 0, 0}), y = q.rotate({0, s.y, 0}), z = q.rotate({0, 0, s.z});
    Mat4 r;
    r.at(0, 0) = x.x, r.at(1, 0) = x.y, r.at(2, 0) = x.z;
    r.at(0, 1) = y.x, r.at(1, 1) = y.y, r.at(2, 1) = y.z;
    r.at(0, 2) = z.x, r.at(1, 2) = z.y, r.at(2, 2) = z.z;
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
    return r;
  }
  // The view of an eye at `eye` turned by `q`; the camera looks along its +Z, as in the game.
  static Mat4 view(Vec3 eye, Quat q) {
    // The game's world is left-handed (+Z ahead) and OpenGL's view looks along -Z, so the
    // depth axis is mirrored; faces are therefore drawn without culling.
    Quat inv = q.inverse();
    Vec3 x = inv.rotate({1, 0, 0}), y = inv.rotate({0, 1, 0}), z = inv.rotate({0, 0, 1});
    Mat4 r;
    r.at(0, 0) = x.x, r.at(0, 1) = y.x, r.at(0, 2) = z.x;
    r.at(1, 0) = x.y, r.at(1, 1) = y.y, r.at(1, 2) = z.y;
    r.at(2, 0) = -x.z, r.at(2, 1) = -y.z, r.at(2, 2) = -z.z;
    Vec3 t = inv.rotate(-eye);
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = -t.z;
    return r;
  }
  static Mat4 perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
    float f = 1.0f / std::tan(fovYDegrees * 3.14159265f / 360.0f);
    Mat4 r;
    r.m.fill(0);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = (farClip + nearClip) / (nearClip - farClip);
    r.at(2, 3) = 2 * farClip * nearClip / (nearClip - farClip);
    r.at(3, 2) = -1;
    return r;
  }
  static Mat4 ortho(float left, float right, float bottom, float top, float nearClip, float farClip) {
    Mat4 r;
    r.at(0, 0) = 2 / (right - left);
    r.at(1, 1) = 2 / (top - bottom);
    r.at(2, 2) = -2 / (farClip - nearClip);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(farClip + nearClip) / (farClip - nearClip);
    return r;
  }
  // Looks from `eye` towards `target` along -Z (for the sun's shadow map).
  static Mat4 lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 f = (target - eye).normalized();
    Vec3 s = Vec3::cross(f, up).normalized();
    Vec3 u = Vec3::cross(s, f);
    Mat4 r;
    r.at(0, 0) = s.x, r.at(0, 1) = s.y, r.at(0, 2) = s.z;
    r.at(1, 0) = u.x, r.at(1, 1) = u.y, r.at(1, 2) = u.z;
    r.at(2, 0) = -f.x, r.at(2, 1) = -f.y, r.at(2, 2) = -f.z;
    r.at(0, 3) = -Vec3::dot(s, eye);
    r.at(1, 3) = -Vec3::dot(u, eye);
    r.at(2, 3) = Vec3::dot(f, eye);
    return r;
  }
};

}  // namespace engine::render::detail
