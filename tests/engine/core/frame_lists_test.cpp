// The frame hooks reach exactly the live, enabled components, in hierarchy pre-order, however
// the hierarchy got that way; what a hook changes shows in the next pass, not the current one.
#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::Probe;

namespace {

// The values index the three lists of a Calls, so they must stay 0 to 2.
enum Hook { kUpdateCalls, kLateCalls, kPhysicsCalls };
using Calls = std::vector<std::string>[3];

// A component named "object#n" that notes each frame hook it has into `calls`.
struct Noter : Component {
  Noter(Calls* into, std::string name) : calls(into), label(std::move(name)) {}
  void note(Hook h) { (*calls)[h].push_back(label); }
  Calls* calls;
  std::string label;
};
// Each type below overrides a different set of hooks, so the three lists hold different components
// and an error in one is not hidden by the others.
struct UpdateNoter : Noter {
  using Noter::Noter;
  void onUpdate() override { note(kUpdateCalls); }
};
struct LateNoter : Noter {
  using Noter::Noter;
  void onLateUpdate() override { note(kLateCalls); }
};
struct PhysicsNoter : Noter {
  using Noter::Noter;
  void onPhysicsStep() override { note(kPhysicsCalls); }
};
struct AllNoter : Noter {
  using Noter::Noter;
  void onUpdate() override { note(kUpdateCalls); }
  void onLateUpdate() override { note(kLateCalls); }
  void onPhysicsStep() override { note(kPhysicsCalls); }
};

class FrameListsTest : public EngineTest {
 protected:
  FrameListsTest() {
    // One physics step a frame, so all three lists run every frame.
    engine.time().setFixedDeltaTime(engine.config().frameStep);
  }

  // What a walk of the whole hierarchy gives: the persistent set, then the active scene.
  void expectedFromScratch(Calls& out) {
    // The persistent scene comes first because its objects are expected to get their hooks ahead
    // of those in the active scene.
    for (Scene* s : {&engine.persistentScene(), &engine.activeScene()})
      for (GameObject* root : s->roots()) collect(*root, out);
  }
  // Adds an object's own noters in component order, then goes down into its children in order,
  // which gives the pre-order the engine's lists must match.
  static void collect(GameObject& o, Calls& out) {
    for (auto& c : o.components()) {
      auto* n = dynamic_cast<Noter*>(c.get());
      // A component that is destroyed, disabled or under an inactive object gets no hook, so it
      // must not be expected either.
      if (!n || !n->alive() || !n->isActiveAndEnabled()) continue;
      // AllNoter derives from Noter and not from the single-hook types, so each line has to test
      // for it separately.
      if (dynamic_cast<UpdateNoter*>(n) || dynamic_cast<AllNoter*>(n)) out[kUpdateCalls].push_back(n->label);
      if (dynamic_cast<LateNoter*>(n) || dynamic_cast<AllNoter*>(n)) out[kLateCalls].push_back(n->label);
      if (dynamic_cast<PhysicsNoter*>(n) || dynamic_cast<AllNoter*>(n)) out[kPhysicsCalls].push_back(n->label);
    }
    for (GameObject* child : o.children()) collect(*child, out);
  }

