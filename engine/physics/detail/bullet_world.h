// The Bullet side of the physics world. Only engine modules include this (physics itself
// and the vehicle package); game code never sees Bullet types.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/detail/broadphase.h"
#include "engine/physics/detail/collision_setup.h"
#include "engine/physics/detail/step_world.h"
#include "engine/physics/layers.h"
#include "engine/physics/world.h"

namespace engine {
class GameObject;
}

namespace engine::physics {
class Collider;
class Rigidbody;
}  // namespace engine::physics

namespace engine::physics::detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// a * b as btTransform's operator* computes it, each lane summed in its order, so the bits
// are the same (the unused fourth lanes zero, as it leaves them); a follower's pose is
// composed this way each step its body or it moves.
btTransform composed(const btTransform& a, const btTransform& b);
// The world pose of an object (its scale is carried by the shapes, not the transform).
btTransform objectPose(const GameObject& object);
// Fingerprint of the chain from `object` up to (not including) `stop`; `stop` null walks
// to the root. `pose` changes whenever a transform on it is written or re-parented,
// `lineage` only when it is re-parented (which may hand a collider to another body).
struct Stamp {
  std::uint64_t pose = 0;
  std::uint64_t lineage = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};
Stamp chainStamp(const GameObject* object, const GameObject* stop);
// The object's lossy scale, without bringing its world pose up to date (the per-step
// checks of moving colliders need only the scale).
Vec3 scaleOf(const GameObject& object);
// Number of ancestors.
int depthOf(const GameObject& object);

struct BodySlot;
struct ShapeDesc;

// One collider in the world. Solid colliders of a rigidbody are children of its compound
// shape; every other collider (static ones, triggers) has a collision object of its own.
struct ColliderSlot {
  Collider* collider = nullptr;
  const GameObject* gameObject = nullptr;  // the collider's, kept at hand for the per-step checks
  std::uint32_t id = 0;                    // order of entering the world: delivery order of events
  BodySlot* owner = nullptr;               // null: static
  bool dynamicOwner = false;               // owner && owner->dynamic, kept here for the event filter
  bool trigger = false;                    // as placed
  LayerMask layer = 0;                     // its layer's bit, as placed
  bool replace = true;                     // owner or kind to be (re)settled at the next step
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;  // standalone colliders only
  bool objectInWorld = false;
  int childIndex = -1;                              // in the owner's compound
  btTransform offset = btTransform::getIdentity();  // pose relative to the owner's body
  Stamp stamp;
  Vec3 scale{};  // lossy scale the shape was built for
  // A follower's object stands at placedFrom * offset: the body pose it was last placed for.
  btTransform placedFrom = btTransform::getIdentity();
};

struct BodySlot {
  Rigidbody* rigidbody = nullptr;
  const GameObject* gameObject = nullptr;
  std::uint32_t id = 0;  // also the user index 2 of all its collision objects
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape empty;
  std::vector<ColliderSlot*> solids;     // compound children, in id order
  std::vector<ColliderSlot*> followers;  // trigger colliders that move with the body
  bool inWorld = false;
  // Its one solid collider sits at the body's origin: its shape is the body's own, without
  // a compound around it (the common crate or stone; Bullet collides it faster).
  bool direct = false;
  bool solidsOnBody = false;  // every solid collider is on the body's own object
  bool unitScale = true;      // the body's object has a lossy scale of exactly one
  bool rebuild = true;        // compound or settings changed
  Stamp stamp;
  int depth = 0;  // of its object in the hierarchy: the write-back order
  bool dynamic = false;  // as last put into the world
  std::uint64_t movedAt = 0;  // the world's step count when it was last moved or put in
};

// Static colliders checked for moves each step, packed for a quick pass.
struct StaticEntry {
  const GameObject* object;
  Stamp stamp;
  ColliderSlot* slot;
};

// Called by the world around each Bullet step (vehicles).
class StepHook {
 public:
  virtual ~StepHook() = default;
  // After bodies caught up with their objects, before the step.
  virtual void beforeStep(double /*dt*/) {}
  // After dynamic bodies wrote their poses back, before events are collected.
  virtual void afterStep() {}
};

// A pair of colliders touching (or overlapping) after a step; `a` entered the world first.
struct Touch {
  std::uint64_t key = 0;  // a's id in the high half, b's in the low half
  ColliderSlot* a = nullptr;
  ColliderSlot* b = nullptr;
  // The manifold's two collision objects: while both sleep Bullet leaves the pair as it is.
  // Null while unconfirmed (a collider changed body since the pair was seen).
  const btCollisionObject* object0 = nullptr;
  const btCollisionObject* object1 = nullptr;
  bool trigger = false;
  float distance = 0;  // deepest point: negative when overlapping
  Vec3 point{};
  Vec3 normal{};  // from b towards a
};

enum class EventKind { TriggerExit, ContactEnd, TriggerEnter, ContactBegin };

struct PendingEvent {
  EventKind kind;
  Ref<Collider> a, b;
  std::uint32_t idA = 0, idB = 0;
  Vec3 point{}, normal{};  // normal from b towards a
};

