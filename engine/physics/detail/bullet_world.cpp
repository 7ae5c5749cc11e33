#include "engine/physics/detail/bullet_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "engine/physics/detail/shape_desc.h"
#include "engine/physics/detail/shapes.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics::detail {
namespace {

// User index of a collision object: what its user pointer is.
enum ObjectKind { kBodyObject = 1, kColliderObject = 2 };

constexpr int kMovingGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;

std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; }

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag in 1/s keeps e^(-drag·dt).
btScalar dampingFor(float drag) { return drag <= 0 ? 0 : static_cast<btScalar>(1 - std::exp(-drag)); }

bool atOrigin(const btTransform& t) {
  return t.getOrigin().length2() < 1e-12f &&
         t.getRotation().angleShortestPath(btQuaternion::getIdentity()) < 1e-6f;
}

float largest(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// Shapes thinner than this are padded so Bullet's margins stay positive (metres).
constexpr float kThinnest = 1e-3f;

btBoxShape boxShape(const ShapeDesc& desc, Vec3 scale) {
  btVector3 half(std::max(std::fabs(desc.size.x * scale.x) * 0.5f, kThinnest),
                 std::max(std::fabs(desc.size.y * scale.y) * 0.5f, kThinnest),
                 std::max(std::fabs(desc.size.z * scale.z) * 0.5f, kThinnest));
  btBoxShape box(half);
  // The margin lies inside a box; keep it thinner than the box.
  box.setMargin(std::min<btScalar>(box.getMargin(), half[half.minAxis()] * 0.5f));
  return box;
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeDesc& desc, Vec3 scale) {
  switch (desc.kind) {
    case ShapeDesc::Kind::Box:
      return std::make_unique<BoxShape>(boxShape(desc, scale));
    case ShapeDesc::Kind::Sphere:
      return std::make_unique<SphereShape>(std::max(desc.radius * largest(scale), kThinnest));
    case ShapeDesc::Kind::Capsule: {
      float radius = std::max(desc.radius * std::max(std::fabs(scale.x), std::fabs(scale.z)), kThinnest);
      float length = std::max(desc.height * std::fabs(scale.y) - 2 * radius, 0.0f);
      return std::make_unique<btCapsuleShape>(radius, length);
    }
  }
  return nullptr;
}

}  // namespace

btTransform composed(const btTransform& a, const btTransform& b) {
#if defined(__SSE2__)
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const btMatrix3x3& ra = a.getBasis();
  const btMatrix3x3& rb = b.getBasis();
  auto combine = [&](__m128 x, __m128 y, __m128 z, btScalar cx, btScalar cy, btScalar cz) {
    __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(cx), x), _mm_mul_ps(_mm_set1_ps(cy), y));
    return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(cz), z));
  };
  const __m128 b0 = _mm_loadu_ps(rb[0].m_floats), b1 = _mm_loadu_ps(rb[1].m_floats),
               b2 = _mm_loadu_ps(rb[2].m_floats);
  btTransform out;
  for (int i = 0; i < 3; ++i) {
    __m128 row = combine(b0, b1, b2, ra[i].x(), ra[i].y(), ra[i].z());
    _mm_storeu_ps(out.getBasis()[i].m_floats, _mm_and_ps(row, xyz));
  }
  // The origin row by row: a's columns scaled by b's origin.
  const __m128 c0 = _mm_setr_ps(ra[0].x(), ra[1].x(), ra[2].x(), 0);
  const __m128 c1 = _mm_setr_ps(ra[0].y(), ra[1].y(), ra[2].y(), 0);
  const __m128 c2 = _mm_setr_ps(ra[0].z(), ra[1].z(), ra[2].z(), 0);
  const btVector3& o = b.getOrigin();
  __m128 origin =
      _mm_add_ps(combine(c0, c1, c2, o.x(), o.y(), o.z()), _mm_loadu_ps(a.getOrigin().m_floats));
  _mm_storeu_ps(out.getOrigin().m_floats, _mm_and_ps(origin, xyz));
  return out;
#else
  return a * b;
#endif
}

btTransform objectPose(const GameObject& object) {
  const Transform& t = object.transform();
  return btTransform(toBt(t.rotation()), toBt(t.position()));
}

Vec3 scaleOf(const GameObject& object) {
  // As the transform multiplies them, so the bits match its lossy scale.
  Vec3 s = object.transform().localScale();
  for (const GameObject* o = object.parent(); o; o = o->parent()) s = Vec3::scale(o->transform().localScale(), s);
  return s;
}

int depthOf(const GameObject& object) {
  int depth = 0;
  for (const GameObject* o = object.parent(); o; o = o->parent()) ++depth;
  return depth;
}

Stamp chainStamp(const GameObject* object, const GameObject* stop) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  Stamp s{1469598103934665603ull, 1469598103934665603ull};
  for (const GameObject* o = object; o && o != stop; o = o->parent()) {
    auto parent = reinterpret_cast<std::uintptr_t>(o->parent());
    s.pose = ((s.pose ^ o->transform().version()) * kPrime ^ parent) * kPrime;
    s.lineage = (s.lineage ^ parent) * kPrime;
  }
  return s;
}

int layerWord(LayerMask layers, LayerMask meets) { return static_cast<int>(layers | meets << 16); }

bool layersMeet(int word0, int word1) {
  if (word0 < 0 || word1 < 0) return true;
  // The matrix is symmetric: one direction decides.
  return (word0 & 0xffff) & (word1 >> 16);
}

namespace {
// Bullet asks this for each pair of a compound's children and the other side's shape.
bool childShapesMeet(const btCollisionShape* s0, const btCollisionShape* s1) {
  return layersMeet(s0->getUserIndex(), s1->getUserIndex());
}
}  // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
  auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
  // Two solids that neither move in response nor report (static, kinematic: a parked
  // machine on the ground) would only cost Bullet a contact test every step.
  if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject() && o0->hasContactResponse() &&
      o1->hasContactResponse())
    return false;
  int g0 = o0->getUserIndex2();
  int g1 = o1->getUserIndex2();
  return (g0 == 0 || g0 != g1) && layersMeet(o0->getUserIndex3(), o1->getUserIndex3());
}

