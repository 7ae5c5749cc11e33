#include "engine/core/math.h"

#include <algorithm>
#include <numbers>

namespace engine {
namespace {
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;
}  // namespace

float wrapDegrees(float degrees) {
  double d = static_cast<double>(degrees);
  // fmod leaves anything within a turn as it is, exactly; the joints wrap angles every step.
  if (!(std::fabs(d) < 360.0)) d = std::fmod(d, 360.0);
  if (d < 0) d += 360.0;
  float f = static_cast<float>(d);
  // fmod of a tiny negative number rounds up to exactly 360 in float.
  return f >= 360.0f ? 0.0f : f;
}

Quat Quat::axisAngle(Vec3 axis, float radians) {
  Vec3 a = axis.normalized();
  double h = radians * 0.5;
  float s = static_cast<float>(std::sin(h));
  return Quat{a.x * s, a.y * s, a.z * s, static_cast<float>(std::cos(h))};
}

Quat Quat::euler(Vec3 deg) {
  auto half = [](float d, double& s, double& c) {
    double h = d * kDegToRad * 0.5;
    // sin(±0) is ±0 and cos(±0) is 1 exactly; a turn about one or two axes skips the call.
    if (h == 0) {
      s = h;
      c = 1;
      return;
    }
    s = std::sin(h);
    c = std::cos(h);
  };
  double sy, cy, sx, cx, sz, cz;
  half(deg.y, sy, cy);
  half(deg.x, sx, cx);
  half(deg.z, sz, cz);
  // qy * qx * qz expanded in double precision.
  double w = cy * cx * cz + sy * sx * sz;
  double x = cy * sx * cz + sy * cx * sz;
  double y = sy * cx * cz - cy * sx * sz;
  double z = cy * cx * sz - sy * sx * cz;
  return Quat{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
              static_cast<float>(w)};
}

Vec3 Quat::toEuler() const {
  double qx = x, qy = y, qz = z, qw = w;
  double n = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  // The matrix entries assume unit length. An all-zero quaternion skips the division and comes out
  // as zero angles.
  if (n > 0) { qx /= n; qy /= n; qz /= n; qw /= n; }
  // Rotation matrix entries needed for R = Ry * Rx * Rz.
  double m02 = 2 * (qx * qz + qw * qy);
  double m12 = 2 * (qy * qz - qw * qx);
  double m22 = 1 - 2 * (qx * qx + qy * qy);
  double m10 = 2 * (qx * qy + qw * qz);
  double m11 = 1 - 2 * (qx * qx + qz * qz);
  double m00 = 1 - 2 * (qy * qy + qz * qz);
  double m20 = 2 * (qx * qz - qw * qy);
  // Rounding can push the sine slightly past 1, where asin returns NaN. Pitch spans -90 to 90
  // before wrapping, so -30 is returned as 330.
  double pitch = std::asin(std::clamp(-m12, -1.0, 1.0));
  double yaw, roll;
  // Near a pitch of 90 or -90 degrees, m02 and m22 both approach zero and their atan2 would be
  // mostly rounding noise.
  if (std::abs(m12) < 0.9999999) {
    yaw = std::atan2(m02, m22);
    roll = std::atan2(m10, m11);
  } else {
    // Gimbal lock: the roll folds into the yaw.
    yaw = std::atan2(-m20, m00);
    roll = 0;
  }
  return {wrapDegrees(static_cast<float>(pitch * kRadToDeg)),
          wrapDegrees(static_cast<float>(yaw * kRadToDeg)),
          wrapDegrees(static_cast<float>(roll * kRadToDeg))};
}

Quat Quat::slerp(Quat a, Quat b, float t) {
  double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  double wa, wb;
  // For nearly equal rotations sin(theta) nears zero and the division below would fail, so the
  // weights are linear and the final normalisation restores unit length.
  if (dot > 0.9995) {
    wa = 1 - t;
    wb = t;
  } else {
    double theta = std::acos(dot);
    double s = std::sin(theta);
    wa = std::sin((1 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Quat{static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
              static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)}
      .normalized();
}

float Quat::angleDegrees(Quat a, Quat b) {
  // atan2 of the difference rotation stays exact for small angles, where acos does not.
  Quat d = a.inverse() * b;
  // Taking the absolute w treats d and -d alike and keeps the result within 0 to 180: a w of -1
  // gives 0, not 360.
  double v = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  return static_cast<float>(2.0 * std::atan2(v, std::abs(double(d.w))) * kRadToDeg);
}

}  // namespace engine
