// The tree walk in WheelRaycaster::gather is an altered version of Bullet Physics' own
// (btDbvt::collideTV), which carries this notice:
//
//   Bullet Continuous Collision Detection and Physics Library
//   Copyright (c) 2003-2007 Erwin Coumans  https://bulletphysics.org
//
//   This software is provided 'as-is', without any express or implied warranty.
//   In no event will the authors be held liable for any damages arising from the use of
//   this software. Permission is granted to anyone to use this software for any purpose,
//   including commercial applications, and to alter it and redistribute it freely,
//   subject to the following restrictions:
//
//   1. The origin of this software must not be misrepresented; you must not claim that you
//      wrote the original software. If you use this software in a product, an
//      acknowledgment in the product documentation would be appreciated but is not
//      required.
//   2. Altered source versions must be plainly marked as such, and must not be
//      misrepresented as being the original software.
//   3. This notice may not be removed or altered from any source distribution.
//
#include "engine/vehicle/vehicle.h"

#include "engine/vehicle/keyboard_driving.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/detail/bullet_world.h"
#include "engine/physics/detail/volume_probe.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world.h"
#include "engine/vehicle/detail/vehicle_update.h"
#include "engine/vehicle/wheel.h"

namespace engine::vehicle {

using physics::detail::BulletWorld;
using physics::detail::fromBt;
using physics::detail::toBt;

namespace {
Ref<Vehicle> g_current;

// Bit for bit: the same bits make the same arithmetic, where equal values (0 and -0) may not.
template <typename T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Where a ray from outside a box first meets it, as a fraction of the ray with the face's
// normal (world frame); false when it misses or starts inside, which Bullet's general
// convex test then judges.
#if defined(__SSE2__)
// The pose's inverse applied to a point (btTransform::invXform), the three coordinates at
// once: each lane takes the same products and sums them in the same order.
__m128 toLocal(const btTransform& pose, const btVector3& point) {
  const btMatrix3x3& basis = pose.getBasis();
  const __m128 v = _mm_sub_ps(_mm_loadu_ps(&point.x()), _mm_loadu_ps(&pose.getOrigin().x()));
  const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
  const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
  __m128 local = _mm_mul_ps(_mm_loadu_ps(&basis[0].x()), x);
  local = _mm_add_ps(local, _mm_mul_ps(_mm_loadu_ps(&basis[1].x()), y));
  return _mm_add_ps(local, _mm_mul_ps(_mm_loadu_ps(&basis[2].x()), z));
}
#endif

// Bullet's quaternion product a * b. With SSE2 the four components at once: each lane takes
// the same products and sums and differences in the same order.
btQuaternion product(const btQuaternion& a, const btQuaternion& b) {
#if defined(__SSE2__)
  const __m128 p = _mm_loadu_ps(&a.x()), q = _mm_loadu_ps(&b.x());  // x, y, z, w
  // The four terms of each component, lane by lane.
  const __m128 t1 = _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)), q);
  const __m128 t2 = _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 2, 1, 0)),  // x y z x
                               _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 3, 3, 3)));  // w w w x
  const __m128 t3 = _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 2, 1)),  // y z x y
                               _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 0, 2)));  // z x y y
  const __m128 t4 = _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 1, 0, 2)),  // z x y z
                               _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 0, 2, 1)));  // y z x z
  // x, y, z add the second and third terms, w takes them away.
  const __m128 w = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
  const __m128 sums = _mm_add_ps(_mm_add_ps(t1, t2), t3), differences = _mm_sub_ps(_mm_sub_ps(t1, t2), t3);
  const __m128 r = _mm_sub_ps(_mm_or_ps(_mm_andnot_ps(w, sums), _mm_and_ps(w, differences)), t4);
  btQuaternion out;
  _mm_storeu_ps(&out[0], r);
  return out;
#else
  return a * b;
#endif
}

