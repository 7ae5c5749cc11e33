// The pass below is an altered version of Bullet Physics' own (btCompoundCollisionAlgorithm
// with its btCompoundLeafCallback, and btDbvt::collideTVNoStackAlloc's walk), which carry
// this notice:
//
//   Bullet Continuous Collision Detection and Physics Library
//   Copyright (c) 2003-2006 Erwin Coumans  http://continuousphysics.com/Bullet/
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
#include "engine/physics/detail/compound_pair.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btPoolAllocator.h>

#include <new>

#include "engine/physics/detail/bullet_world.h"

namespace engine::physics::detail {

// One step's look at the pair.
struct CompoundPairAlgorithm::Pass {
  CompoundPairAlgorithm& algorithm;
  const btCollisionObjectWrapper& compoundWrap;
  const btCollisionObjectWrapper& otherWrap;
  const btCompoundShape& compound;
  const btDispatcherInfo& info;
  btManifoldResult& result;
  btVector3 otherLow, otherHigh;  // the other shape's bounds in the world, once asked for
  bool otherKnown = false;

  Child& child(int index) {
    Child& c = algorithm.children_[static_cast<std::size_t>(index)];
    if (c.pass != algorithm.passes_) {
      c.pose = composed(compoundWrap.getWorldTransform(), compound.getChildTransform(index));
      compound.getChildShape(index)->getAabb(c.pose, c.low, c.high);
      c.pass = algorithm.passes_;
    }
    return c;
  }

  bool meetsOther(const btVector3& low, const btVector3& high) {
    if (!otherKnown) {
      otherWrap.getCollisionShape()->getAabb(otherWrap.getWorldTransform(), otherLow, otherHigh);
      otherKnown = true;
    }
    return TestAabbAgainstAabb2(low, high, otherLow, otherHigh);
  }

  // Bullet's leaf callback for one child.
  void process(int index) {
    const btCollisionShape* shape = compound.getChildShape(index);
    if (gCompoundChildShapePairCallback &&
        !gCompoundChildShapePairCallback(otherWrap.getCollisionShape(), shape))
      return;
    Child& c = child(index);
    const btScalar reach = result.m_closestPointDistanceThreshold;
    const btVector3 extend(reach, reach, reach);
    if (!meetsOther(c.low - extend, c.high + extend)) return;
    btTransform preTransform = compound.getChildTransform(index);
    if (compoundWrap.m_preTransform) preTransform = composed(preTransform, *compoundWrap.m_preTransform);
    btCollisionObjectWrapper childWrap(&compoundWrap, shape, compoundWrap.getCollisionObject(), c.pose,
                                       preTransform, -1, index);
    btCollisionAlgorithm* pairAlgorithm = nullptr;
    const bool once = reach > 0;
    if (once) {
      pairAlgorithm =
          algorithm.m_dispatcher->findAlgorithm(&childWrap, &otherWrap, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    } else {
      btCollisionAlgorithm*& kept = algorithm.m_childCollisionAlgorithms[index];
      if (!kept)
        kept = algorithm.m_dispatcher->findAlgorithm(&childWrap, &otherWrap, algorithm.m_sharedManifold,
                                                     BT_CONTACT_POINT_ALGORITHMS);
      pairAlgorithm = kept;
    }
    // The result speaks of the child while its algorithm runs.
    const bool first = result.getBody0Internal() == compoundWrap.getCollisionObject();
    const btCollisionObjectWrapper* saved = first ? result.getBody0Wrap() : result.getBody1Wrap();
    if (first) {
      result.setBody0Wrap(&childWrap);
      result.setShapeIdentifiersA(-1, index);
    } else {
      result.setBody1Wrap(&childWrap);
      result.setShapeIdentifiersB(-1, index);
    }
    pairAlgorithm->processCollision(&childWrap, &otherWrap, info, &result);
    if (result.getBody0Internal() == compoundWrap.getCollisionObject())
      result.setBody0Wrap(saved);
    else
      result.setBody1Wrap(saved);
    if (once) {
      pairAlgorithm->~btCollisionAlgorithm();
      algorithm.m_dispatcher->freeCollisionAlgorithm(pairAlgorithm);
    }
  }
};

void CompoundPairAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                             const btCollisionObjectWrapper* body1,
                                             const btDispatcherInfo& info, btManifoldResult* result) {
  const btCollisionObjectWrapper* compoundWrap = m_isSwapped ? body1 : body0;
  const btCollisionObjectWrapper* otherWrap = m_isSwapped ? body0 : body1;
  const auto& compound = *static_cast<const btCompoundShape*>(compoundWrap->getCollisionShape());
  // The compound changed: its child algorithms are made afresh.
  if (compound.getUpdateRevision() != m_compoundShapeRevision) {
    removeChildAlgorithms();
    preallocateChildAlgorithms(body0, body1);
    m_compoundShapeRevision = compound.getUpdateRevision();
  }
  const int count = m_childCollisionAlgorithms.size();
  if (count == 0) return;

  // The points kept from earlier steps are brought up to date first. A child algorithm
  // keeps one manifold or none: room for a few on the stack spares the heap.
  btPersistentManifold* buffer[8];
  btManifoldArray manifolds;
  manifolds.initializeFromBuffer(buffer, 0, 8);
  for (int i = 0; i < count; ++i) {
    if (!m_childCollisionAlgorithms[i]) continue;
    manifolds.resize(0);
    m_childCollisionAlgorithms[i]->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m) {
      if (!manifolds[m]->getNumContacts()) continue;
      result->setPersistentManifold(manifolds[m]);
      result->refreshContactPoints();
      result->setPersistentManifold(nullptr);
    }
  }