  // Filled by the noters through their pointer while a frame runs, and cleared before each
  // compared frame.
  Calls calls;
};

// A run of random changes from `seed`; at its peak more than `leastPeak` components listed.
struct RandomRun {
  std::uint32_t seed;
  std::size_t leastPeak;
};
void PrintTo(const RandomRun& r, std::ostream* os) { *os << "seed" << r.seed; }
class RandomStructuralChanges : public FrameListsTest, public testing::WithParamInterface<RandomRun> {};

TEST_P(RandomStructuralChanges, KeepTheListsInHierarchyOrder) {
  std::mt19937 rng(GetParam().seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<Ref<GameObject>> objects;
  std::vector<Ref<Noter>> noters;
  int made = 0;

  auto live = [](auto& refs) {
    std::erase_if(refs, [](auto& r) { return !r; });
    return refs.size();
  };
  auto anyObject = [&]() -> GameObject* { return live(objects) ? objects[pick(objects.size())].get() : nullptr; };
  auto addNoter = [&](GameObject& o) {
    std::string label = o.name() + "#" + std::to_string(o.components().size());
    Noter* n = nullptr;
    switch (pick(4)) {
      case 0: n = &o.addComponent<UpdateNoter>(&calls, label); break;
      case 1: n = &o.addComponent<LateNoter>(&calls, label); break;
      case 2: n = &o.addComponent<PhysicsNoter>(&calls, label); break;
      default: n = &o.addComponent<AllNoter>(&calls, label); break;
    }
    noters.emplace_back(n);
  };
  auto makeObject = [&](GameObject* parent) -> GameObject& {
    GameObject& o = engine.createObject("o" + std::to_string(made++), parent);
    objects.emplace_back(o);
    if (pick(3)) addNoter(o);
    return o;
  };
  auto isBelow = [](GameObject* o, GameObject* ancestor) {
    for (; o; o = o->parent())
      if (o == ancestor) return true;
    return false;
  };

  // Each operation names itself, so a failure says what came before it.
  std::vector<std::pair<const char*, std::function<void()>>> ops = {
      {"make a root", [&] { makeObject(nullptr); }},
      {"make a child", [&] { makeObject(anyObject()); }},
      {"make many children in one place",
       [&] {
         // Enough in one gap that the order keys run out there and are given again.
         GameObject* at = anyObject();
         for (int i = 0; i < 60; ++i) makeObject(at);
       }},
      {"destroy an object",
       [&] {
         if (GameObject* o = anyObject()) engine.destroy(*o);
       }},
      {"move an object",
       [&] {
         GameObject* o = anyObject();
         GameObject* to = pick(4) ? anyObject() : nullptr;
         if (o && !isBelow(to, o)) o->setParent(to);
       }},
      {"switch an object",
       [&] {
         if (GameObject* o = anyObject()) o->setActive(!o->activeSelf());
       }},
      {"switch a component",
       [&] {
         if (live(noters)) {
           Noter& n = *noters[pick(noters.size())];
           n.setEnabled(!n.enabled());
         }
       }},
      {"add a component",
       [&] {
         if (GameObject* o = anyObject()) addNoter(*o);
       }},
      {"destroy a component",
       [&] {
         if (live(noters)) engine.destroy(*noters[pick(noters.size())]);
       }},
      {"keep an object across loads",
       [&] {
         if (GameObject* o = anyObject()) dontDestroyOnLoad(*o);
       }},
  };
  // Weights: mostly making, moving and switching; rarely the big or global ones.
  const int weights[] = {6, 10, 2, 3, 8, 8, 8, 4, 4, 1};

  std::vector<int> table;
  for (std::size_t i = 0; i < ops.size(); ++i) table.insert(table.end(), weights[i], static_cast<int>(i));
  for (int i = 0; i < 40; ++i) makeObject(i % 3 ? anyObject() : nullptr);

  std::string history;
  std::size_t most = 0;
  for (int frame = 0; frame < 400; ++frame) {
    for (std::size_t n = 1 + pick(6); n > 0; --n) {
      auto& [name, run] = ops[static_cast<std::size_t>(table[pick(table.size())])];
      run();
      history = std::string(name) + (history.empty() ? "" : ", ") + history.substr(0, 200);
    }
    Calls want;
    expectedFromScratch(want);
    for (auto& c : calls) c.clear();
    step();
    SCOPED_TRACE("frame " + std::to_string(frame) + " after: " + history);
    ASSERT_EQ(calls[kUpdateCalls], want[kUpdateCalls]);
    ASSERT_EQ(calls[kLateCalls], want[kLateCalls]);
    ASSERT_EQ(calls[kPhysicsCalls], want[kPhysicsCalls]);
    most = std::max(most, calls[kUpdateCalls].size());
  }
  EXPECT_GT(most, GetParam().leastPeak) << "the lists should have grown as far as this run once did";
}

INSTANTIATE_TEST_SUITE_P(
    FrameListsTest, RandomStructuralChanges,
    testing::Values(RandomRun{20261224, 600},  // past a few blocks of entries
                    // Once called a re-enabled component after its object's later one: the
                    // block after the earlier one began with a removed entry of their object.
                    RandomRun{279, 200}));

TEST_F(FrameListsTest, WhatAHookChangesShowsInTheNextPass) {
  // "First" (no hooks) comes before A and B in the hierarchy; A acts on B from its first
  // update of the second frame.
  engine.time().setFixedDeltaTime(0);
  struct Case {
    const char* what;
    std::function<void(GameObject& first, GameObject& b)> act;
    std::vector<std::string> thatFrame;
    std::vector<std::string> nextFrame;
  };
  // A change of state counts at once: a B switched off in A's update gets no update that frame. A
  // change of place waits: a B moved ahead of A is still updated after A, at its old place, but
  // comes first in the late pass of the same frame.
  const Case cases[] = {
      {"switched off", [](GameObject&, GameObject& b) { b.getComponent<Probe>()->setEnabled(false); },
       {"A.update", "B.disable", "A.late"},
       {"A.update", "A.late"}},
      {"switched off and on again",
       [](GameObject&, GameObject& b) {
         b.getComponent<Probe>()->setEnabled(false);
         b.getComponent<Probe>()->setEnabled(true);
       },
       {"A.update", "B.disable", "B.enable", "B.update", "A.late", "B.late"},
       {"A.update", "B.update", "A.late", "B.late"}},
      {"deactivated and activated again",
       [](GameObject&, GameObject& b) {
         b.setActive(false);
         b.setActive(true);
       },
       {"A.update", "B.disable", "B.enable", "B.update", "A.late", "B.late"},
       {"A.update", "B.update", "A.late", "B.late"}},
      {"moved ahead of A", [](GameObject& first, GameObject& b) { b.setParent(&first); },
       {"A.update", "B.update", "B.late", "A.late"},
       {"B.update", "A.update", "B.late", "A.late"}},
      {"destroyed", [](GameObject&, GameObject& b) { destroy(b); },
       {"A.update", "B.disable", "B.destroy", "A.late"},
       {"A.update", "A.late"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& first = make("First");
    GameObject& a = make("A");
    GameObject& b = make("B");
    auto& probe = a.addComponent<Probe>(&journal);
    b.addComponent<Probe>(&journal);
    step();
    bool acted = false;
    // Set after the first step, so creation and start are over. The acted flag limits the change
    // to one update, and the last step then shows the settled order.
    probe.onHook = [&](const std::string& hook) {
      if (hook == "update" && !acted) {
        acted = true;
        c.act(first, b);
      }
    };
    journal.clear();
    step();
    EXPECT_EQ(journal, c.thatFrame);
    journal.clear();
    step();
    EXPECT_EQ(journal, c.nextFrame);
    // The hook refers to locals of this round, so its object is destroyed before they go out of
    // scope. The step and the clear keep these last entries out of the next case.
    for (GameObject* root : engine.activeScene().roots()) destroy(*root);
    step();
    journal.clear();
  }
}

}  // namespace