BulletWorld::BulletWorld() {
  for (LayerMask& m : meets_) m = kAllLayers;
  for (auto [a, b] : kIgnoredByDefault) {
    meets_[static_cast<int>(a)] &= ~maskOf(b);
    meets_[static_cast<int>(b)] &= ~maskOf(a);
  }
  // Process-wide in Bullet, and the same for every world (it reads only the shapes): set
  // once, so engines made on several threads do not race on it.
  static const bool installed = [] {
    gCompoundChildShapePairCallback = &childShapesMeet;
    gCompoundCompoundChildShapePairCallback = &childShapesMeet;
    return true;
  }();
  (void)installed;
  world_.setGravity(btVector3(0, -9.81f, 0));
  world_.getPairCache()->setOverlapFilterCallback(&filter_);
  // Static colliders only change bounds when we move them, and we tell the world then.
  world_.setForceUpdateAllAabbs(false);
  // The solver stops iterating once no contact's velocity changes by more than about
  // 0.3 mm/s (its square is compared): resting and carried loads settle in a few of the ten
  // iterations.
  world_.getSolverInfo().m_leastSquaresResidualThreshold = 1e-7f;
}

BulletWorld::~BulletWorld() {
  // Normally empty by now: every component left in its onDisable.
  for (auto& c : colliders_) {
    if (c->objectInWorld) takeOut(*c);
    c->collider->slot_ = nullptr;
  }
  for (StaticEntry& e : statics_) e.slot->collider->gameObject().transform().setPoseWatch(nullptr);
  for (auto& b : bodies_) {
    if (b->inWorld) world_.removeRigidBody(b->body.get());
    b->rigidbody->slot_ = nullptr;
  }
}

// --- membership ------------------------------------------------------------------------

void BulletWorld::add(Rigidbody& rb) {
  if (rb.slot_) return;
  auto slot = std::make_unique<BodySlot>();
  slot->rigidbody = &rb;
  slot->gameObject = &rb.gameObject();
  slot->id = nextId_++;
  btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, nullptr, &slot->empty);
  slot->body = std::make_unique<btRigidBody>(info);
  slot->body->setUserPointer(slot.get());
  slot->body->setUserIndex(kBodyObject);
  slot->body->setUserIndex2(static_cast<int>(slot->id));
  slot->body->setWorldTransform(objectPose(rb.gameObject()));
  slot->body->setLinearVelocity(toBt(rb.velocity_));
  slot->body->setAngularVelocity(toBt(rb.angularVelocity_));
  slot->depth = depthOf(rb.gameObject());
  rb.slot_ = slot.get();
  bodies_.push_back(std::move(slot));
  writeOrderDirty_ = true;
  ownersDirty_ = true;
}

void BulletWorld::remove(Rigidbody& rb) {
  BodySlot* slot = rb.slot_;
  if (!slot) return;
  rb.velocity_ = fromBt(slot->body->getLinearVelocity());
  rb.angularVelocity_ = fromBt(slot->body->getAngularVelocity());
  if (slot->inWorld) world_.removeRigidBody(slot->body.get());
  // Its colliders fall to the next rigidbody up, or become static, at the next step. Their
  // pairs name the body's collision object, which goes now: the next step confirms them.
  for (ColliderSlot* c : slot->solids) {
    unconfirmPairs(c->id);
    c->owner = nullptr;
    c->childIndex = -1;
    c->replace = true;
  }
  for (ColliderSlot* c : slot->followers) {
    unconfirmPairs(c->id);
    if (c->objectInWorld) world_.removeCollisionObject(c->object.get());
    c->objectInWorld = false;
    c->owner = nullptr;
    c->replace = true;
  }
  rb.slot_ = nullptr;
  std::erase_if(bodies_, [&](auto& b) { return b.get() == slot; });
  writeOrderDirty_ = true;
  ownersDirty_ = true;
}

void BulletWorld::settingsChanged(Rigidbody& rb) {
  if (rb.slot_) rb.slot_->rebuild = true;
}

void BulletWorld::add(Collider& c) {
  if (c.slot_) return;
  auto slot = std::make_unique<ColliderSlot>();
  slot->collider = &c;
  slot->gameObject = &c.gameObject();
  slot->id = nextId_++;
  c.slot_ = slot.get();
  colliders_.push_back(std::move(slot));
  ownersDirty_ = true;
}

void BulletWorld::remove(Collider& c) {
  ColliderSlot* slot = c.slot_;
  if (!slot) return;
  detach(*slot);
  forgetPairs(slot->id);
  if (slot->shape) retired_.push_back(std::move(slot->shape));
  c.slot_ = nullptr;
  std::erase_if(colliders_, [&](auto& s) { return s.get() == slot; });
}

void BulletWorld::shapeChanged(Collider& c) {
  if (!c.slot_) return;
  c.slot_->replace = true;
  ownersDirty_ = true;
}

void BulletWorld::setIgnored(Layer a, Layer b, bool ignored) {
  if (ignores(a, b) == ignored) return;
  auto set = [&](Layer x, Layer y) {
    LayerMask& m = meets_[static_cast<int>(x)];
    m = ignored ? m & ~maskOf(y) : m | maskOf(y);
  };
  set(a, b);
  set(b, a);
  // Bullet keeps the pairs it already has: place every collider afresh.
  for (auto& c : colliders_) c->replace = true;
  ownersDirty_ = true;
}

int BulletWorld::wordFor(LayerMask layers) const {
  LayerMask meets = 0;
  for (int i = 0; i < kLayerCount; ++i)
    if (layers & maskOf(static_cast<Layer>(i))) meets |= meets_[i];
  return layerWord(layers, meets);
}

void BulletWorld::addHook(StepHook& hook) { hooks_.push_back(&hook); }
void BulletWorld::removeHook(StepHook& hook) { std::erase(hooks_, &hook); }

btRigidBody* BulletWorld::bodyOf(const Rigidbody& rb) const {
  return rb.slot_ && rb.slot_->inWorld ? rb.slot_->body.get() : nullptr;
}

