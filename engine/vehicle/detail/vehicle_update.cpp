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
#include "engine/vehicle/detail/vehicle_update.h"

#include <LinearMath/btMinMax.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/vehicle/detail/wheel_lanes.h"

namespace engine::vehicle::detail {

namespace {
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Bit for bit: the same bits make the same arithmetic, where equal values (0 and -0) may not.
bool sameBits(const btVector3& a, const btVector3& b) {
  return std::memcmp(&a, &b, 3 * sizeof(btScalar)) == 0;
}

// Bullet's matrices for turns about `axis`, lane by lane (btQuaternion(axis, angle) made a
// btMatrix3x3), from the sines and cosines of the half angles.
Matrix3Lanes turnsAbout(const Vec3Lanes& axis, const HalfTurn* (&turns)[4]) {
  const Lanes s = Lanes::of(turns[0]->sine(), turns[1]->sine(), turns[2]->sine(), turns[3]->sine()) /
                  sqrt(axis.length2());
  return Matrix3Lanes::rotation(
      axis.x * s, axis.y * s, axis.z * s,
      Lanes::of(turns[0]->cosine(), turns[1]->cosine(), turns[2]->cosine(), turns[3]->cosine()));
}

// Up to four wheels in a row, their values in lanes; a lane without a wheel repeats the
// last one.
class WheelSet {
 public:
  WheelSet(const btAlignedObjectArray<btWheelInfo>& wheels, int first, int n) {
    for (int lane = 0; lane < 4; ++lane) wheel_[lane] = &wheels[first + std::min(lane, n - 1)];
  }
  const btWheelInfo& operator[](int lane) const { return *wheel_[lane]; }
  Lanes lanes(btScalar btWheelInfo::*field) const {
    return Lanes::of(wheel_[0]->*field, wheel_[1]->*field, wheel_[2]->*field, wheel_[3]->*field);
  }
  Vec3Lanes vectors(btVector3 btWheelInfo::*field) const {
    return Vec3Lanes::of(wheel_[0]->*field, wheel_[1]->*field, wheel_[2]->*field, wheel_[3]->*field);
  }
  Vec3Lanes vectors(btVector3 btWheelInfo::RaycastInfo::*field) const {
    return Vec3Lanes::of(wheel_[0]->m_raycastInfo.*field, wheel_[1]->m_raycastInfo.*field,
                         wheel_[2]->m_raycastInfo.*field, wheel_[3]->m_raycastInfo.*field);
  }

