// Four wheels' numbers side by side, one wheel a lane. Every lane takes exactly the
// operations that the one-wheel arithmetic takes, in its order, so each wheel ends with
// the bits it would have had on its own; only the rounding-free parts (moving values,
// flipping signs, choosing) are done differently.
#pragma once

#include <LinearMath/btMatrix3x3.h>

#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

namespace engine::vehicle::detail {

struct Lanes {
#if defined(__SSE2__)
  __m128 v;
  static Lanes of(btScalar a, btScalar b, btScalar c, btScalar d) { return {_mm_setr_ps(a, b, c, d)}; }
  static Lanes all(btScalar a) { return {_mm_set1_ps(a)}; }
  void store(btScalar (&out)[4]) const { _mm_storeu_ps(out, v); }
  friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend Lanes operator/(Lanes a, Lanes b) { return {_mm_div_ps(a.v, b.v)}; }
  friend Lanes operator-(Lanes a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
  friend Lanes sqrt(Lanes a) { return {_mm_sqrt_ps(a.v)}; }
  // Per lane: `a > b ? yes : no` (false where either is a NaN).
  friend Lanes ifGreater(Lanes a, Lanes b, Lanes yes, Lanes no) {
    const __m128 m = _mm_cmpgt_ps(a.v, b.v);
    return {_mm_or_ps(_mm_and_ps(m, yes.v), _mm_andnot_ps(m, no.v))};
  }
#else
  btScalar v[4];
  static Lanes of(btScalar a, btScalar b, btScalar c, btScalar d) { return {{a, b, c, d}}; }
  static Lanes all(btScalar a) { return {{a, a, a, a}}; }
  void store(btScalar (&out)[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = v[i];
  }
  template <typename F>
  static Lanes each(F f) {
    Lanes out;
    for (int i = 0; i < 4; ++i) out.v[i] = f(i);
    return out;
  }
  friend Lanes operator+(Lanes a, Lanes b) {
    return each([&](int i) { return a.v[i] + b.v[i]; });
  }
  friend Lanes operator-(Lanes a, Lanes b) {
    return each([&](int i) { return a.v[i] - b.v[i]; });
  }
  friend Lanes operator*(Lanes a, Lanes b) {
    return each([&](int i) { return a.v[i] * b.v[i]; });
  }
  friend Lanes operator/(Lanes a, Lanes b) {
    return each([&](int i) { return a.v[i] / b.v[i]; });
  }
  friend Lanes operator-(Lanes a) {
    return each([&](int i) { return -a.v[i]; });
  }
  friend Lanes sqrt(Lanes a) {
    return each([&](int i) { return std::sqrt(a.v[i]); });
  }
  friend Lanes ifGreater(Lanes a, Lanes b, Lanes yes, Lanes no) {
    return each([&](int i) { return a.v[i] > b.v[i] ? yes.v[i] : no.v[i]; });
  }
#endif
};

// A vector per lane, with btVector3's arithmetic (scalar build) lane by lane.
struct Vec3Lanes {
  Lanes x, y, z;

  static Vec3Lanes all(const btVector3& a) {
    return {Lanes::all(a.x()), Lanes::all(a.y()), Lanes::all(a.z())};
  }
  friend Vec3Lanes operator+(const Vec3Lanes& a, const Vec3Lanes& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  friend Vec3Lanes operator-(const Vec3Lanes& a, const Vec3Lanes& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend Vec3Lanes operator-(const Vec3Lanes& a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3Lanes operator*(const Vec3Lanes& a, Lanes s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3Lanes operator*(const Vec3Lanes& a, const Vec3Lanes& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
  }
  Lanes dot(const Vec3Lanes& b) const { return x * b.x + y * b.y + z * b.z; }
  Lanes length2() const { return dot(*this); }
  Vec3Lanes cross(const Vec3Lanes& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }
  // btVector3::normalize: divided by the length as a multiplication by its inverse.
  Vec3Lanes normalized() const { return *this * (Lanes::all(1) / sqrt(length2())); }

  // Four vectors made lanes, and the lanes made vectors again (with the fourth coordinate
  // zero, as btVector3's own arithmetic leaves it).
  static Vec3Lanes of(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) {
#if defined(__SSE2__)
    __m128 r0 = _mm_loadu_ps(&a.x()), r1 = _mm_loadu_ps(&b.x()), r2 = _mm_loadu_ps(&c.x()),
           r3 = _mm_loadu_ps(&d.x());
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {{r0}, {r1}, {r2}};
#else
    return {Lanes::of(a.x(), b.x(), c.x(), d.x()), Lanes::of(a.y(), b.y(), c.y(), d.y()),
            Lanes::of(a.z(), b.z(), c.z(), d.z())};
#endif
  }
  void store(btVector3 (&out)[4]) const {
#if defined(__SSE2__)
    __m128 r0 = x.v, r1 = y.v, r2 = z.v, r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(&out[0][0], r0);
    _mm_storeu_ps(&out[1][0], r1);
    _mm_storeu_ps(&out[2][0], r2);
    _mm_storeu_ps(&out[3][0], r3);
#else
    for (int i = 0; i < 4; ++i) out[i].setValue(x.v[i], y.v[i], z.v[i]);
#endif
  }
};

// The same matrix in every lane, rows as btMatrix3x3 holds them.
struct Matrix3Lanes {
  Vec3Lanes row[3];
  static Matrix3Lanes all(const btMatrix3x3& m) {
    return {{Vec3Lanes::all(m[0]), Vec3Lanes::all(m[1]), Vec3Lanes::all(m[2])}};
  }
  // btMatrix3x3(q) for the turn q = (x, y, z, w) (its setRotation).
  static Matrix3Lanes rotation(Lanes x, Lanes y, Lanes z, Lanes w) {
    const Lanes s = Lanes::all(2) / (x * x + y * y + z * z + w * w);
    const Lanes xs = x * s, ys = y * s, zs = z * s;
    const Lanes wx = w * xs, wy = w * ys, wz = w * zs;
    const Lanes xx = x * xs, xy = x * ys, xz = x * zs;
    const Lanes yy = y * ys, yz = y * zs, zz = z * zs;
    const Lanes one = Lanes::all(1);
    return {{{one - (yy + zz), xy - wz, xz + wy},
             {xy + wz, one - (xx + zz), yz - wx},
             {xz - wy, yz + wx, one - (xx + yy)}}};
  }
  // m * v, v * m and m * n, as btMatrix3x3's operators take them.
  Vec3Lanes times(const Vec3Lanes& v) const { return {row[0].dot(v), row[1].dot(v), row[2].dot(v)}; }
  Vec3Lanes timesFromLeft(const Vec3Lanes& v) const {
    return {row[0].x * v.x + row[1].x * v.y + row[2].x * v.z,
            row[0].y * v.x + row[1].y * v.y + row[2].y * v.z,
            row[0].z * v.x + row[1].z * v.y + row[2].z * v.z};
  }
  Matrix3Lanes times(const Matrix3Lanes& n) const {
    return {{n.timesFromLeft(row[0]), n.timesFromLeft(row[1]), n.timesFromLeft(row[2])}};
  }
};

}  // namespace engine::vehicle::detail