BodySlot* BulletWorld::nearestBody(const Collider& c) const {
  for (const GameObject* o = &c.gameObject(); o; o = o->parent())
    for (auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->slot_) return rb->slot_;
  return nullptr;
}

void BulletWorld::forgetPairs(std::uint32_t id) {
  std::erase_if(touching_, [&](const Touch& t) { return t.a->id == id || t.b->id == id; });
}

void BulletWorld::unconfirmPairs(std::uint32_t id) {
  for (Touch& t : touching_)
    if (t.a->id == id || t.b->id == id) t.object0 = t.object1 = nullptr;
}

void BulletWorld::detach(ColliderSlot& slot) {
  if (slot.objectInWorld && !slot.owner) {
    bool watchedStill = false;
    std::erase_if(statics_, [&](const StaticEntry& e) {
      if (e.slot == &slot) return true;
      watchedStill |= e.object == slot.gameObject;
      return false;
    });
    if (!watchedStill) slot.collider->gameObject().transform().setPoseWatch(nullptr);
  }
  if (slot.objectInWorld) takeOut(slot);
  slot.objectInWorld = false;
  if (BodySlot* owner = slot.owner) {
    if (std::erase(owner->solids, &slot)) owner->rebuild = true;
    std::erase(owner->followers, &slot);
  }
  slot.owner = nullptr;
  slot.dynamicOwner = false;
  slot.childIndex = -1;
}

void BulletWorld::attach(ColliderSlot& slot) {
  slot.trigger = slot.collider->isTrigger();
  slot.layer = maskOf(slot.collider->layer());
  slot.dynamicOwner = slot.owner && slot.owner->dynamic;
  if (slot.owner && !slot.trigger) {
    auto& list = slot.owner->solids;
    list.insert(
        std::upper_bound(list.begin(), list.end(), &slot, [](auto* x, auto* y) { return x->id < y->id; }),
        &slot);
    slot.owner->rebuild = true;
    if (slot.shape) retired_.push_back(std::move(slot.shape));
    return;
  }
  if (slot.owner) slot.owner->followers.push_back(&slot);
  placeStandalone(slot);
}

// Settles which body every collider belongs to after bodies or colliders came or went.
void BulletWorld::settleOwners() {
  ownersDirty_ = false;
  for (auto& s : colliders_) {
    ColliderSlot& slot = *s;
    BodySlot* want = nearestBody(*slot.collider);
    bool moved = want != slot.owner || slot.trigger != slot.collider->isTrigger();
    if (!slot.replace && !moved) continue;
    // Its collision object may change: the pairs it has go on if the next step still finds
    // them, and end with their exit or end otherwise.
    if (moved) unconfirmPairs(slot.id);
    detach(slot);
    slot.replace = false;
    slot.owner = want;
    attach(slot);
  }
}

// --- shapes and poses ------------------------------------------------------------------

btTransform BulletWorld::colliderPose(const ColliderSlot& slot) const {
  const Transform& t = slot.gameObject->transform();
  if (slot.owner && slot.owner->unitScale && slot.gameObject->parent() == slot.owner->gameObject) {
    // Right under an unscaled body (wheels, parts): the local pose is the relative pose.
    Vec3 at =
        t.localPosition() + t.localRotation().rotate(Vec3::scale(t.localScale(), slot.collider->center()));
    return btTransform(toBt(t.localRotation()), toBt(at));
  }
  btTransform world(toBt(t.rotation()), toBt(t.transformPoint(slot.collider->center())));
  if (!slot.owner) return world;
  return objectPose(slot.owner->rigidbody->gameObject()).inverseTimes(world);
}

void BulletWorld::buildShape(ColliderSlot& slot) {
  if (slot.shape) retired_.push_back(std::move(slot.shape));
  slot.scale = slot.collider->gameObject().transform().lossyScale();
  slot.shape = makeShape(slot.collider->shapeDesc(), slot.scale);
  slot.shape->setUserIndex(wordFor(slot.layer));
}

void BulletWorld::rescaleStandalone(ColliderSlot& slot) {
  const ShapeDesc desc = slot.collider->shapeDesc();
  if (desc.kind == ShapeDesc::Kind::Box && slot.shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    slot.scale = slot.collider->gameObject().transform().lossyScale();
    static_cast<btBoxShape&>(*slot.shape) = boxShape(desc, slot.scale);
    slot.shape->setUserIndex(wordFor(slot.layer));
  } else {
    buildShape(slot);
  }
  slot.object->setCollisionShape(slot.shape.get());
}

void BulletWorld::placeStandalone(ColliderSlot& slot) {
  // Before its pose is read below: the first change after that read is then heard of.
  if (!slot.owner) slot.collider->gameObject().transform().setPoseWatch(&staticsMoved_);
  buildShape(slot);
  if (!slot.object) {
    slot.object = std::make_unique<btCollisionObject>();
    slot.object->setUserPointer(&slot);
    slot.object->setUserIndex(kColliderObject);
  }
  btCollisionObject& o = *slot.object;
  o.setCollisionShape(slot.shape.get());
  int flags = 0;
  if (slot.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (!slot.owner) flags |= btCollisionObject::CF_STATIC_OBJECT;
  o.setCollisionFlags(flags);
  o.setUserIndex2(slot.owner ? static_cast<int>(slot.owner->id) : 0);
  o.setUserIndex3(wordFor(slot.layer));
  // A collider that moves with a body is awake while it moves (see sync). Static ones count
  // as asleep, as Bullet keeps its own static bodies: the world then skips them when it
  // refreshes bounds, and we refresh theirs when their object moves.
  o.forceActivationState(slot.owner ? ACTIVE_TAG : ISLAND_SLEEPING);
  slot.offset = colliderPose(slot);
  slot.stamp =
      chainStamp(&slot.collider->gameObject(), slot.owner ? &slot.owner->rigidbody->gameObject() : nullptr);
  if (slot.owner) slot.placedFrom = slot.owner->body->getWorldTransform();
  o.setWorldTransform(slot.owner ? slot.placedFrom * slot.offset : slot.offset);
  slot.objectInWorld = true;
  if (slot.owner) {
    world_.addCollisionObject(&o, kMovingGroup, btBroadphaseProxy::AllFilter);
    return;
  }
  // Only in the broadphase, not in the world's list of objects: Bullet walks that list
  // several times a step (bounds, kinematic state, islands), and a static collider needs
  // none of it. Pairs, queries and the solver reach it through the broadphase alone. What
  // the island pass would stamp on it each step is stamped once here.
  o.setIslandTag(-1);
  o.setCompanionId(-2);
  o.setHitFraction(1);
  btVector3 low, high;
  slot.shape->getAabb(o.getWorldTransform(), low, high);
  o.setBroadphaseHandle(broadphase_.createProxy(low, high, slot.shape->getShapeType(), &o, kStaticGroup,
                                                btBroadphaseProxy::AllFilter ^ kStaticGroup, &dispatcher_));
  statics_.push_back({slot.gameObject, slot.stamp, &slot});
  wakeAround(o);
}

void BulletWorld::takeOut(ColliderSlot& slot) {
  btCollisionObject& o = *slot.object;
  if (slot.owner) {
    world_.removeCollisionObject(&o);
    return;
  }
  // As the world would for one of its own.
  if (btBroadphaseProxy* proxy = o.getBroadphaseHandle()) {
    broadphase_.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher_);
    broadphase_.destroyProxy(proxy, &dispatcher_);
    o.setBroadphaseHandle(nullptr);
  }
}

