// Adapted from Bullet Physics' btRaycastVehicle, which carries this notice:
//
//   Copyright (c) 2005 Erwin Coumans https://bulletphysics.org
//
//   Permission to use, copy, modify, distribute and sell this software
//   and its documentation for any purpose is hereby granted without fee,
//   provided that the above copyright notice appear in all copies.
//   Erwin Coumans makes no representations about the suitability
//   of this software for any purpose.
//   It is provided "as is" without express or implied warranty.
//
// One physics step of a Bullet raycast vehicle, as btRaycastVehicle::updateVehicle does it:
// the same arithmetic in the same order, so the chassis and the wheels end the step with
// the same bits. It leaves out what nothing reads: Bullet's wheel world transforms (only
// their axles, and only for wheels on the ground, feed the tyre friction), the twice-made
// wheel frames, the speed it keeps for itself, and the terms of its fixed ground body,
// which has no mass and never moves.
#pragma once

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::vehicle::detail {

// The sine and cosine of half a turn's angle, as Bullet's quaternion for the turn takes
// them, kept for the angle (by its bits) they were last worked out for: an angle held from
// step to step, or met again in the same step, takes the library calls once. A wheel that
// is not steered turns by zero, whose sine and cosine are known exactly, so the library
// calls are skipped for it.
class HalfTurn {
 public:
  const HalfTurn& by(btScalar angle) {
    if (std::bit_cast<std::uint32_t>(angle) != std::bit_cast<std::uint32_t>(angle_)) {
      angle_ = angle;
      const btScalar half = angle * btScalar(0.5);
      sine_ = half == 0 ? half : btSin(half);
      cosine_ = half == 0 ? btScalar(1) : btCos(half);
    }
    return *this;
  }
  btScalar sine() const { return sine_; }
  btScalar cosine() const { return cosine_; }

 private:
  btScalar angle_ = 0, sine_ = 0, cosine_ = 1;
};

// Bullet's quaternion for a turn about `axis` (btQuaternion(axis, angle)), to the bit.
inline btQuaternion turnAbout(const btVector3& axis, const HalfTurn& turn) {
  btScalar s = turn.sine() / axis.length();
  return {axis.x() * s, axis.y() * s, axis.z() * s, turn.cosine()};
}
inline btQuaternion turnAbout(const btVector3& axis, btScalar angle) { return turnAbout(axis, HalfTurn().by(angle)); }

class VehicleUpdate {
 public:
  // The vehicle's wheels are all added; its rays go to `raycaster`.
  VehicleUpdate(btRaycastVehicle& vehicle, btVehicleRaycaster& raycaster);

  void run(btScalar step);
  // The half angle of the wheel's spin, for its turn by that spin: -m_rotation about its axle.
  const HalfTurn& spinOf(int wheel) {
    return spinTurns_[static_cast<std::size_t>(wheel)].by(-vehicle_.m_wheelInfo[wheel].m_rotation);
  }

 private:
  // `before`: the wheel cast just before this one this step, if any.
  void castRay(btWheelInfo& wheel, const btWheelInfo* before);
  void updateSuspension();
  void updateFriction(btScalar step);
  // For the wheels first .. first + n - 1 (n at most kLanes), those on the ground: the
  // directions of their axles and of rolling along the ground, their sideways impulses,
  // and their rolling impulse denominators and speeds.
  void tyres(int first, int n);
  static constexpr int kLanes = 4;

  btRaycastVehicle& vehicle_;
  btVehicleRaycaster& raycaster_;
  btRigidBody& chassis_;
  btRigidBody& ground_;  // Bullet's fixed body, what the wheels push against
  std::vector<btVector3> forward_, axle_;
  std::vector<btScalar> forwardImpulse_, sideImpulse_;
  std::vector<btScalar> rollingDenominator_, rollingSpeed_;
  std::vector<HalfTurn> steeringTurns_, spinTurns_;
};

}  // namespace engine::vehicle::detail