bool rayEntersBox(const btVector3& from, const btVector3& to, const btCollisionObject& object, const btBoxShape& box,
                  btScalar& fraction, btVector3& normal) {
  const btTransform& pose = object.getWorldTransform();
  btVector3 half = box.getHalfExtentsWithMargin();
  // Where the ray starts and how far it runs in the box's frame, and the fractions of it at
  // which it crosses each pair of faces.
  btScalar start[4], delta[4], nearFace[4], farFace[4];
#if defined(__SSE2__)
  {
    const __m128 s = toLocal(pose, from), d = _mm_sub_ps(toLocal(pose, to), s);
    const __m128 h = _mm_loadu_ps(&half.x()), negated = _mm_xor_ps(h, _mm_set1_ps(-0.0f));
    _mm_storeu_ps(start, s);
    _mm_storeu_ps(delta, d);
    _mm_storeu_ps(nearFace, _mm_div_ps(_mm_sub_ps(negated, s), d));
    _mm_storeu_ps(farFace, _mm_div_ps(_mm_sub_ps(h, s), d));
  }
#else
  {
    const btVector3 s = pose.invXform(from), d = pose.invXform(to) - s;
    for (int i = 0; i < 3; ++i) {
      start[i] = s[i];
      delta[i] = d[i];
      nearFace[i] = (-half[i] - s[i]) / d[i];
      farFace[i] = (half[i] - s[i]) / d[i];
    }
  }
#endif
  btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (btFabs(delta[i]) < SIMD_EPSILON) {
      if (btFabs(start[i]) >= half[i]) return false;
      continue;
    }
    btScalar near = nearFace[i], far = farFace[i];
    if (near > far) std::swap(near, far);
    if (near > enter) {
      enter = near;
      axis = i;
    }
    leave = std::min(leave, far);
  }
  if (axis < 0 || enter <= 0 || enter > leave || enter > 1) return false;
  btVector3 local(0, 0, 0);
  local[axis] = delta[axis] > 0 ? -1 : 1;
  normal = pose.getBasis() * local;
  fraction = enter;
  return true;
}