// Rebuilds a body's compound and applies its settings. Bullet wants a body out of the
// world while its shape, mass or kinematic flag change.
void BulletWorld::reinsert(BodySlot& slot) {
  btRigidBody& body = *slot.body;
  Rigidbody& rb = *slot.rigidbody;
  // Its pairs go with it: bodies asleep on a kinematic one are woken as when it moves.
  if (slot.inWorld && !slot.dynamic) wakeTouching(body);
  if (slot.inWorld) world_.removeRigidBody(&body);
  slot.rebuild = false;

  const GameObject& owner = rb.gameObject();
  slot.unitScale = owner.transform().lossyScale() == Vec3::one();
  btTransform pose = objectPose(owner);
  body.setWorldTransform(pose);
  body.setInterpolationWorldTransform(pose);
  slot.stamp = chainStamp(&owner, nullptr);
  if (int depth = depthOf(owner); depth != slot.depth) {
    slot.depth = depth;
    writeOrderDirty_ = true;
  }

  auto compound = std::make_unique<CompoundShape>();
  LayerMask layers = 0;
  for (std::size_t i = 0; i < slot.solids.size(); ++i) {
    ColliderSlot& c = *slot.solids[i];
    layers |= c.layer;
    buildShape(c);
    c.offset = colliderPose(c);
    c.stamp = chainStamp(&c.collider->gameObject(), &owner);
    c.childIndex = static_cast<int>(i);
    compound->addChildShape(c.offset, c.shape.get());
  }
  slot.direct = slot.solids.size() == 1 && atOrigin(slot.solids.front()->offset);
  slot.solidsOnBody =
      std::all_of(slot.solids.begin(), slot.solids.end(), [&](auto* c) { return c->gameObject == &owner; });
  btCollisionShape* shape = &slot.empty;
  if (slot.direct)
    shape = slot.solids.front()->shape.get();
  else if (!slot.solids.empty())
    shape = compound.get();
  body.setCollisionShape(shape);
  if (slot.compound) retired_.push_back(std::move(slot.compound));
  slot.compound = std::move(compound);

  int flags = body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setFlags(rb.useGravity() && !rb.isKinematic() ? 0 : BT_DISABLE_WORLD_GRAVITY);
  if (rb.isKinematic()) {
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    body.setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    if (!slot.solids.empty()) shape->calculateLocalInertia(rb.mass(), inertia);
    body.setMassProps(rb.mass(), inertia);
    body.forceActivationState(ACTIVE_TAG);
    body.activate(true);
  }
  body.updateInertiaTensor();
  body.setDamping(dampingFor(rb.drag()), dampingFor(rb.angularDrag()));
  body.clearForces();
  body.setUserIndex3(wordFor(layers));  // before it goes in: Bullet pairs it right away
  world_.addRigidBody(&body, kMovingGroup, btBroadphaseProxy::AllFilter);
  // Bullet files a kinematic body (massless) as asleep: awake, its pairs are looked at.
  if (rb.isKinematic()) body.forceActivationState(ACTIVE_TAG);
  slot.movedAt = steps_;
  if (!rb.useGravity() || rb.isKinematic()) body.setGravity(btVector3(0, 0, 0));
  slot.inWorld = true;
  slot.dynamic = !rb.isKinematic();
  for (ColliderSlot* c : slot.solids) c->dynamicOwner = slot.dynamic;
  for (ColliderSlot* f : slot.followers) f->dynamicOwner = slot.dynamic;
  // Contacts of a single-shape body name its collider straight away.
  body.setUserPointer(slot.direct ? static_cast<void*>(slot.solids.front()) : &slot);
  body.setUserIndex(slot.direct ? kColliderObject : kBodyObject);

  for (ColliderSlot* f : slot.followers) {
    f->offset = colliderPose(*f);
    f->placedFrom = pose;
    f->object->setWorldTransform(composed(pose, f->offset));
    follows(*f);
  }
}

// --- stepping --------------------------------------------------------------------------