  // Numbered passes tell which children were worked out in this one; the numbers wrap only
  // after every child was marked afresh.
  if (children_.size() != static_cast<std::size_t>(count) || ++passes_ == 0) {
    children_.clear();
    children_.resize(static_cast<std::size_t>(count));
    passes_ = 1;
  }
  Pass pass{*this, *compoundWrap, *otherWrap, compound, info, *result};
  if (const btDbvt* tree = compound.getDynamicAabbTree()) {
    // The children whose bounds meet the other shape's, in the compound's frame, in the
    // order Bullet's walk pops them (the second child of a node first).
    const btTransform otherInCompound =
        composed(compoundWrap->getWorldTransform().inverse(), otherWrap->getWorldTransform());
    btVector3 low, high;
    otherWrap->getCollisionShape()->getAabb(otherInCompound, low, high);
    const btScalar reach = result->m_closestPointDistanceThreshold;
    const btVector3 extend(reach, reach, reach);
    const btDbvtVolume bounds = btDbvtVolume::FromMM(low - extend, high + extend);
    // Each node visited leaves at most one more node to visit than it found, so the walk
    // never holds more nodes than the tree is deep, plus one: at most one per child.
    constexpr int kRoom = 32;
    const btDbvtNode* room[kRoom];
    std::vector<const btDbvtNode*> more;
    const btDbvtNode** stack = room;
    if (count + 1 > kRoom) {
      more.resize(static_cast<std::size_t>(count) + 1);
      stack = more.data();
    }
    int depth = 0;
    if (tree->m_root) stack[depth++] = tree->m_root;
    while (depth > 0) {
      const btDbvtNode* node = stack[--depth];
      if (!Intersect(node->volume, bounds)) continue;
      if (node->isinternal()) {
        stack[depth++] = node->childs[0];
        stack[depth++] = node->childs[1];
      } else {
        pass.process(node->dataAsInt);
      }
    }
  } else {
    for (int i = 0; i < count; ++i) pass.process(i);
  }

  // Child algorithms whose child no longer meets the other shape's bounds go.
  for (int i = 0; i < count; ++i) {
    btCollisionAlgorithm*& kept = m_childCollisionAlgorithms[i];
    if (!kept) continue;
    const Child& c = pass.child(i);
    if (pass.meetsOther(c.low, c.high)) continue;
    kept->~btCollisionAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(kept);
    kept = nullptr;
  }
}

btCollisionAlgorithm* CompoundPairAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CompoundPairAlgorithm));
  return new (memory) CompoundPairAlgorithm(info, body0, body1, m_swapped);
}

void useCompoundPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                      CompoundPairAlgorithm::CreateFunc& first, CompoundPairAlgorithm::CreateFunc& second) {
  // The pool hands out its blocks without looking at the size asked for.
  if (config.getCollisionAlgorithmPool()->getElementSize() < static_cast<int>(sizeof(CompoundPairAlgorithm)))
    return;
  btCollisionAlgorithmCreateFunc* bullets =
      config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
  btCollisionAlgorithmCreateFunc* bulletsSwapped =
      config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE);
  for (int type = 0; type < MAX_BROADPHASE_COLLISION_TYPES; ++type) {
    if (config.getCollisionAlgorithmCreateFunc(COMPOUND_SHAPE_PROXYTYPE, type) == bullets)
      dispatcher.registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, type, &first);
    if (config.getCollisionAlgorithmCreateFunc(type, COMPOUND_SHAPE_PROXYTYPE) == bulletsSwapped)
      dispatcher.registerCollisionCreateFunc(type, COMPOUND_SHAPE_PROXYTYPE, &second);
  }
}

}  // namespace engine::physics::detail