// Wheel rays see solid colliders only, and never the vehicle's own. Each wheel casts one
// every physics step, nearly always onto a box (the ground, a ramp, a wall), so boxes are
// met exactly by their faces rather than by Bullet's iterative convex cast. The colliders
// near all of a vehicle's rays are gathered by one walk of the broadphase per step
// (gather), and each ray then tests only those, in the order and by the bounds test that
// the broadphase's own ray walk would use, so it meets the same collider at the same point.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  WheelRaycaster(btDynamicsWorld& world, int ownGroup)
      : world_(world), tree_(dynamic_cast<btDbvtBroadphase*>(world.getBroadphase())), ownGroup_(ownGroup) {}

  // Once the wheels are on: the box round every wheel's ray in the chassis frame.
  void measure(const btRaycastVehicle& vehicle) {
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
    for (int i = 0; i < vehicle.getNumWheels(); ++i) {
      const btWheelInfo& w = vehicle.m_wheelInfo[i];
      const btVector3& from = w.m_chassisConnectionPointCS;
      btVector3 to = from + w.m_wheelDirectionCS * (w.m_suspensionRestLength1 + w.m_wheelsRadius);
      low.setMin(from);
      low.setMin(to);
      high.setMax(from);
      high.setMax(to);
    }
    localCentre_ = (low + high) * btScalar(0.5);
    localHalf_ = (high - low) * btScalar(0.5);
  }

  // Before the vehicle casts its rays this step: a world box round every wheel's ray (the
  // chassis-frame box turned with the chassis), and the broadphase leaves in it that a
  // wheel ray may meet.
  void gather(const btRaycastVehicle& vehicle) {
    nearby_.clear();
    gathered_ = false;
    if (!tree_ || vehicle.getNumWheels() == 0) return;
    const btTransform& chassis = vehicle.getRigidBody()->getCenterOfMassTransform();
    const btMatrix3x3& basis = chassis.getBasis();
    const btVector3 centre = chassis(localCentre_);
    // Room for rounding as well: a ray outside the box is walked the usual way (castRay).
    const btVector3 half = btVector3(basis[0].absolute().dot(localHalf_), basis[1].absolute().dot(localHalf_),
                                     basis[2].absolute().dot(localHalf_)) +
                           btVector3(0.05f, 0.05f, 0.05f);
    low_ = centre - half;
    high_ = centre + half;
    const physics::detail::VolumeProbe box(low_, high_);
    // Both trees, moving then fixed, as the broadphase's ray walk takes them, each walked as
    // Bullet's own box query walks it (so the leaves come in its order), on a stack kept
    // from step to step. Bullet stacks both children of a node in the box and takes the
    // second first; here the second is gone down into at once, only the first waits on the
    // stack, and a child outside the box is never stacked: the same nodes in the same order.
    for (const btDbvt& set : tree_->m_sets) {
      if (!set.m_root || !box.meets(set.m_root->volume)) continue;
      stack_.push_back(set.m_root);
      do {
        const btDbvtNode* node = stack_.back();
        stack_.pop_back();
        while (node && node->isinternal()) {
          if (box.meets(node->childs[0]->volume)) stack_.push_back(node->childs[0]);
          node = box.meets(node->childs[1]->volume) ? node->childs[1] : nullptr;
        }
        if (!node) continue;
        auto* proxy = static_cast<btBroadphaseProxy*>(node->data);
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (Ray::mayHit(*object, ownGroup_)) nearby_.push_back(node);
      } while (!stack_.empty());
    }
    gathered_ = true;
  }
  // After the step's rays: any later ray walks the broadphase itself.
  void forget() { gathered_ = false; }

  // Whether this step's gathered colliders stand exactly as they did when `keep` was last
  // called, so the same rays meet them at the same points.
  bool nearbyAsKept() const {
    if (walkedAll_ || kept_.size() != nearby_.size()) return false;
    for (std::size_t i = 0; i < nearby_.size(); ++i)
      if (!kept_[i].same(nearby_[i])) return false;
    return true;
  }
  void keep() {
    walkedAll_ = false;
    kept_.clear();
    for (const btDbvtNode* leaf : nearby_) kept_.push_back(Leaf::of(leaf));
  }

  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    Ray ray(from, to, ownGroup_);
    if (gathered_ && inBox(from) && inBox(to)) {
      // What the broadphase's walk does at each leaf, for the leaves it would reach.
      const btVector3 zero(0, 0, 0);
      // The gathered colliders are all ones a wheel ray may meet.
      for (const btDbvtNode* leaf : nearby_) {
        btVector3 bounds[2] = {leaf->volume.Mins() - zero, leaf->volume.Maxs() - zero};
        btScalar tmin = 1, lambdaMin = 0;
        if (!btRayAabb2(from, ray.m_rayDirectionInverse, ray.m_signs, bounds, tmin, lambdaMin, ray.m_lambda_max))
          continue;
        if (ray.closest.m_closestHitFraction == 0) break;
        ray.test(*static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject));
      }
    } else {
      world_.getBroadphase()->rayTest(from, to, ray);
      walkedAll_ = true;
    }
    btCollisionWorld::ClosestRayResultCallback& hit = ray.closest;
    if (!hit.hasHit()) return nullptr;
    // Only the point's three coordinates: Bullet leaves its fourth lane as the stack held
    // it, and a wheel at rest is compared by its bytes.
    const btVector3& point = hit.m_hitPointWorld;
    result.m_hitPointInWorld.setValue(point.x(), point.y(), point.z());
    result.m_hitNormalInWorld = hit.m_hitNormalWorld.normalized();
    result.m_distFraction = hit.m_closestHitFraction;
    // Bullet only tests for a hit; the wheel pushes against its fixed body.
    return const_cast<btCollisionObject*>(hit.m_collisionObject);
  }

 private:
  bool inBox(const btVector3& p) const {
#if defined(__SSE2__)
    // The three coordinates at once, each compared as below (a NaN is outside); the fourth
    // lane is left out.
    const __m128 at = _mm_loadu_ps(&p.x());
    const __m128 inside =
        _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(&low_.x()), at), _mm_cmple_ps(at, _mm_loadu_ps(&high_.x())));
    return (_mm_movemask_ps(inside) & 7) == 7;
#else
    return low_.x() <= p.x() && p.x() <= high_.x() && low_.y() <= p.y() && p.y() <= high_.y() && low_.z() <= p.z() &&
           p.z() <= high_.z();