// Brings the world up to date with the objects before a step.
void BulletWorld::sync() {
  for (int pass = 0; pass < 2; ++pass) {
    if (ownersDirty_) settleOwners();
    for (auto& b : bodies_) {
      BodySlot& slot = *b;
      const GameObject& owner = *slot.gameObject;
      if (slot.rebuild) reinsert(slot);
      Stamp stamp = chainStamp(&owner, nullptr);
      btRigidBody& body = *slot.body;
      if (stamp != slot.stamp) [[unlikely]] {
        if (stamp.lineage != slot.stamp.lineage) {
          slot.depth = depthOf(owner);
          writeOrderDirty_ = true;
        }
        slot.stamp = stamp;
        slot.unitScale = owner.transform().lossyScale() == Vec3::one();
        // A rescaled body moves and resizes its triggers too: have them looked at afresh.
        for (ColliderSlot* f : slot.followers) f->stamp = {};
        bool rescaled = std::any_of(slot.solids.begin(), slot.solids.end(), [&](ColliderSlot* c) {
          return c->scale != scaleOf(*c->gameObject);
        });
        if (rescaled) {
          reinsert(slot);
        } else {
          // Moved from code: a teleport that keeps the velocity. A kinematic body's
          // interpolation pose stays, so Bullet derives its velocity from the move.
          btTransform pose = objectPose(owner);
          body.setWorldTransform(pose);
          if (slot.dynamic) body.setInterpolationWorldTransform(pose);
          wake(slot);
        }
      }
      // Colliders on the body's own object cannot move against it.
      for (ColliderSlot* c : slot.solidsOnBody ? std::span<ColliderSlot*>() : std::span(slot.solids)) {
        Stamp s = chainStamp(c->gameObject, &owner);
        if (s == c->stamp) continue;
        if (s.lineage != c->stamp.lineage && nearestBody(*c->collider) != &slot) ownersDirty_ = true;
        c->stamp = s;
        if (c->scale != scaleOf(*c->gameObject)) {
          slot.rebuild = true;
          continue;
        }
        c->offset = colliderPose(*c);
        if (slot.direct) {
          slot.rebuild = true;
          continue;
        }
        slot.compound->updateChildTransform(c->childIndex, c->offset, true);
        wake(slot);
      }
      if (slot.rebuild) reinsert(slot);
      if (slot.followers.empty()) continue;
      const btTransform& pose = body.getWorldTransform();
      for (ColliderSlot* f : slot.followers) {
        bool resized = false;
        Stamp s = chainStamp(f->gameObject, &owner);
        // Neither the body nor the follower moved: it stands where it was placed.
        if (s == f->stamp && std::memcmp(&pose, &f->placedFrom, sizeof pose) == 0) continue;
        if (s != f->stamp) {
          if (s.lineage != f->stamp.lineage && nearestBody(*f->collider) != &slot) ownersDirty_ = true;
          f->stamp = s;
          if (f->scale != scaleOf(*f->gameObject)) {
            rescaleStandalone(*f);
            resized = true;
          }
          f->offset = colliderPose(*f);
        }
        btTransform at = composed(pose, f->offset);
        btCollisionObject& o = *f->object;
        f->placedFrom = pose;
        if (resized || std::memcmp(&at, &o.getWorldTransform(), sizeof at) != 0) {
          o.setWorldTransform(at);
          follows(*f);
        }
      }
    }
    // Only after a watched pose changed; reading each pose leaves it to be heard of again.
    for (StaticEntry& e : staticsMoved_ ? std::span(statics_) : std::span<StaticEntry>()) {
      (void)e.object->transform().position();
      Stamp s = chainStamp(e.object, nullptr);
      if (s == e.stamp) continue;
      ColliderSlot& slot = *e.slot;
      if (s.lineage != e.stamp.lineage && nearestBody(*slot.collider)) ownersDirty_ = true;
      e.stamp = s;
      if (slot.scale != slot.gameObject->transform().lossyScale()) rescaleStandalone(slot);
      slot.offset = colliderPose(slot);
      wakeAround(*slot.object);  // where it was: bodies it leaves
      slot.object->setWorldTransform(slot.offset);
      world_.updateSingleAabb(slot.object.get());
      wakeAround(*slot.object);  // where it is: bodies it reaches
    }
    staticsMoved_ = false;
    // A collider re-parented under another body is settled in a second pass.
    if (!ownersDirty_) break;
  }
  retired_.clear();
}

void BulletWorld::follows(ColliderSlot& follower) { follower.object->forceActivationState(ACTIVE_TAG); }

void BulletWorld::wake(BodySlot& slot) {
  slot.body->activate(true);
  slot.movedAt = steps_;
  // Bodies asleep on a kinematic one it moves away from would go unnoticed: Bullet wakes
  // them only through a pair that lasts into the step.
  if (!slot.dynamic && slot.inWorld) wakeTouching(*slot.body);
}

void BulletWorld::wakeTouching(const btCollisionObject& object) {
  // Our worlds hold a few manifolds at a time; a walk over them is cheaper than a query.
  for (int i = 0, n = dispatcher_.getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const btCollisionObject* other = m->getBody0() == &object ? m->getBody1()
                                     : m->getBody1() == &object ? m->getBody0()
                                                                : nullptr;
    if (other && !other->isStaticOrKinematicObject()) other->activate();
  }
}

// Bullet leaves sleeping bodies alone, so a static collider moved onto or off one would
// go unnoticed: wake the bodies whose bounds meet its own. Only the world's own objects
// can wake (static colliders live in the broadphase alone), so their tree leaves are
// tested as the broadphase's query would test them, without its walk past every static
// collider.
void BulletWorld::wakeAround(const btCollisionObject& object) {
  const btBroadphaseProxy* proxy = object.getBroadphaseHandle();
  if (!proxy) return;
  const btDbvtVolume bounds = btDbvtVolume::FromMM(proxy->m_aabbMin, proxy->m_aabbMax);
  const btCollisionObjectArray& objects = world_.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    btCollisionObject* o = objects[i];
    auto* leaf = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
    if (!leaf || !Intersect(leaf->leaf->volume, bounds)) continue;
    // For the coming step only, if a kinematic one (see rest).
    if (o->isKinematicObject())
      o->activate(true);
    else if (!o->isStaticObject())
      o->activate();
  }
}

void BulletWorld::step(double dt) {
  sync();
  // By index: a hook may come or go while they run.
  for (std::size_t i = 0; i < hooks_.size(); ++i) hooks_[i]->beforeStep(dt);
  world_.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
  ++steps_;
  balanceFixedTree();
  writeBack();
  for (std::size_t i = 0; i < hooks_.size(); ++i) hooks_[i]->afterStep();
  collect();
  // After the pairs were read as the step left them.
  rest();
}

