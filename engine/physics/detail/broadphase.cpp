// The bounds update and the pair lookup below are altered versions of Bullet Physics' own
// (btDbvtBroadphase::setAabb with the tree walk of btDbvt::collideTTpersistentStack, and
// btHashedOverlappingPairCache's hash and chain walk), which carry this notice:
//
//   Bullet Continuous Collision Detection and Physics Library
//   Copyright (c) 2003-2009 Erwin Coumans  http://bulletphysics.org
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
#include "engine/physics/detail/broadphase.h"

#include <utility>

#include "engine/physics/detail/volume_probe.h"

namespace engine::physics::detail {

bool PairCache::holds(const btBroadphaseProxy* a, const btBroadphaseProxy* b) const {
  const btBroadphasePairArray& array = getOverlappingPairArray();
  if (m_hashTable.size() == 0) return false;
  unsigned id0 = static_cast<unsigned>(a->getUid()), id1 = static_cast<unsigned>(b->getUid());
  if (id0 > id1) std::swap(id0, id1);
  // Bullet's hash of a pair (Thomas Wang's), so the chain walked is the one the pair is in.
  unsigned key = id0 | id1 << 16;
  key += ~(key << 15);
  key ^= key >> 10;
  key += key << 3;
  key ^= key >> 6;
  key += ~(key << 11);
  key ^= key >> 16;
  int hash = static_cast<int>(key & static_cast<unsigned>(array.capacity() - 1));
  if (hash >= m_hashTable.size()) return false;
  for (int i = m_hashTable[hash]; i != BT_NULL_PAIR; i = m_next[i]) {
    const btBroadphasePair& pair = array[i];
    if (static_cast<unsigned>(pair.m_pProxy0->getUid()) == id0 &&
        static_cast<unsigned>(pair.m_pProxy1->getUid()) == id1)
      return true;
  }
  return false;
}

void Broadphase::setAabb(btBroadphaseProxy* handle, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* /*dispatcher*/) {
  auto* proxy = static_cast<btDbvtProxy*>(handle);
  btDbvtVolume aabb = btDbvtVolume::FromMM(aabbMin, aabbMax);
  bool moved = false;
  if (proxy->stage == STAGECOUNT) {
    // Filed as fixed: it goes back among the moving ones.
    m_sets[FIXED_SET].remove(proxy->leaf);
    proxy->leaf = m_sets[DYNAMIC_SET].insert(aabb, proxy);
    moved = true;
  } else {
    ++m_updates_call;
    btDbvtNode* leaf = proxy->leaf;
    const VolumeProbe bounds(aabb);
    if (bounds.meets(leaf->volume)) {
      // A move within reach keeps fat bounds, stretched ahead along the move, until the
      // object leaves them.
      if (!bounds.fitsIn(leaf->volume)) {
        const btVector3 delta = aabbMin - proxy->m_aabbMin;
        btVector3 ahead(((proxy->m_aabbMax - proxy->m_aabbMin) / 2) * m_prediction);
        if (delta[0] < 0) ahead[0] = -ahead[0];
        if (delta[1] < 0) ahead[1] = -ahead[1];
        if (delta[2] < 0) ahead[2] = -ahead[2];
        aabb.Expand(btVector3(gDbvtMargin, gDbvtMargin, gDbvtMargin));
        aabb.SignedExpand(ahead);
        m_sets[DYNAMIC_SET].update(leaf, aabb);
        ++m_updates_done;
        moved = true;
      }
    } else {
      // A jump: filed exactly where it landed.
      m_sets[DYNAMIC_SET].update(leaf, aabb);
      ++m_updates_done;
      moved = true;
    }
  }
  // Off its stage's list, onto the current one's.
  btDbvtProxy*& oldList = m_stageRoots[proxy->stage];
  if (proxy->links[0])
    proxy->links[0]->links[1] = proxy->links[1];
  else
    oldList = proxy->links[1];
  if (proxy->links[1]) proxy->links[1]->links[0] = proxy->links[0];
  proxy->m_aabbMin = aabbMin;
  proxy->m_aabbMax = aabbMax;
  proxy->stage = m_stageCurrent;
  btDbvtProxy*& list = m_stageRoots[m_stageCurrent];
  proxy->links[0] = nullptr;
  proxy->links[1] = list;
  if (list) list->links[0] = proxy;
  list = proxy;
  if (!moved) return;
  m_needcleanup = true;
  if (m_deferedcollide) return;
  pairWith(m_sets[FIXED_SET].m_root, proxy->leaf);
  pairWith(m_sets[DYNAMIC_SET].m_root, proxy->leaf);
}

void Broadphase::pairWith(const btDbvtNode* root, const btDbvtNode* leaf) {
  const VolumeProbe probe(leaf->volume);
  auto wanted = [&](const btDbvtNode* node) { return node != leaf && probe.meets(node->volume); };
  if (!root || !wanted(root)) return;
  // Depth first, the second child before the first, as Bullet's walk pops them; only nodes
  // that meet the leaf are kept.
  // The stack's place and room are kept at hand: the filter's calls below would have them
  // read afresh for every node.
  const btDbvtNode** stack = stack_.data();
  std::size_t room = stack_.size(), depth = 0;
  stack[depth++] = root;
  do {
    const btDbvtNode* node = stack[--depth];
    if (node->isinternal()) {
      if (depth + 2 > room) {
        room *= 2;
        stack_.resize(room);
        stack = stack_.data();
      }
      if (wanted(node->childs[0])) stack[depth++] = node->childs[0];
      if (wanted(node->childs[1])) stack[depth++] = node->childs[1];
      continue;
    }
    auto* a = static_cast<btBroadphaseProxy*>(node->data);
    auto* b = static_cast<btBroadphaseProxy*>(leaf->data);
    // What the cache's own add does, without its calls: most leaves met are turned away by
    // the filter, most of the rest are paired already.
    if (pairs_.needsBroadphaseCollision(a, b) && !pairs_.holds(a, b)) m_paircache->addOverlappingPair(a, b);
    ++m_newpairs;
  } while (depth > 0);
}

}  // namespace engine::physics::detail