#endif
  }

  // The broadphase hands over every collider whose bounds the ray crosses.
  struct Ray : btBroadphaseRayCallback {
    Ray(const btVector3& start, const btVector3& end, int group)
        : from(start), to(end), closest(start, end), ownGroup(group) {
      btVector3 direction = (to - from).normalized();
      for (int i = 0; i < 3; ++i) {
        m_rayDirectionInverse[i] = direction[i] == 0 ? BT_LARGE_FLOAT : 1 / direction[i];
        m_signs[i] = m_rayDirectionInverse[i] < 0;
      }
      m_lambda_max = direction.dot(to - from);
    }
    // Whatever the ray: solid, not the vehicle's own, and let through by the ray's filter.
    static bool mayHit(btCollisionObject& o, int ownGroup) {
      static const btCollisionWorld::ClosestRayResultCallback filter({0, 0, 0}, {0, 0, 0});
      return o.hasContactResponse() && BulletWorld::groupOf(o) != ownGroup &&
             filter.needsCollision(o.getBroadphaseHandle());
    }
    bool process(const btBroadphaseProxy* proxy) override {
      if (closest.m_closestHitFraction == 0) return false;
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (mayHit(*o, ownGroup)) test(*o);
      return true;
    }
    // The ray against one collider it may meet.
    void test(btCollisionObject& o) {
      const btCollisionShape* shape = o.getCollisionShape();
      btScalar fraction;
      btVector3 normal;
      if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE &&
          rayEntersBox(from, to, o, *static_cast<const btBoxShape*>(shape), fraction, normal)) {
        if (fraction < closest.m_closestHitFraction) {
          btCollisionWorld::LocalRayResult local(&o, nullptr, normal, fraction);
          closest.addSingleResult(local, true);
        }
      } else {
        const btTransform fromPose(btQuaternion::getIdentity(), from), toPose(btQuaternion::getIdentity(), to);
        btCollisionWorld::rayTestSingle(fromPose, toPose, &o, shape, o.getWorldTransform(), closest);
      }
    }
    btVector3 from, to;
    btCollisionWorld::ClosestRayResultCallback closest;
    int ownGroup;
  };

  // A gathered collider as its rays met it: its leaf, bounds, pose and shape.
  struct Leaf {
    const btDbvtNode* node;
    btDbvtVolume volume;
    btTransform pose;
    const btCollisionShape* shape;
    static const btCollisionObject& objectOf(const btDbvtNode* leaf) {
      return *static_cast<const btCollisionObject*>(static_cast<btBroadphaseProxy*>(leaf->data)->m_clientObject);
    }
    static Leaf of(const btDbvtNode* leaf) {
      const btCollisionObject& o = objectOf(leaf);
      return {leaf, leaf->volume, o.getWorldTransform(), o.getCollisionShape()};
    }
    bool same(const btDbvtNode* leaf) const {
      const btCollisionObject& o = objectOf(leaf);
      return node == leaf && o.getCollisionShape() == shape && sameBits(leaf->volume, volume) &&
             sameBits(o.getWorldTransform(), pose);
    }
  };

  btDynamicsWorld& world_;
  btDbvtBroadphase* tree_;  // null for another broadphase, whose rays walk it one by one
  int ownGroup_;
  bool gathered_ = false;
  bool walkedAll_ = false;  // a ray since `keep` walked the broadphase instead
  btVector3 localCentre_, localHalf_;
  btVector3 low_, high_;
  std::vector<const btDbvtNode*> nearby_;
  std::vector<const btDbvtNode*> stack_;  // the tree walk's nodes still to visit
  std::vector<Leaf> kept_;
};

// What Bullet's vehicle update reads of the chassis and writes back to it: its velocities
// (the suspension and tyres act through impulses).
struct ChassisState {
  btTransform pose;
  btMatrix3x3 invInertia;
  btVector3 linearFactor, angularFactor;
  btVector3 velocity, spin;
  btScalar invMass;
  static ChassisState of(const btRigidBody& body) {
    return {body.getWorldTransform(), body.getInvInertiaTensorWorld(), body.getLinearFactor(),
            body.getAngularFactor(), body.getLinearVelocity(), body.getAngularVelocity(), body.getInvMass()};
  }
};