// Layers of a collision object or shape, packed into its user index 3 (objects) or user
// index (shapes): the layers it holds in the low half, the layers they meet in the high
// half. -1 (Bullet's default) marks one that is not a collider's and meets everything.
int layerWord(LayerMask layers, LayerMask meets);
bool layersMeet(int word0, int word1);

// Static objects never pair with each other (filter groups), nor solids of static colliders
// and kinematic bodies, the objects of one rigidbody never pair with each other (same
// non-zero user index 2), and ignored layers never pair.
class PairFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

class BulletWorld {
 public:
  BulletWorld();
  ~BulletWorld();
  BulletWorld(const BulletWorld&) = delete;
  BulletWorld& operator=(const BulletWorld&) = delete;

  void add(Rigidbody& rigidbody);
  void remove(Rigidbody& rigidbody);
  void settingsChanged(Rigidbody& rigidbody);
  void add(Collider& collider);
  void remove(Collider& collider);
  void shapeChanged(Collider& collider);

  void addHook(StepHook& hook);
  void removeHook(StepHook& hook);

  void step(double dt);
  void deliver();

  bool ignores(Layer a, Layer b) const { return !(meets_[static_cast<int>(a)] & maskOf(b)); }
  void setIgnored(Layer a, Layer b, bool ignored);
  std::vector<RayHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, Triggers triggers);
  // Colliders overlapping `shape` at `pose`.
  std::vector<Collider*> overlap(const ShapeDesc& shape, Vec3 center, Quat rotation, LayerMask mask,
                                 Triggers triggers);

  btDiscreteDynamicsWorld& dynamics() { return world_; }
  // The body of a rigidbody in the world, settled for the coming step (null when out).
  btRigidBody* bodyOf(const Rigidbody& rigidbody) const;
  // Collision objects of this rigidbody (its compound and its triggers) share this id.
  static int groupOf(const btCollisionObject& object) { return object.getUserIndex2(); }
  std::uint64_t stepCount() const { return steps_; }

 private:
  void sync();
  void settleOwners();
  void detach(ColliderSlot& slot);
  void attach(ColliderSlot& slot);
  void reinsert(BodySlot& body);
  void placeStandalone(ColliderSlot& slot);
  // Takes a standalone collider's object out of Bullet (a static one is only in the broadphase).
  void takeOut(ColliderSlot& slot);
  // The world as the objects stand now, for queries between steps.
  void catchUp();
  int wordFor(LayerMask layers) const;
  void buildShape(ColliderSlot& slot);
  btTransform colliderPose(const ColliderSlot& slot) const;
  // A collider following a body was moved: awake until a step has seen it there.
  void follows(ColliderSlot& follower);
  // Moved from code (or its parts were): awake for this step and the next.
  void wake(BodySlot& body);
  void wakeAround(const btCollisionObject& object);
  // Wakes the bodies this one has contact points with.
  void wakeTouching(const btCollisionObject& object);
  // After a step: puts to sleep what stood still (kinematic bodies, followers).
  void rest();
  void balanceFixedTree();
  void writeBack();
  void collect();
  // Where Bullet has a collider now.
  btTransform bulletPose(const ColliderSlot& slot) const;
  // A touching pair without a manifold point this step that has not come apart.
  bool stillNear(const Touch& touch) const;
  ColliderSlot* colliderAt(const btCollisionObject* object, int childIndex) const;
  BodySlot* nearestBody(const Collider& collider) const;
  // Drops the pairs of a collider leaving the world, without events.
  void forgetPairs(std::uint32_t id);
  // Its collision object changed: its pairs hold until the next step finds them or not.
  void unconfirmPairs(std::uint32_t id);

  // First in, last out: everything below uses it.
  SetupLease setup_ = leaseCollisionSetup();
  btCollisionDispatcher& dispatcher_ = setup_->dispatcher;
  PairCache pairs_;
  Broadphase broadphase_{pairs_};
  btSequentialImpulseConstraintSolver solver_;
  StepWorld world_{&dispatcher_, &broadphase_, &solver_, &setup_->config};
  PairFilter filter_;

  std::vector<std::unique_ptr<BodySlot>> bodies_;
  std::vector<BodySlot*> writeOrder_;  // bodies_ deepest first, then by id
  bool writeOrderDirty_ = false;
  std::vector<std::unique_ptr<ColliderSlot>> colliders_;
  std::vector<StaticEntry> statics_;
  bool staticsMoved_ = false;  // set by the transforms of static colliders' objects
  int fixedLeaves_ = 0;        // in Bullet's tree of static bounds when last looked at
  // Shapes of removed colliders, kept until their compound is rebuilt.
  std::vector<std::unique_ptr<btCollisionShape>> retired_;
  std::vector<StepHook*> hooks_;
  LayerMask meets_[kLayerCount];  // per layer, the layers it pairs with
  bool ownersDirty_ = false;
  std::uint32_t nextId_ = 1;
  std::uint64_t steps_ = 0;

  std::vector<Touch> touching_;           // pairs touching after the last step, by key
  std::vector<Touch> candidates_, next_;  // scratch, kept to save allocations
  std::vector<PendingEvent> begins_;
  std::vector<PendingEvent> pending_;
  std::vector<PendingEvent> delivering_;    // the events being handed out, kept as scratch
  std::vector<Ref<Component>> listeners_;  // one receiver's components, kept as scratch
};

}  // namespace engine::physics::detail
