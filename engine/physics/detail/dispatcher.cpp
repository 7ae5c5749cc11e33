// The pass below is an altered version of Bullet Physics' own (btCollisionDispatcher's
// defaultNearCallback and needsCollision, and btHashedOverlappingPairCache's pass over its
// pairs), which carry this notice:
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
#include "engine/physics/detail/dispatcher.h"

namespace engine::physics::detail {

void Dispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                           btDispatcher* dispatcher) {
  // Sorted pairs, or a near callback of someone else's, go Bullet's way.
  if (info.m_deterministicOverlappingPairs ||
      getNearCallback() != &btCollisionDispatcher::defaultNearCallback) {
    btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
    return;
  }
  // By index, its size read each time, as Bullet's caches walk their pairs (the near
  // callback never asks for one to be removed). A pair of sleeping objects is left as it is
  // (most of ours: static colliders and what rests on them), looked at here without a call.
  btBroadphasePairArray& array = pairs->getOverlappingPairArray();
  for (int i = 0; i < array.size(); ++i) {
    btBroadphasePair& pair = array[i];
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (o0->isActive() || o1->isActive()) collide(pair, *o0, *o1, info);
  }
}

void Dispatcher::collide(btBroadphasePair& pair, btCollisionObject& o0, btCollisionObject& o1,
                         const btDispatcherInfo& info) {
  // The rest of needsCollision: objects told to ignore each other.
  if (!o0.checkCollideWith(&o1) || !o1.checkCollideWith(&o0)) return;
  btCollisionObjectWrapper wrap0(nullptr, o0.getCollisionShape(), &o0, o0.getWorldTransform(), -1, -1);
  btCollisionObjectWrapper wrap1(nullptr, o1.getCollisionShape(), &o1, o1.getWorldTransform(), -1, -1);
  // The pair keeps its algorithm from step to step.
  if (!pair.m_algorithm)
    pair.m_algorithm = findAlgorithm(&wrap0, &wrap1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  if (!pair.m_algorithm) return;
  btManifoldResult result(&wrap0, &wrap1);
  if (info.m_dispatchFunc == btDispatcherInfo::DISPATCH_DISCRETE) {
    pair.m_algorithm->processCollision(&wrap0, &wrap1, info, &result);
    return;
  }
  // Continuous: the time of impact.
  btScalar toi = pair.m_algorithm->calculateTimeOfImpact(&o0, &o1, info, &result);
  if (info.m_timeOfImpact > toi) info.m_timeOfImpact = toi;
}

}  // namespace engine::physics::detail