// A machine standing still comes to rest exactly: each step hands Bullet's vehicle update
// the same chassis, wheels and ground to the bit, and it gives back the same velocities.
// Such a step takes the last one's result instead of running the update again.
class RestingRepeat {
 public:
  // Whether the update about to run would repeat the last one, given the world as it
  // stands (`rays`: whether the colliders the rays meet are as they were).
  bool repeats(const btRaycastVehicle& vehicle, const btRigidBody& chassis, btScalar dt,
               const WheelRaycaster& rays) {
    // The pose first: a machine on the move differs there, before anything is compared.
    const btTransform& pose = chassis.getWorldTransform();
    still_ = poseKnown_ && sameBits(pose, lastPose_);
    lastPose_ = pose;
    poseKnown_ = true;
    if (!known_ || dt != dt_ || !sameBits(pose, before_.pose)) return false;
    if (!rays.nearbyAsKept()) return false;
    ChassisState now = ChassisState::of(chassis);
    const ChassisState& then = before_;
    if (!sameBits(now.invInertia, then.invInertia) || !sameBits(now.linearFactor, then.linearFactor) ||
        !sameBits(now.angularFactor, then.angularFactor) || !sameBits(now.invMass, then.invMass) ||
        !sameBits(now.velocity, then.velocity) || !sameBits(now.spin, then.spin))
      return false;
    // The wheels as the last update found them (with the same inputs), and it left them so:
    // a fixed point, so their state needs no writing back.
    return settled_ && wheelsAre(vehicle, wheels_);
  }
  void replay(btRigidBody& chassis) const {
    chassis.setLinearVelocity(velocity_);
    chassis.setAngularVelocity(spin_);
  }
  // Before an update: whether it is worth watching for a fixed point. Only a chassis that
  // stands where the last step left it may be coming to rest; one on the move is not
  // copied every step for a comparison that would fail at its pose.
  bool beforeUpdate(const btRaycastVehicle& vehicle, const btRigidBody& chassis, btScalar dt) {
    known_ = false;
    if (!still_) return false;
    before_ = ChassisState::of(chassis);
    snapshot(vehicle, wheels_);
    dt_ = dt;
    return true;
  }
  // After an update that beforeUpdate chose to watch.
  void afterUpdate(const btRaycastVehicle& vehicle, const btRigidBody& chassis) {
    velocity_ = chassis.getLinearVelocity();
    spin_ = chassis.getAngularVelocity();
    settled_ = wheelsAre(vehicle, wheels_);
    known_ = true;
  }
  void forget() { known_ = poseKnown_ = false; }

 private:
  // Wheels by their bytes: equal bytes are the same state, and any doubt only costs an update.
  using Wheels = std::vector<unsigned char>;
  static void snapshot(const btRaycastVehicle& vehicle, Wheels& out) {
    out.resize(sizeof(btWheelInfo) * static_cast<std::size_t>(vehicle.getNumWheels()));
    for (int i = 0; i < vehicle.getNumWheels(); ++i)
      std::memcpy(out.data() + sizeof(btWheelInfo) * static_cast<std::size_t>(i), &vehicle.m_wheelInfo[i],
                  sizeof(btWheelInfo));
  }
  static bool wheelsAre(const btRaycastVehicle& vehicle, const Wheels& bytes) {
    if (bytes.size() != sizeof(btWheelInfo) * static_cast<std::size_t>(vehicle.getNumWheels())) return false;
    for (int i = 0; i < vehicle.getNumWheels(); ++i)
      if (std::memcmp(bytes.data() + sizeof(btWheelInfo) * static_cast<std::size_t>(i), &vehicle.m_wheelInfo[i],
                      sizeof(btWheelInfo)) != 0)
        return false;
    return true;
  }

  // The last watched update: the chassis and wheels it started from, whether it left the
  // wheels as they were, and the velocities it gave the chassis.
  ChassisState before_;
  Wheels wheels_;
  bool settled_ = false;
  btVector3 velocity_, spin_;
  btScalar dt_ = 0;
  bool known_ = false;
  // The chassis pose at the last step, and whether this step's is the same.
  btTransform lastPose_;
  bool poseKnown_ = false;
  bool still_ = false;
};
}  // namespace

