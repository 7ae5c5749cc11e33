#include "engine/physics/detail/broadphase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using engine::physics::detail::Broadphase;

namespace {

struct Box {
  btVector3 low, high;
};

// Boxes of one size, `count` of them in a row along x, `gap` metres apart.
std::vector<Box> row(int count, btScalar gap, btScalar y = 0) {
  std::vector<Box> boxes;
  for (int i = 0; i < count; ++i) {
    btVector3 at(i * gap, y, 0);
    boxes.push_back({at - btVector3(0.5f, 0.5f, 0.5f), at + btVector3(0.5f, 0.5f, 0.5f)});
  }
  return boxes;
}

// Boxes to move before a step, and by how much: index and offset.
using Moves = std::vector<std::pair<int, btVector3>>;

struct Scene {
  const char* what;
  std::vector<Box> boxes;
  int steps;
  std::function<Moves(int step)> moves;
  btScalar prediction = 0;  // of the bounds ahead of a move, in half extents (Bullet's: none)
  bool filtered = false;    // pairs of two even boxes are turned away
};

struct EvenApart : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return (a->m_uniqueId | b->m_uniqueId) & 1;
  }
};

// The broadphase's whole state that decides pairs: the trees' shapes and bounds, the stage
// lists, its counters and the pair cache in order.
std::vector<std::uint64_t> stateOf(btDbvtBroadphase& bp) {
  std::vector<std::uint64_t> out;
  auto bits = [&](const btVector3& v) {
    std::uint32_t u[3];
    std::memcpy(u, v.m_floats, sizeof u);
    out.insert(out.end(), {u[0], u[1], u[2]});
  };
  std::function<void(const btDbvtNode*)> walk = [&](const btDbvtNode* n) {
    if (!n) return out.push_back(~0ull);
    bits(n->volume.Mins());
    bits(n->volume.Maxs());
    if (n->isleaf()) return out.push_back(static_cast<btBroadphaseProxy*>(n->data)->m_uniqueId);
    walk(n->childs[0]);
    walk(n->childs[1]);
  };
  for (btDbvt& tree : bp.m_sets) walk(tree.m_root);
  for (btDbvtProxy* list : bp.m_stageRoots)
    for (btDbvtProxy* p = list; p; p = p->links[1]) out.push_back(p->m_uniqueId);
  out.insert(out.end(),
             {static_cast<std::uint64_t>(bp.m_newpairs), bp.m_updates_call, bp.m_updates_done,
              static_cast<std::uint64_t>(bp.m_needcleanup), static_cast<std::uint64_t>(bp.m_fixedleft)});
  btOverlappingPairCache& cache = *bp.getOverlappingPairCache();
  for (int i = 0; i < cache.getNumOverlappingPairs(); ++i) {
    const btBroadphasePair& p = cache.getOverlappingPairArray()[i];
    out.push_back(static_cast<std::uint64_t>(p.m_pProxy0->m_uniqueId) << 32 | p.m_pProxy1->m_uniqueId);
  }
  return out;
}

struct Rig {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  std::vector<btBroadphaseProxy*> proxies;
  std::vector<Box> boxes;

  void fill(btDbvtBroadphase& bp, const std::vector<Box>& from) {
    boxes = from;
    for (const Box& b : boxes)
      proxies.push_back(bp.createProxy(b.low, b.high, BOX_SHAPE_PROXYTYPE, nullptr, 1, -1, &dispatcher));
  }
  void move(btDbvtBroadphase& bp, int i, const btVector3& by) {
    boxes[i] = {boxes[i].low + by, boxes[i].high + by};
    bp.setAabb(proxies[i], boxes[i].low, boxes[i].high, &dispatcher);
  }
  void empty(btDbvtBroadphase& bp) {
    for (btBroadphaseProxy* p : proxies) bp.destroyProxy(p, &dispatcher);
  }
};