// Bullet files a static collider into its tree of fixed bounds one at a time, a few steps
// after it came or last moved. Filed in a row (a line of posts, a level's parts in file
// order) that tree grows into a list, which every moving body's bounds then walk each step;
// it is rebuilt balanced when it has grown far deeper than a balanced one.
void BulletWorld::balanceFixedTree() {
  btDbvt& fixed = broadphase_.m_sets[1];
  if (fixed.m_leaves == fixedLeaves_) return;
  fixedLeaves_ = fixed.m_leaves;
  int balanced = std::bit_width(static_cast<unsigned>(fixedLeaves_));
  if (!fixed.m_root || btDbvt::maxdepth(fixed.m_root) <= 4 * balanced + 4) return;
  // Split top-down to the last few leaves: Bullet's bottom-up pairing costs the cube of
  // what it is handed.
  fixed.optimizeTopDown(8);
}

// Awake, a kinematic body has Bullet wake every body touching it each step: a stone set
// down on a kinematic counting place never slept. So one sleeps from the second step after
// it last moved (the first brings its velocity back to zero) until it moves again.
// A collider following a body sleeps once a step has seen it where it is, until it moves
// or a collider comes or moves near it: its pairs with sleeping and static colliders stand
// as they are, and Bullet keeps its bounds (the triggers of a parked or resting machine's
// wheels cost a bounds update and a pair test against the ground every step).
void BulletWorld::rest() {
  for (auto& b : bodies_) {
    BodySlot& slot = *b;
    if (!slot.inWorld) continue;
    if (!slot.dynamic && steps_ >= slot.movedAt + 2 && slot.body->isActive())
      slot.body->forceActivationState(ISLAND_SLEEPING);
    for (ColliderSlot* f : slot.followers)
      if (f->objectInWorld && f->object->isActive()) f->object->forceActivationState(ISLAND_SLEEPING);
  }
}

void BulletWorld::writeBack() {
  if (writeOrderDirty_) {
    writeOrder_.clear();
    for (auto& b : bodies_) writeOrder_.push_back(b.get());
    std::sort(writeOrder_.begin(), writeOrder_.end(), [](const BodySlot* x, const BodySlot* y) {
      return x->depth != y->depth ? x->depth > y->depth : x->id < y->id;
    });
    writeOrderDirty_ = false;
  }
  // Deepest first: a body's pose relative to a simulated parent is taken before that parent
  // moves, so the parent's move carries it (as the next step's catching up applies).
  for (BodySlot* b : writeOrder_) {
    BodySlot& slot = *b;
    // Bullet puts bodies to sleep before it moves them, so a sleeping one has not moved.
    if (!slot.inWorld || !slot.dynamic || !slot.body->isActive()) continue;
    const btTransform& t = slot.body->getWorldTransform();
    Transform& tr = slot.rigidbody->gameObject().transform();
    tr.setPosition(fromBt(t.getOrigin()));
    tr.setRotation(fromBt(t.getRotation()));
    slot.stamp = chainStamp(slot.gameObject, nullptr);
  }
}

// --- queries ---------------------------------------------------------------------------

void BulletWorld::catchUp() {
  sync();
  // Bodies moved just now; static colliders had theirs refreshed as they moved.
  world_.updateAabbs();
}

namespace {

// Whether a query looks at this collision object at all; its colliders are checked after.
bool queried(const btBroadphaseProxy* proxy, LayerMask mask, Triggers triggers) {
  auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  int word = o->getUserIndex3();
  if (word < 0 || !(word & mask)) return false;
  return triggers == Triggers::Include || o->hasContactResponse();
}

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string shown(Vec3 v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Queries reach farther than any level.
constexpr float kFarthest = 1e5f;

}  // namespace

std::vector<RayHit> BulletWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                         Triggers triggers) {
  if (!finite(origin)) throw std::invalid_argument("raycast: origin " + shown(origin) + " is not finite");
  float length = direction.length();
  if (!finite(direction) || length < 1e-6f)
    throw std::invalid_argument("raycast: direction " + shown(direction) + " is not a finite, non-zero vector");
  if (std::isnan(maxDistance) || maxDistance < 0)
    throw std::invalid_argument("raycast: maxDistance " + std::to_string(maxDistance) + " is not 0 or more");
  maxDistance = std::min(maxDistance, kFarthest);
  std::vector<RayHit> hits;
  if (maxDistance == 0) return hits;
  catchUp();

  struct Hit {
    ColliderSlot* slot;
    float fraction;
    btVector3 normal;
  };
  struct Every : btCollisionWorld::RayResultCallback {
    const BulletWorld& world;
    LayerMask mask;
    Triggers triggers;
    std::vector<Hit> found;
    Every(const BulletWorld& w, LayerMask m, Triggers t) : world(w), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return queried(proxy, mask, triggers); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      // A compound's child comes as its "triangle" index.
      int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
      ColliderSlot* slot = world.colliderAt(r.m_collisionObject, child);
      if (slot && (slot->layer & mask)) {
        btVector3 normal = normalInWorldSpace
                               ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        found.push_back({slot, static_cast<float>(r.m_hitFraction), normal});
      }
      // Every hit along the ray, not only the nearest.
      return m_closestHitFraction;
    }
  } every(*this, mask, triggers);
  Vec3 unit = direction * (1 / length);
  btVector3 from = toBt(origin), to = toBt(origin + unit * maxDistance);
  world_.rayTest(from, to, every);

  std::sort(every.found.begin(), every.found.end(), [](const Hit& x, const Hit& y) {
    return x.slot->id != y.slot->id ? x.slot->id < y.slot->id : x.fraction < y.fraction;
  });
  // One hit per collider, its nearest.
  every.found.erase(std::unique(every.found.begin(), every.found.end(),
                                [](const Hit& x, const Hit& y) { return x.slot == y.slot; }),
                    every.found.end());
  std::stable_sort(every.found.begin(), every.found.end(),
                   [](const Hit& x, const Hit& y) { return x.fraction < y.fraction; });
  for (const Hit& h : every.found) {
    float distance = h.fraction * maxDistance;
    hits.push_back({h.slot->collider, origin + unit * distance, fromBt(h.normal.normalized()), distance});
  }
  return hits;
}