namespace detail {

// The Bullet vehicle behind a Vehicle, built when its chassis body is in the world.
class Drive : public physics::detail::StepHook, public btActionInterface {
 public:
  Drive(Vehicle& owner, BulletWorld& world) : owner_(owner), world_(world) { world_.addHook(*this); }
  ~Drive() override {
    teardown();
    world_.removeHook(*this);
  }

  void beforeStep(double dt) override;
  void afterStep() override;
  void updateAction(btCollisionWorld*, btScalar dt) override {
    if (!vehicle_ || chassis_->isStaticOrKinematicObject()) return;
    raycaster_->gather(*vehicle_);
    repeated_ = repeat_.repeats(*vehicle_, *chassis_, dt, *raycaster_);
    if (repeated_) {
      repeat_.replay(*chassis_);
    } else {
      const bool watched = repeat_.beforeUpdate(*vehicle_, *chassis_, dt);
      if (watched) raycaster_->keep();
      update_->run(dt);
      if (watched) repeat_.afterUpdate(*vehicle_, *chassis_);
    }
    raycaster_->forget();
  }
  void debugDraw(btIDebugDraw*) override {}

  std::vector<Wheel*> wheels() const {
    std::vector<Wheel*> out;
    for (auto& w : wheels_)
      if (w.wheel) out.push_back(w.wheel.get());
    return out;
  }
  // Bullet's own speed is the whole velocity's length; only the forward part is wanted.
  float forwardSpeed() const {
    if (!vehicle_) return 0;
    return chassis_->getLinearVelocity().dot(chassis_->getWorldTransform().getBasis().getColumn(2));
  }

 private:
  struct WheelLink {
    Ref<Wheel> wheel;
    btQuaternion restRotation;  // the object's rotation relative to Bullet's wheel frame
    std::uint64_t written = 0;  // the transform's version after the last local pose written
    // The turn by the wheel's steering, kept for the angle it was last worked out for (by
    // its bits): an angle held from step to step, most often none, turns alike.
    btScalar steeredBy = 0;
    btQuaternion steeringTurn;
  };
  void build(btRigidBody& chassis, float mass);
  void teardown();

  Vehicle& owner_;
  BulletWorld& world_;
  Ref<physics::Rigidbody> rigidbody_;
  btRigidBody* chassis_ = nullptr;
  int chassisGroup_ = 0;
  std::unique_ptr<WheelRaycaster> raycaster_;
  std::unique_ptr<btRaycastVehicle> vehicle_;
  std::unique_ptr<VehicleUpdate> update_;
  RestingRepeat repeat_;
  bool repeated_ = false;  // this step's vehicle update was the last one's
  std::vector<WheelLink> wheels_;
};

void Drive::teardown() {
  if (!vehicle_) return;
  world_.dynamics().removeAction(this);
  update_.reset();
  vehicle_.reset();
  raycaster_.reset();
  wheels_.clear();
  chassis_ = nullptr;
}

void Drive::build(btRigidBody& chassis, float mass) {
  teardown();
  repeat_.forget();
  chassis_ = &chassis;
  chassisGroup_ = BulletWorld::groupOf(chassis);
  raycaster_ = std::make_unique<WheelRaycaster>(world_.dynamics(), chassisGroup_);
  btRaycastVehicle::btVehicleTuning tuning;
  vehicle_ = std::make_unique<btRaycastVehicle>(tuning, &chassis, raycaster_.get());
  vehicle_->setCoordinateSystem(0, 1, 2);  // right X, up Y, forward Z

  const btTransform& body = chassis.getWorldTransform();
  for (Wheel* w : owner_.gameObject().getComponentsInChildren<Wheel>()) {
    const Transform& t = w->transform();
    if (!w->restKnown_) {
      // The object stands at the wheel's centre at rest. Kept, because from now on the
      // simulation moves the object and a later rebuild must not take that for the rest.
      w->restKnown_ = true;
      w->restCentre_ = fromBt(body.invXform(toBt(t.position())));
      w->restRotation_ = fromBt(body.getRotation().inverse() * toBt(t.rotation()));
    }
    // The suspension starts above the centre.
    btVector3 connection = toBt(w->restCentre_) + btVector3(0, w->suspensionRestLength, 0);
    btWheelInfo& info = vehicle_->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                           w->suspensionRestLength, w->radius, tuning, w->steered);
    info.m_suspensionStiffness = w->suspensionStiffness;
    info.m_wheelsDampingRelaxation = w->suspensionDamping;
    info.m_wheelsDampingCompression = w->suspensionCompression;
    info.m_frictionSlip = w->friction;
    info.m_rollInfluence = w->rollInfluence;
    info.m_maxSuspensionTravelCm = w->suspensionRestLength * 100;
    // Room for a machine's own weight several times over on one wheel.
    info.m_maxSuspensionForce = mass * 9.81f * 10;
    wheels_.push_back({Ref<Wheel>(w), toBt(w->restRotation_), 0, 0, turnAbout(-info.m_wheelDirectionCS, 0)});
  }
  raycaster_->measure(*vehicle_);
  update_ = std::make_unique<VehicleUpdate>(*vehicle_, *raycaster_);
  world_.dynamics().addAction(this);
}

