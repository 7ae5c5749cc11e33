// Small single-precision vector and quaternion types shared by every module.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2, Vec2) = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(float s, Vec3 a) { return a * s; }
  friend Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  friend bool operator==(Vec3, Vec3) = default;
  // Component-wise product, as scales combine.
  static Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
  float length() const { return std::sqrt(dot(*this, *this)); }
  Vec3 normalized() const {
    float l = length();
    return l > 0 ? *this / l : Vec3{};
  }
  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
};

// RGBA, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color, Color) = default;
};

#if defined(__SSE2__)
namespace detail {
// The four floats of `v` in the order `imm` picks, as a new register.
template <int imm>
inline __m128 lanes(__m128 v) {
  return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), imm));
}
// x, y, z of `v` with 0 in the fourth lane, and back.
inline __m128 lanes3(Vec3 v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }
inline Vec3 vec3Of(__m128 v) {
  return {_mm_cvtss_f32(v), _mm_cvtss_f32(lanes<_MM_SHUFFLE(1, 1, 1, 1)>(v)),
          _mm_cvtss_f32(lanes<_MM_SHUFFLE(2, 2, 2, 2)>(v))};
}
// Vec3::cross lane by lane, each lane in the scalar order; the fourth lane is w*w' - w*w'.
inline __m128 cross3(__m128 a, __m128 b) {
  constexpr int yzx = _MM_SHUFFLE(3, 0, 2, 1), zxy = _MM_SHUFFLE(3, 1, 0, 2);
  return _mm_sub_ps(_mm_mul_ps(lanes<yzx>(a), lanes<zxy>(b)), _mm_mul_ps(lanes<zxy>(a), lanes<yzx>(b)));
}
}  // namespace detail
#endif

// Unit quaternion (x, y, z, w).
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  static Quat identity() { return {}; }
  static Quat axisAngle(Vec3 axis, float radians);
  // Euler angles in degrees, applied as rotation = Ry(y) * Rx(x) * Rz(z).
  static Quat euler(Vec3 degrees);
  // Euler angles in degrees in the same order, each in [0, 360); pitch kept within ±90.
  Vec3 toEuler() const;
  // Shortest rotation from a to b, interpolated by t in 0..1.
  static Quat slerp(Quat a, Quat b, float t);
  static float angleDegrees(Quat a, Quat b);

  // Inline: rotation setters call it on their hot path.
  Quat normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n <= 0) return identity();
    return {x / n, y / n, z / n, w / n};
  }
  Quat inverse() const { return {-x, -y, -z, w}; }
  // v + w t + u × t with t = 2 u × v, u the vector part. Inline: world poses rotate through
  // every ancestor on each refresh.
  Vec3 rotate(Vec3 v) const {
#if defined(__SSE2__)
    // Lane by lane in the scalar order below, so the results are the same bits.
    __m128 u = _mm_loadu_ps(&x);
    __m128 a = detail::lanes3(v);
    __m128 t = detail::cross3(u, a);
    t = _mm_add_ps(t, t);  // 2 t exactly
    __m128 wt = _mm_mul_ps(detail::lanes<_MM_SHUFFLE(3, 3, 3, 3)>(u), t);
    return detail::vec3Of(_mm_add_ps(_mm_add_ps(a, wt), detail::cross3(u, t)));
#else
    Vec3 u{x, y, z};
    Vec3 t = 2.0f * Vec3::cross(u, v);
    return v + w * t + Vec3::cross(u, t);
#endif
  }
  friend Quat operator*(Quat a, Quat b) {
#if defined(__SSE2__)
    // Four lanes at once, each summed in the scalar order below, so the results are the
    // same bits; spinning parts compose a rotation every frame. The integer shuffle copies
    // as it shuffles, which saves the register moves of the float one on this hot path.
    __m128 va = _mm_loadu_ps(&a.x);
    __m128 vb = _mm_loadu_ps(&b.x);
    const __m128 neg1 = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 neg2 = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
    const __m128 neg3 = _mm_setr_ps(-0.0f, 0.0f, 0.0f, -0.0f);
    __m128 r = _mm_mul_ps(detail::lanes<_MM_SHUFFLE(3, 3, 3, 3)>(va), vb);
    r = _mm_add_ps(r, _mm_mul_ps(detail::lanes<_MM_SHUFFLE(0, 0, 0, 0)>(va),
                                 _mm_xor_ps(detail::lanes<_MM_SHUFFLE(0, 1, 2, 3)>(vb), neg1)));
    r = _mm_add_ps(r, _mm_mul_ps(detail::lanes<_MM_SHUFFLE(1, 1, 1, 1)>(va),
                                 _mm_xor_ps(detail::lanes<_MM_SHUFFLE(1, 0, 3, 2)>(vb), neg2)));
    r = _mm_add_ps(r, _mm_mul_ps(detail::lanes<_MM_SHUFFLE(2, 2, 2, 2)>(va),
                                 _mm_xor_ps(detail::lanes<_MM_SHUFFLE(2, 3, 0, 1)>(vb), neg3)));
    Quat out;
    _mm_storeu_ps(&out.x, r);
    return out;
#else
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
#endif
  }
  friend bool operator==(Quat, Quat) = default;
};

// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);

}  // namespace engine