std::vector<Collider*> BulletWorld::overlap(const ShapeDesc& desc, Vec3 center, Quat rotation, LayerMask mask,
                                            Triggers triggers) {
  bool box = desc.kind == ShapeDesc::Kind::Box;
  const char* query = box ? "overlapBox" : "overlapSphere";
  auto refuse = [&](const std::string& what) { throw std::invalid_argument(std::string(query) + ": " + what); };
  if (!finite(center)) refuse("center " + shown(center) + " is not finite");
  if (box && (!finite(desc.size) || std::min({desc.size.x, desc.size.y, desc.size.z}) < 0))
    refuse("size " + shown(desc.size) + " is not finite and 0 or more");
  if (!box && !(desc.radius >= 0 && std::isfinite(desc.radius)))
    refuse("radius " + std::to_string(desc.radius) + " is not finite and 0 or more");
  float turn = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                         rotation.w * rotation.w);
  if (!std::isfinite(turn) || turn < 1e-6f) refuse("rotation is not a finite, non-zero quaternion");
  catchUp();
  std::unique_ptr<btCollisionShape> shape = makeShape(desc, Vec3::one());
  btCollisionObject probe;
  probe.setCollisionShape(shape.get());
  probe.setWorldTransform(btTransform(toBt(rotation.normalized()), toBt(center)));

  struct Overlaps : btCollisionWorld::ContactResultCallback {
    const BulletWorld& world;
    const btCollisionObject* probe;
    LayerMask mask;
    Triggers triggers;
    std::vector<ColliderSlot*> found;
    Overlaps(const BulletWorld& w, const btCollisionObject* p, LayerMask m, Triggers t)
        : world(w), probe(p), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return queried(proxy, mask, triggers); }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      if (point.getDistance() > 0) return 0;
      bool probeFirst = w0->getCollisionObject() == probe;
      ColliderSlot* slot = world.colliderAt(probeFirst ? w1->getCollisionObject() : w0->getCollisionObject(),
                                            probeFirst ? index1 : index0);
      if (slot && (slot->layer & mask)) found.push_back(slot);
      return 0;
    }
  } overlaps(*this, &probe, mask, triggers);
  world_.contactTest(&probe, overlaps);

  std::sort(overlaps.found.begin(), overlaps.found.end(),
            [](const ColliderSlot* x, const ColliderSlot* y) { return x->id < y->id; });
  overlaps.found.erase(std::unique(overlaps.found.begin(), overlaps.found.end()), overlaps.found.end());
  std::vector<Collider*> out;
  out.reserve(overlaps.found.size());
  for (ColliderSlot* slot : overlaps.found) out.push_back(slot->collider);
  return out;
}

// --- events ----------------------------------------------------------------------------

ColliderSlot* BulletWorld::colliderAt(const btCollisionObject* object, int childIndex) const {
  if (object->getUserIndex() == kColliderObject) return static_cast<ColliderSlot*>(object->getUserPointer());
  if (object->getUserIndex() != kBodyObject) return nullptr;
  auto* body = static_cast<BodySlot*>(object->getUserPointer());
  if (childIndex < 0 || childIndex >= static_cast<int>(body->solids.size())) return nullptr;
  return body->solids[static_cast<std::size_t>(childIndex)];
}

namespace {
bool reports(const ColliderSlot& x, const ColliderSlot& y) {
  if (x.trigger || y.trigger) return x.owner || y.owner;
  return x.dynamicOwner || y.dynamicOwner;
}
}  // namespace

btTransform BulletWorld::bulletPose(const ColliderSlot& slot) const {
  if (slot.owner && !slot.trigger) return slot.owner->body->getWorldTransform() * slot.offset;
  return slot.object->getWorldTransform();
}

// Bullet keeps a manifold's points only while both sides hold still against their bodies:
// a part moved within its body (a bucket's plate on a slewing arm) loses them every step,
// and box pairs find new ones only while they overlap. A pair that Bullet has no point for
// but that is still as it was (same kinds, layers that meet, both sides in the world) and
// within the contact threshold has not come apart.
bool BulletWorld::stillNear(const Touch& t) const {
  const ColliderSlot& a = *t.a;
  const ColliderSlot& b = *t.b;
  if (t.trigger != (a.trigger || b.trigger) || !reports(a, b)) return false;
  auto placed = [](const ColliderSlot& c) { return c.owner ? c.owner->inWorld : c.objectInWorld; };
  if (!placed(a) || !placed(b) || !a.shape || !b.shape) return false;
  if (!layersMeet(a.shape->getUserIndex(), b.shape->getUserIndex())) return false;
  // Measured as the step measures it, or a sphere near a box's edge would be found farther
  // off than it was found touching (the general test rounds a box's edges by its margin).
  for (auto [sphere, box] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    if (sphere->shape->getShapeType() != SPHERE_SHAPE_PROXYTYPE || box->shape->getShapeType() != BOX_SHAPE_PROXYTYPE)
      continue;
    SphereBoxContact c = sphereBoxContact(bulletPose(*sphere).getOrigin(),
                                          static_cast<const btSphereShape&>(*sphere->shape).getRadius(),
                                          bulletPose(*box),
                                          static_cast<const btBoxShape&>(*box->shape).getHalfExtentsWithMargin());
    return c.distance <= gContactBreakingThreshold;
  }
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver depth;
  btGjkPairDetector gjk(static_cast<const btConvexShape*>(a.shape.get()),
                        static_cast<const btConvexShape*>(b.shape.get()), &simplex, &depth);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = bulletPose(a);
  input.m_transformB = bulletPose(b);
  btPointCollector closest;
  gjk.getClosestPoints(input, closest, nullptr);
  return closest.m_hasResult && closest.m_distance <= gContactBreakingThreshold;
}