void Drive::beforeStep(double dt) {
  repeated_ = false;
  if (!rigidbody_) rigidbody_ = owner_.gameObject().getComponent<physics::Rigidbody>();
  physics::Rigidbody* rb = rigidbody_.get();
  btRigidBody* chassis = rb ? world_.bodyOf(*rb) : nullptr;
  if (!chassis) {
    teardown();
    return;
  }
  float mass = rb->mass();
  if (chassis != chassis_ || BulletWorld::groupOf(*chassis) != chassisGroup_) build(*chassis, mass);
  if (chassis->isStaticOrKinematicObject()) return;
  // Bullet's vehicle needs its chassis awake to feel the ground.
  if (chassis->getActivationState() != DISABLE_DEACTIVATION)
    chassis->forceActivationState(DISABLE_DEACTIVATION);

  bool control = owner_.canControl;
  float throttle = control ? owner_.throttle() : 0;
  float brake = control ? owner_.brake() : 0;
  float steer = control ? owner_.steer() : 0;
  float speed = forwardSpeed();
  if (std::fabs(speed) >= owner_.maxSpeed && throttle * speed > 0) throttle = 0;

  int count = vehicle_->getNumWheels();
  int driven = 0;
  for (auto& link : wheels_) {
    const Wheel* w = link.wheel.get();
    driven += w && w->driven ? 1 : 0;
  }
  float step = static_cast<float>(dt);
  float steerAngle = steer * owner_.maxSteerAngle * std::numbers::pi_v<float> / 180;
  // What a driven and an undriven wheel get, worked out once: the writes below could
  // otherwise change the machine's settings for all the compiler knows.
  float drivenForce = 0, drivenBrake = 0, undrivenBrake = 0;
  if (brake > 0) {
    // Bullet takes the brake as the largest rolling impulse per wheel and step (N·s).
    drivenBrake = undrivenBrake = brake * owner_.brakeDeceleration * mass * step / static_cast<float>(count);
  } else if (throttle != 0) {
    if (driven) drivenForce = throttle * owner_.acceleration * mass / static_cast<float>(driven);
  } else if (driven) {
    drivenBrake = owner_.engineBraking * mass * step / static_cast<float>(driven);
  }
  for (int i = 0; i < count; ++i) {
    Wheel* w = wheels_[static_cast<std::size_t>(i)].wheel.get();
    bool isDriven = w && w->driven;
    // What Bullet's setters write, without a library call each.
    btWheelInfo& info = vehicle_->m_wheelInfo[i];
    info.m_engineForce = isDriven ? drivenForce : 0;
    info.m_brake = isDriven ? drivenBrake : undrivenBrake;
    info.m_steering = w && w->steered ? steerAngle : 0;
  }
}

