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

#include <vector>

namespace engine::vehicle::detail {

// Bullet's quaternion for a turn about `axis` (btQuaternion(axis, angle)), to the bit. A
// wheel that is not steered turns by zero, whose sine and cosine are known exactly, so the
// library calls are skipped for it.
inline btQuaternion turnAbout(const btVector3& axis, btScalar angle) {
  btScalar half = angle * btScalar(0.5);
  btScalar sine = half == 0 ? half : btSin(half);
  btScalar cosine = half == 0 ? btScalar(1) : btCos(half);
  btScalar s = sine / axis.length();
  return {axis.x() * s, axis.y() * s, axis.z() * s, cosine};
}

class VehicleUpdate {
 public:
  // The vehicle's wheels are all added; its rays go to `raycaster`.
  VehicleUpdate(btRaycastVehicle& vehicle, btVehicleRaycaster& raycaster);

  void run(btScalar step);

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
};

}  // namespace engine::vehicle::detail