// Five boxes of `count` nudged each step, picked and nudged at random (the same each run).
std::function<Moves(int)> wander(int count) {
  return [gen = std::make_shared<std::mt19937>(7), count](int) {
    std::uniform_int_distribution<int> pick(0, count - 1);
    std::uniform_real_distribution<float> step(-0.2f, 0.2f);
    Moves moves;
    for (int k = 0; k < 5; ++k) moves.push_back({pick(*gen), btVector3(step(*gen), step(*gen), step(*gen))});
    return moves;
  };
}

TEST(BroadphaseTest, FilesBoundsAndFindsPairsAsBullet) {
  const Scene scenes[] = {
      {"one box creeps, then runs, along a row", row(12, 1.2f), 200,
       [](int step) {
         return Moves{{0, btVector3(0.001f * step, 0, 0)}};
       }},
      {"one box creeps, then runs, along a row, bounds stretched ahead", row(12, 1.2f), 200,
       [](int step) {
         return Moves{{0, btVector3(0.001f * step, -0.0005f * step, 0)}};
       },
       0.5f},
      {"boxes jump back and forth", row(6, 3), 60,
       [](int step) {
         btScalar by = step % 2 ? 7.5f : -7.5f;
         return Moves{{step % 6, btVector3(by, 0.25f, 0)}};
       }},
      {"a box at rest among fixed ones is filed as fixed, then moved", row(8, 1.1f), 40,
       [](int step) {
         if (step < 20) return Moves{};
         return Moves{{3, btVector3(0, 0.02f, 0.03f)}};
       }},
      {"a box held still is refiled in place", row(3, 1.5f), 10,
       [](int) {
         return Moves{{1, btVector3(0, 0, 0)}};
       }},
      {"many boxes wander, some pairs turned away", row(40, 0.9f), 300, wander(40), 0, true},
      {"many boxes wander", row(40, 0.9f), 300, wander(40)},
  };
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.what);
    btDbvtBroadphase bullet;
    engine::physics::detail::PairCache pairs;
    Broadphase ours(pairs);
    bullet.setVelocityPrediction(s.prediction);
    ours.setVelocityPrediction(s.prediction);
    EvenApart filter;
    if (s.filtered) {
      bullet.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
      ours.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    }
    Rig a, b;
    a.fill(bullet, s.boxes);
    b.fill(ours, s.boxes);
    ASSERT_EQ(stateOf(bullet), stateOf(ours));
    for (int step = 0; step < s.steps; ++step) {
      for (auto [i, by] : s.moves(step)) {
        a.move(bullet, i, by);
        b.move(ours, i, by);
        ASSERT_EQ(stateOf(bullet), stateOf(ours)) << "after moving box " << i << " at step " << step;
      }
      bullet.calculateOverlappingPairs(&a.dispatcher);
      ours.calculateOverlappingPairs(&b.dispatcher);
      ASSERT_EQ(stateOf(bullet), stateOf(ours)) << "after step " << step;
    }
    a.empty(bullet);
    b.empty(ours);
  }
}

// Every pair the cache was given is held, in either order, and no other: a pair wrongly
// held would never be added, and its objects would pass through each other.
TEST(PairCacheTest, HoldsExactlyThePairsAdded) {
  engine::physics::detail::PairCache cache;
  std::vector<btBroadphaseProxy> proxies(40);
  for (int i = 0; i < 40; ++i) {
    proxies[i].m_uniqueId = i + 1;
    proxies[i].m_collisionFilterGroup = proxies[i].m_collisionFilterMask = -1;
  }
  // Enough pairs for the table to grow, many sharing a proxy with a pair that is not held.
  auto paired = [](int i, int j) { return (i * 7 + j * 3) % 5 == 0 || j == i + 1; };
  for (int i = 0; i < 40; ++i)
    for (int j = i + 1; j < 40; ++j)
      if (paired(i, j)) cache.addOverlappingPair(&proxies[j], &proxies[i]);
  for (int i = 0; i < 40; ++i)
    for (int j = i + 1; j < 40; ++j) {
      EXPECT_EQ(cache.holds(&proxies[i], &proxies[j]), paired(i, j)) << i << " " << j;
      EXPECT_EQ(cache.holds(&proxies[j], &proxies[i]), paired(i, j)) << j << " " << i;
    }
}

}  // namespace