void BulletWorld::collect() {
  candidates_.clear();
  auto single = [](const btCollisionObject* o) { return o->getUserIndex() == kColliderObject; };
  auto add = [&](const btPersistentManifold& m, ColliderSlot* c0, ColliderSlot* c1,
                 const btManifoldPoint& pt) {
    if (!c0 || !c1 || c0 == c1 || !reports(*c0, *c1)) return;
    bool swap = c1->id < c0->id;
    // Filled in place: building it aside and copying it in costs more than the rest.
    Touch& t = candidates_.emplace_back();
    t.a = swap ? c1 : c0;
    t.b = swap ? c0 : c1;
    t.object0 = m.getBody0();
    t.object1 = m.getBody1();
    t.key = pairKey(t.a->id, t.b->id);
    t.trigger = c0->trigger || c1->trigger;
    t.distance = pt.getDistance();
    t.point = fromBt(pt.getPositionWorldOnB());
    // Bullet's normal points from body 1 towards body 0.
    t.normal = fromBt(swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB);
  };
  int manifolds = dispatcher_.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    // Bullet did not look at a pair of sleeping (or static) objects: it stands as it was.
    if (!o0->isActive() && !o1->isActive()) continue;
    if (single(o0) && single(o1)) {
      // One pair of colliders: its deepest point speaks for the manifold.
      int deepest = 0;
      for (int p = 1; p < points; ++p)
        if (m->getContactPoint(p).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = p;
      add(*m, colliderAt(o0, 0), colliderAt(o1, 0), m->getContactPoint(deepest));
      continue;
    }
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      add(*m, colliderAt(o0, pt.m_index0), colliderAt(o1, pt.m_index1), pt);
    }
  }
  auto deeperFirst = [](const Touch& x, const Touch& y) {
    return x.key != y.key ? x.key < y.key : x.distance < y.distance;
  };
  // Mostly in order already, as the manifolds keep theirs from step to step; strictly in
  // order (no two alike), any sort would leave them as they are.
  auto outOfOrder = [&](const Touch& x, const Touch& y) { return !deeperFirst(x, y); };
  if (std::adjacent_find(candidates_.begin(), candidates_.end(), outOfOrder) != candidates_.end())
    std::sort(candidates_.begin(), candidates_.end(), deeperFirst);
  // One entry per pair, its deepest point first after the sort.
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end(),
                                [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                    candidates_.end());

  // A pair starts touching when it overlaps and keeps touching while Bullet keeps any point
  // for it (within its contact threshold), so resting bodies do not flicker.
  std::vector<Touch>& next = next_;
  std::vector<PendingEvent>& begins = begins_;
  next.clear();
  begins.clear();
  auto old = touching_.begin();
  auto event = [](EventKind kind, const Touch& t) {
    return PendingEvent{
        kind,    Ref<Collider>(t.a->collider), Ref<Collider>(t.b->collider), t.a->id, t.b->id, t.point,
        t.normal};
  };
  auto lapse = [&](const Touch& t) {
    // Unconfirmed pairs (null objects) were not found again.
    if (t.object0 && ((!t.object0->isActive() && !t.object1->isActive()) || stillNear(t)))
      next.push_back(t);
    else
      pending_.push_back(event(t.trigger ? EventKind::TriggerExit : EventKind::ContactEnd, t));
  };
  for (const Touch& t : candidates_) {
    while (old != touching_.end() && old->key < t.key) lapse(*old++);
    bool was = old != touching_.end() && old->key == t.key;
    if (was && old->trigger != t.trigger) {
      // A collider switched between trigger and solid: the old kind of pair is over.
      pending_.push_back(event(old->trigger ? EventKind::TriggerExit : EventKind::ContactEnd, *old));
      was = false;
    }
    if (old != touching_.end() && old->key == t.key) ++old;
    if (!was && t.distance > 0) continue;
    next.push_back(t);
    if (!was) begins.push_back(event(t.trigger ? EventKind::TriggerEnter : EventKind::ContactBegin, t));
  }
  for (; old != touching_.end(); ++old) lapse(*old);
  pending_.insert(pending_.end(), begins.begin(), begins.end());
  std::swap(touching_, next_);
}

namespace {
// The collider's object, and its rigidbody's object when that is another.
struct Receivers {
  GameObject* objects[2];
  int count;
};
Receivers receiversOf(Collider& c) {
  Receivers out{{&c.gameObject(), nullptr}, 1};
  if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &c.gameObject())
    out.objects[out.count++] = &rb->gameObject();
  return out;
}

const char* hookName(EventKind kind) {
  switch (kind) {
    case EventKind::TriggerEnter:
      return "onTriggerEnter";
    case EventKind::TriggerExit:
      return "onTriggerExit";
    case EventKind::ContactBegin:
      return "onContactBegin";
    case EventKind::ContactEnd:
      return "onContactEnd";
  }
  return "";
}
}  // namespace

void BulletWorld::deliver() {
  if (pending_.empty()) return;
  // Swapped, not moved, so both buffers keep their room for the next steps.
  std::vector<PendingEvent>& events = delivering_;
  events.clear();
  std::swap(events, pending_);
  Engine& engine = Engine::current();
  auto live = [](const Ref<Collider>& c, std::uint32_t id) { return c && c->slot_ && c->slot_->id == id; };
  for (const PendingEvent& e : events) {
    for (int side = 0; side < 2; ++side) {
      // A handler may switch either collider off; its remaining events are dropped.
      if (!live(e.a, e.idA) || !live(e.b, e.idB)) break;
      Collider& self = side == 0 ? *e.a : *e.b;
      Collider& other = side == 0 ? *e.b : *e.a;
      Contact contact{other, self, e.point, side == 0 ? e.normal : -e.normal};
      Receivers receivers = receiversOf(self);
      for (int r = 0; r < receivers.count; ++r) {
        GameObject* receiver = receivers.objects[r];
        Ref<GameObject> alive(receiver);
        std::vector<Ref<Component>>& components = listeners_;
        components.clear();
        for (auto& c : receiver->components()) components.emplace_back(c.get());
        for (auto& ref : components) {
          if (!alive || !alive->activeInHierarchy() || !live(e.a, e.idA) || !live(e.b, e.idB)) break;
          Component* c = ref.get();
          if (!c) continue;
          engine.guard(c, hookName(e.kind), [&] {
            switch (e.kind) {
              case EventKind::TriggerEnter:
                c->onTriggerEnter(other);
                break;
              case EventKind::TriggerExit:
                c->onTriggerExit(other);
                break;
              case EventKind::ContactBegin:
                c->onContactBegin(contact);
                break;
              case EventKind::ContactEnd:
                c->onContactEnd(contact);
                break;
            }
          });
        }
      }
    }
  }
}

}  // namespace engine::physics::detail