 private:
  const btWheelInfo* wheel_[4];
};

// Bullet hands its fixed body only to actions.
struct FixedBody : btActionInterface {
  static btRigidBody& get() { return getFixedBody(); }
};
}  // namespace

VehicleUpdate::VehicleUpdate(btRaycastVehicle& vehicle, btVehicleRaycaster& raycaster)
    : vehicle_(vehicle), raycaster_(raycaster), chassis_(*vehicle.getRigidBody()), ground_(FixedBody::get()) {
  const std::size_t count = at(vehicle.getNumWheels());
  forward_.resize(count);
  axle_.resize(count);
  forwardImpulse_.resize(count);
  sideImpulse_.resize(count);
  rollingDenominator_.resize(count);
  rollingSpeed_.resize(count);
  steeringTurns_.resize(count);
  spinTurns_.resize(count);
}

void VehicleUpdate::castRay(btWheelInfo& wheel, const btWheelInfo* before) {
  btWheelInfo::RaycastInfo& ray = wheel.m_raycastInfo;
  const btTransform& chassis = chassis_.getCenterOfMassTransform();
  ray.m_isInContact = false;
  ray.m_hardPointWS = chassis(wheel.m_chassisConnectionPointCS);
  // Wheels mounted alike, as a machine's usually are, point the same way in the world.
  if (before && sameBits(before->m_wheelDirectionCS, wheel.m_wheelDirectionCS))
    ray.m_wheelDirectionWS = before->m_raycastInfo.m_wheelDirectionWS;
  else
    ray.m_wheelDirectionWS = chassis.getBasis() * wheel.m_wheelDirectionCS;
  if (before && sameBits(before->m_wheelAxleCS, wheel.m_wheelAxleCS))
    ray.m_wheelAxleWS = before->m_raycastInfo.m_wheelAxleWS;
  else
    ray.m_wheelAxleWS = chassis.getBasis() * wheel.m_wheelAxleCS;

  const btScalar restLength = wheel.m_suspensionRestLength1;
  const btScalar length = restLength + wheel.m_wheelsRadius;
  ray.m_contactPointWS = ray.m_hardPointWS + ray.m_wheelDirectionWS * length;
  btVehicleRaycaster::btVehicleRaycasterResult hit;
  const bool touches = raycaster_.castRay(ray.m_hardPointWS, ray.m_contactPointWS, hit) != nullptr;
  ray.m_groundObject = nullptr;
  if (!touches) {
    // At rest, pointing back up the ray.
    ray.m_suspensionLength = restLength;
    wheel.m_suspensionRelativeVelocity = 0;
    ray.m_contactNormalWS = -ray.m_wheelDirectionWS;
    wheel.m_clippedInvContactDotSuspension = 1;
    return;
  }
  ray.m_contactNormalWS = hit.m_hitNormalInWorld;
  ray.m_isInContact = true;
  ray.m_groundObject = &ground_;
  ray.m_suspensionLength = hit.m_distFraction * length - wheel.m_wheelsRadius;
  const btScalar travel = wheel.m_maxSuspensionTravelCm * btScalar(0.01);
  const btScalar shortest = restLength - travel, longest = restLength + travel;
  if (ray.m_suspensionLength < shortest) ray.m_suspensionLength = shortest;
  if (ray.m_suspensionLength > longest) ray.m_suspensionLength = longest;
  ray.m_contactPointWS = hit.m_hitPointInWorld;

  const btScalar denominator = ray.m_contactNormalWS.dot(ray.m_wheelDirectionWS);
  const btVector3 velocity =
      chassis_.getVelocityInLocalPoint(ray.m_contactPointWS - chassis_.getCenterOfMassPosition());
  const btScalar projected = ray.m_contactNormalWS.dot(velocity);
  if (denominator >= btScalar(-0.1)) {
    wheel.m_suspensionRelativeVelocity = 0;
    wheel.m_clippedInvContactDotSuspension = btScalar(1.0) / btScalar(0.1);
  } else {
    const btScalar inverse = btScalar(-1.) / denominator;
    wheel.m_suspensionRelativeVelocity = projected * inverse;
    wheel.m_clippedInvContactDotSuspension = inverse;
  }
}

void VehicleUpdate::updateSuspension() {
  const btScalar mass = btScalar(1.) / chassis_.getInvMass();
  for (int i = 0; i < vehicle_.getNumWheels(); ++i) {
    btWheelInfo& wheel = vehicle_.m_wheelInfo[i];
    if (!wheel.m_raycastInfo.m_isInContact) {
      wheel.m_wheelsSuspensionForce = 0;
      continue;
    }
    btScalar force = wheel.m_suspensionStiffness *
                     (wheel.m_suspensionRestLength1 - wheel.m_raycastInfo.m_suspensionLength) *
                     wheel.m_clippedInvContactDotSuspension;
    const btScalar speed = wheel.m_suspensionRelativeVelocity;
    const btScalar damping =
        speed < btScalar(0.0) ? wheel.m_wheelsDampingCompression : wheel.m_wheelsDampingRelaxation;
    force -= damping * speed;
    wheel.m_wheelsSuspensionForce = force * mass;
    if (wheel.m_wheelsSuspensionForce < btScalar(0.)) wheel.m_wheelsSuspensionForce = 0;
  }
}

void VehicleUpdate::tyres(int first, int n) {
  const WheelSet set{vehicle_.m_wheelInfo, first, n};
  using Ray = btWheelInfo::RaycastInfo;
  const Vec3Lanes right = set.vectors(&Ray::m_wheelAxleWS), up = -set.vectors(&Ray::m_wheelDirectionWS);
  const Vec3Lanes normal = set.vectors(&Ray::m_contactNormalWS), contact = set.vectors(&Ray::m_contactPointWS);

  // The axle of each wheel's world frame, as Bullet's wheel transform would have it: its
  // basis is steering * spin * (right, forward, up), whose first column is (steering * spin)
  // applied to the right axis.
  const HalfTurn *steeringTurns[4], *spinTurns[4];
  for (int lane = 0; lane < 4; ++lane) {
    const int wheel = first + std::min(lane, n - 1);
    steeringTurns[lane] = &steeringTurns_[at(wheel)].by(set[lane].m_steering);
    spinTurns[lane] = &spinOf(wheel);
  }
  const Matrix3Lanes steering = turnsAbout(up, steeringTurns);
  const Matrix3Lanes spin = turnsAbout(right, spinTurns);
  Vec3Lanes axle = steering.times(spin).times(right);
  // Along the ground: the axle square to the contact normal, the forward direction square
  // to both.
  axle = axle - normal * axle.dot(normal);
  axle = axle.normalized();
  const Vec3Lanes forward = normal.cross(axle).normalized();

  // What the ground under the contact point sees of it (Bullet's fixed body is included,
  // as Bullet includes it).
  const Vec3Lanes arm = contact - Vec3Lanes::all(chassis_.getCenterOfMassPosition());
  const Vec3Lanes velocity = (Vec3Lanes::all(chassis_.getLinearVelocity()) +
                              Vec3Lanes::all(chassis_.getAngularVelocity()).cross(arm)) -
                             (Vec3Lanes::all(ground_.getLinearVelocity()) +
                              Vec3Lanes::all(ground_.getAngularVelocity())
                                  .cross(contact - Vec3Lanes::all(ground_.getCenterOfMassPosition())));
  const Lanes invMass = Lanes::all(chassis_.getInvMass());

  // Sideways: the impulse that stops the contact point sliding along the axle (Bullet's
  // resolveSingleBilateral against the fixed ground, whose terms are all zero). An axle
  // that came out longer than a unit one gets none.
  const Matrix3Lanes toChassis =
      Matrix3Lanes::all(chassis_.getCenterOfMassTransform().getBasis().transpose());
  const Vec3Lanes turning = toChassis.times(arm.cross(axle));
  const Lanes diagonal = invMass + (Vec3Lanes::all(chassis_.getInvInertiaDiagLocal()) * turning).dot(turning);
  const Lanes contactDamping = Lanes::all(btScalar(0.2));
  const Lanes zero = Lanes::all(0);
  const Lanes side = ifGreater(axle.length2(), Lanes::all(btScalar(1.1)), zero,
                               -contactDamping * axle.dot(velocity) * (Lanes::all(btScalar(1.)) / diagonal));

  // Rolling: the impulse denominator along the forward direction (Bullet's
  // computeImpulseDenominator, the fixed ground adding nothing) and the speed along it.
  const Matrix3Lanes inertia = Matrix3Lanes::all(chassis_.getInvInertiaTensorWorld());
  const Lanes denominator =
      invMass + forward.dot(inertia.timesFromLeft(arm.cross(forward)).cross(arm)) + zero;
  const Lanes speed = forward.dot(velocity);

  btVector3 axles[4], forwards[4];
  axle.store(axles), forward.store(forwards);
  btScalar sides[4], denominators[4], speeds[4];
  side.store(sides);
  denominator.store(denominators);
  speed.store(speeds);
  for (int lane = 0; lane < n; ++lane) {
    const std::size_t i = at(first + lane);
    // Only the wheels on the ground are pushed by it.
    if (!set[lane].m_raycastInfo.m_groundObject) continue;
    axle_[i] = axles[lane];
    forward_[i] = forwards[lane];
    sideImpulse_[i] = sides[lane];
    rollingDenominator_[i] = denominators[lane];
    rollingSpeed_[i] = speeds[lane];
  }
}

void VehicleUpdate::updateFriction(btScalar step) {
  const int count = vehicle_.getNumWheels();
  if (count == 0) return;
  int onGround = 0;
  for (int i = 0; i < count; ++i) {
    if (vehicle_.m_wheelInfo[i].m_raycastInfo.m_groundObject) ++onGround;
    sideImpulse_[at(i)] = 0;
    forwardImpulse_[at(i)] = 0;
  }

  for (int first = 0; first < count; first += kLanes) tyres(first, std::min(kLanes, count - first));

  const btScalar sideFactor = btScalar(1.);
  const btScalar forwardFactor = 0.5;
  bool sliding = false;
  for (int i = 0; i < count; ++i) {
    btWheelInfo& wheel = vehicle_.m_wheelInfo[i];
    const bool grounded = wheel.m_raycastInfo.m_groundObject != nullptr;
    btScalar rolling = 0.f;
    if (grounded) {
      if (wheel.m_engineForce != 0.f) {
        rolling = wheel.m_engineForce * step;
      } else {
        // Bullet's rolling friction: the impulse that stops the contact point rolling,
        // shared by the wheels on the ground, up to the brake's.
        const btScalar maxImpulse = wheel.m_brake ? wheel.m_brake : btScalar(0.f);
        const btScalar inverse = 1.f / rollingDenominator_[at(i)];
        rolling = -rollingSpeed_[at(i)] * inverse / btScalar(onGround);
        btSetMin(rolling, maxImpulse);
        btSetMax(rolling, -maxImpulse);
      }
    }
    wheel.m_skidInfo = 1;
    if (!grounded) continue;
    const btScalar maxImpulse = wheel.m_wheelsSuspensionForce * step * wheel.m_frictionSlip;
    const btScalar maxSquared = maxImpulse * maxImpulse;
    forwardImpulse_[at(i)] = rolling;
    const btScalar x = forwardImpulse_[at(i)] * forwardFactor;
    const btScalar y = sideImpulse_[at(i)] * sideFactor;
    const btScalar squared = x * x + y * y;
    if (squared > maxSquared) {
      sliding = true;
      wheel.m_skidInfo *= maxImpulse / btSqrt(squared);
    }
  }
  if (sliding) {
    for (int i = 0; i < count; ++i) {
      const btWheelInfo& wheel = vehicle_.m_wheelInfo[i];
      if (sideImpulse_[at(i)] != btScalar(0.) && wheel.m_skidInfo < btScalar(1.)) {
        forwardImpulse_[at(i)] *= wheel.m_skidInfo;
        sideImpulse_[at(i)] *= wheel.m_skidInfo;
      }
    }
  }

  for (int i = 0; i < count; ++i) {
    const btWheelInfo& wheel = vehicle_.m_wheelInfo[i];
    btVector3 arm = wheel.m_raycastInfo.m_contactPointWS - chassis_.getCenterOfMassPosition();
    if (forwardImpulse_[at(i)] != btScalar(0.))
      chassis_.applyImpulse(forward_[at(i)] * forwardImpulse_[at(i)], arm);
    if (sideImpulse_[at(i)] != btScalar(0.)) {
      const btVector3 impulse = axle_[at(i)] * sideImpulse_[at(i)];
      // Pushed at the height that gives the wheel's share of roll; the fixed ground
      // takes the opposite impulse without moving.
      const btVector3 up = chassis_.getCenterOfMassTransform().getBasis().getColumn(vehicle_.getUpAxis());
      arm -= up * (up.dot(arm) * (1.f - wheel.m_rollInfluence));
      chassis_.applyImpulse(impulse, arm);
    }
  }
}

void VehicleUpdate::run(btScalar step) {
  const int count = vehicle_.getNumWheels();
  for (int i = 0; i < count; ++i)
    castRay(vehicle_.m_wheelInfo[i], i > 0 ? &vehicle_.m_wheelInfo[i - 1] : nullptr);
  updateSuspension();

  for (int i = 0; i < count; ++i) {
    const btWheelInfo& wheel = vehicle_.m_wheelInfo[i];
    btScalar force = wheel.m_wheelsSuspensionForce;
    if (force > wheel.m_maxSuspensionForce) force = wheel.m_maxSuspensionForce;
    const btVector3 impulse = wheel.m_raycastInfo.m_contactNormalWS * force * step;
    chassis_.applyImpulse(impulse, wheel.m_raycastInfo.m_contactPointWS - chassis_.getCenterOfMassPosition());
  }

  updateFriction(step);

  // The wheels spin with the ground under them; in the air they keep turning, slowing.
  const btTransform& chassis = chassis_.getCenterOfMassTransform();
  const int forwardAxis = vehicle_.getForwardAxis();
  for (int i = 0; i < count; ++i) {
    btWheelInfo& wheel = vehicle_.m_wheelInfo[i];
    if (wheel.m_raycastInfo.m_isInContact) {
      const btVector3 velocity = chassis_.getVelocityInLocalPoint(wheel.m_raycastInfo.m_hardPointWS -
                                                                  chassis_.getCenterOfMassPosition());
      btVector3 forward(chassis.getBasis()[0][forwardAxis], chassis.getBasis()[1][forwardAxis],
                        chassis.getBasis()[2][forwardAxis]);
      const btVector3& normal = wheel.m_raycastInfo.m_contactNormalWS;
      forward -= normal * forward.dot(normal);
      wheel.m_deltaRotation = (forward.dot(velocity) * step) / wheel.m_wheelsRadius;
    }
    wheel.m_rotation += wheel.m_deltaRotation;
    wheel.m_deltaRotation *= btScalar(0.99);
  }
}

}  // namespace engine::vehicle::detail