void Drive::afterStep() {
  if (!vehicle_ || chassis_->isStaticOrKinematicObject()) return;
  const btTransform& body = chassis_->getWorldTransform();
  const bool usualRig = owner_.transform().localScale() == Vec3::one();
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
    WheelLink& link = wheels_[static_cast<std::size_t>(i)];
    if (!link.wheel) continue;
    Transform& tr = link.wheel->transform();
    // The usual rig, wheels right under the chassis, takes the pose as its local pose. A
    // repeated update left the wheels as they were: a wheel nobody moved since keeps its
    // pose (and the physics world sees no move of its collider).
    const bool local = usualRig && tr.gameObject().parent() == &owner_.gameObject();
    if (local && repeated_ && tr.version() == link.written) continue;
    // The wheel's pose in the chassis frame, from this step's steering, spin and
    // suspension. Bullet's own update builds the same pose in the world frame (ours leaves
    // it out); with the axes the wheels were added with, its wheel frame at rest is the
    // chassis frame, turned by the steering about the up axis, then by the spin about the
    // axle.
    const btWheelInfo& info = vehicle_->m_wheelInfo[i];
    if (!sameBits(info.m_steering, link.steeredBy)) {
      link.steeredBy = info.m_steering;
      link.steeringTurn = turnAbout(-info.m_wheelDirectionCS, info.m_steering);
    }
    const btQuaternion spin = turnAbout(info.m_wheelAxleCS, update_->spinOf(i));
    btQuaternion rotation = product(product(link.steeringTurn, spin), link.restRotation);
    btVector3 centre =
        info.m_chassisConnectionPointCS + info.m_wheelDirectionCS * info.m_raycastInfo.m_suspensionLength;
    if (local) {
      tr.setLocalPosition(fromBt(centre));
      tr.setLocalRotation(fromBt(rotation));
      link.written = tr.version();
    } else {
      tr.setPosition(fromBt(body(centre)));
      tr.setRotation(fromBt(body.getRotation() * rotation));
    }
  }
}

}  // namespace detail

Vehicle::Vehicle() = default;
Vehicle::~Vehicle() = default;

void Vehicle::setInputs(float throttle, float brake, float steer) {
  throttle_ = std::clamp(throttle, -1.0f, 1.0f);
  brake_ = std::clamp(brake, 0.0f, 1.0f);
  steer_ = std::clamp(steer, -1.0f, 1.0f);
}

physics::Rigidbody& Vehicle::rigidbody() const {
  return *Ref<physics::Rigidbody>(gameObject().getComponent<physics::Rigidbody>());
}

float Vehicle::forwardSpeed() const { return drive_ ? drive_->forwardSpeed() : 0; }

std::vector<Wheel*> Vehicle::wheels() const { return drive_ ? drive_->wheels() : std::vector<Wheel*>{}; }

void Vehicle::onEnable() {
  drive_ = std::make_unique<detail::Drive>(*this, physics::detail::bulletOf(physics::World::get()));
  g_current = this;
  Engine::current().system<KeyboardDriving>();
}

void Vehicle::onDisable() { drive_.reset(); }

void Vehicle::describe(TypeBuilder<Vehicle>& t) {
  t.field("canControl", &Vehicle::canControl)
      .field("acceleration", &Vehicle::acceleration)
      .field("brakeDeceleration", &Vehicle::brakeDeceleration)
      .field("engineBraking", &Vehicle::engineBraking)
      .field("maxSpeed", &Vehicle::maxSpeed)
      .field("maxSteerAngle", &Vehicle::maxSteerAngle);
}

Ref<Vehicle> current() { return g_current; }

void Wheel::describe(TypeBuilder<Wheel>& t) {
  t.field("radius", &Wheel::radius)
      .field("suspensionRestLength", &Wheel::suspensionRestLength)
      .field("suspensionStiffness", &Wheel::suspensionStiffness)
      .field("suspensionDamping", &Wheel::suspensionDamping)
      .field("suspensionCompression", &Wheel::suspensionCompression)
      .field("friction", &Wheel::friction)
      .field("rollInfluence", &Wheel::rollInfluence)
      .field("driven", &Wheel::driven)
      .field("steered", &Wheel::steered);
}

}  // namespace engine::vehicle
