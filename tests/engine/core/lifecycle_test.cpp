/*
 * Puts small hierarchies through activation, frames and destruction and compares the order in
 * which the hooks ran with a written-out list. Probe components append lines such as "P.create" to
 * the shared journal and then call their onHook, through which a test changes the hierarchy from
 * inside a running hook. A typical test builds its objects, clears the journal of the create and
 * enable lines that building wrote, calls step() and compares. Several set the fixed time step to
 * 0 so that no physics lines appear. An exception thrown by a hook does not leave step(); it is
 * looked for in the log.
 */
#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/engine_fixture.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::EngineTest;
using testing_support::Probe;

namespace {

class LifecycleTest : public EngineTest {};

// Counts the frames it has seen, one step per frame, until it is stopped.
Routine countFrames(int& ticks) {
  // The count goes up before the wait, so starting the routine already gives 1 and each later
  // frame adds 1. The counter is held by reference across the waits, so it has to outlive the
  // routine.
  for (;;) {
    ++ticks;
    co_await nextFrame();
  }
}

TEST_F(LifecycleTest, ActivationRunsCreateAndEnableInsideTheCallParentFirst) {
  GameObject& parent = make("P");
  // Switched off before the child and the probes exist, so the probes are added to inactive
  // objects and their create is put off until the activation below.
  parent.setActive(false);
  GameObject& child = make("C", &parent);
  parent.addComponent<Probe>(&journal);
  child.addComponent<Probe>(&journal);
  EXPECT_TRUE(journal.empty()) << "inactive objects get nothing";

  parent.setActive(true);
  // Each object gets both its create and its enable before its child gets anything, and all four
  // lines are there before any frame has run.
  EXPECT_THAT(journal, ElementsAre("P.create", "P.enable", "C.create", "C.enable"));
  journal.clear();
  step();
  // The first 1/60 s frame holds less than one 0.02 s physics step.
  EXPECT_THAT(journal, ElementsAre("P.start", "C.start", "P.update", "C.update", "P.late", "C.late"));
}

TEST_F(LifecycleTest, SwitchingAComponentDuringActivationKeepsItsOrder) {
  // The first component's onCreate switches itself, or the second one before that one was
  // created: no enable before a create, no disable without an enable.
  struct Case {
    const char* what;
    // Picks the target of the switch made in the first component's create: that component itself,
    // or the second one, which has not been created yet at that moment.
    bool switchesItself;
    bool startsEnabled;
    bool switchTo;
    std::vector<std::string> expected;
  };
  // In "disables the next", for example, second starts enabled and is switched off during
  // first.create. It still gets its create when its turn comes, but no enable, and no disable
  // either, as it was never enabled.
  const Case cases[] = {
      {"enables the next", false, false, true,
       {"first.create", "first.enable", "second.create", "second.enable"}},
      {"disables the next", false, true, false, {"first.create", "first.enable", "second.create"}},
      {"disables itself", true, true, false, {"first.create", "second.create", "second.enable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroying the object at the end of the round before wrote lines of its own, which must not
    // count towards this case.
    journal.clear();
    GameObject& o = make("O");
    o.setActive(false);
    auto& first = o.addComponent<Probe>(&journal, "first");
    auto& second = o.addComponent<Probe>(&journal, "second");
    Probe& switched = c.switchesItself ? first : second;
    // The object is inactive and nothing has been created yet, so this sets the starting state
    // without writing to the journal.
    switched.setEnabled(c.startsEnabled);
    first.onHook = [&](const std::string& hook) {
      // Runs in the middle of the activation started by setActive(true) below, which still has the
      // enable of first and all of second to do.
      if (hook == "create") switched.setEnabled(c.switchTo);
    };
    o.setActive(true);
    EXPECT_EQ(journal, c.expected);
    EXPECT_EQ(switched.isActiveAndEnabled(), c.switchTo);
    engine::destroy(o);
  }
}

TEST_F(LifecycleTest, AComponentThatSwitchesItselfOnInItsCreateIsEnabledOnce) {
  // Starts switched off and turns itself on once it exists: added to a live object or
  // brought to life with an inactive one.
  struct SelfStarter : Probe {
    // Switches itself off while being constructed, before it has been through create, so this must
    // not give a disable line.
    explicit SelfStarter(std::vector<std::string>* journal) : Probe(journal) { setEnabled(false); }
    void onCreate() override {
      // The base class writes the create line, so it has to be called before the switch for the
      // journal to show create ahead of enable.
      Probe::onCreate();
      setEnabled(true);
    }
  };
  for (bool addedToLiveObject : {true, false}) {
    SCOPED_TRACE(addedToLiveObject ? "added to a live object" : "activated with its object");
    journal.clear();
    GameObject& o = make("O");
    o.setActive(addedToLiveObject);
    o.addComponent<SelfStarter>(&journal);
    // For the object that was live all along this changes nothing and must not add a second
    // enable; for the other one it is the call that runs create and enable.
    o.setActive(true);
    EXPECT_THAT(journal, ElementsAre("O.create", "O.enable"));
    engine::destroy(o);
  }
}

TEST_F(LifecycleTest, FrameHooksRunInHierarchyOrderAfterStart) {
  GameObject& a = make("A");
  GameObject& b = make("B", &a);
  GameObject& c = make("C");
  // Added in the order C, B, A, the reverse of the hierarchy order. The start lines follow this
  // order, while update and late go by hierarchy: A, its child B, then the later root C.
  c.addComponent<Probe>(&journal);
  b.addComponent<Probe>(&journal);
  a.addComponent<Probe>(&journal);
  journal.clear();
  engine.time().setFixedDeltaTime(0);  // keep physics out of this journal
  step();
  EXPECT_THAT(journal, ElementsAre("C.start", "B.start", "A.start", "A.update", "B.update", "C.update", "A.late",
                                   "B.late", "C.late"));
}

TEST_F(LifecycleTest, ObjectActivatedInsideAStartStepStartsInTheSamePhaseAfterIt) {
  engine.time().setFixedDeltaTime(0);
  // Made ahead of First, so Late comes earlier in the hierarchy. That is why it starts after First
  // and yet updates before it in the same frame.
  GameObject& late = make("Late");
  late.setActive(false);
  late.addComponent<Probe>(&journal);
  GameObject& first = make("First");
  auto& probe = first.addComponent<Probe>(&journal);
  probe.onHook = [&](const std::string& hook) {
    // Create and enable run inside this call; the start is queued, and the start phase now under
    // way has to pick up an entry added while it runs.
    if (hook == "start") late.setActive(true);
  };
  journal.clear();
  step();
  EXPECT_THAT(journal, ElementsAre("First.start", "Late.create", "Late.enable", "Late.start", "Late.update",
                                   "First.update", "Late.late", "First.late"));
}

TEST_F(LifecycleTest, AComponentDestroyedWhileWaitingToStartNeverStartsAndTheOthersDo) {
  // B waits to start between A and C and goes before its turn, by itself or with its
  // object. Made and destroyed within an update, its memory is reclaimed before the next
  // start phase, so the queue must not still name it then.
  engine.time().setFixedDeltaTime(0);
  enum When { kBeforeTheFrame, kInAnEarlierStart, kInTheUpdateThatMadeIt };
  struct Case {
    const char* what;
    When when;
    bool wholeObject;
    std::vector<std::string> firstFrame;
  };
  // The probe writes its own line before calling onHook, so A.start stands ahead of the lines for
  // B that its hook causes. C, queued behind B, must still get its turn.
  const std::vector<std::string> fromStart = {"A.start", "B.disable", "B.destroy", "C.start",
                                              "A.update", "C.update", "A.late", "C.late"};
  // Here B does not exist in the start phase, so A and C start first. B then goes through create,
  // enable, disable and destroy inside A's update, with no start and no update of its own.
  const std::vector<std::string> fromUpdate = {"A.start",   "C.start",   "A.update", "B.create", "B.enable",
                                               "B.disable", "B.destroy", "C.update", "A.late",   "C.late"};
  const Case cases[] = {
      {"component, before the frame", kBeforeTheFrame, false,
       {"B.disable", "B.destroy", "A.start", "C.start", "A.update", "C.update", "A.late", "C.late"}},
      {"object, before the frame", kBeforeTheFrame, true,
       {"B.disable", "B.destroy", "A.start", "C.start", "A.update", "C.update", "A.late", "C.late"}},
      {"component, in an earlier start step", kInAnEarlierStart, false, fromStart},
      {"object, in an earlier start step", kInAnEarlierStart, true, fromStart},
      {"component, in the update that made it", kInTheUpdateThatMadeIt, false, fromUpdate},
      {"object, in the update that made it", kInTheUpdateThatMadeIt, true, fromUpdate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject& a = make("A");
    GameObject* b = nullptr;
    auto makeB = [&] {
      b = &make("B");
      b->addComponent<Probe>(&journal);
    };
    auto destroyB = [&] {
      // Destroying the whole object or just its probe must give the same journal lines; what
      // differs is that in the second case an object B without components stays behind.
      if (c.wholeObject) {
        engine::destroy(*b);
      } else {
        engine::destroy(*b->getComponent<Probe>());
      }
    };
    // A's probe is added first and C's last, with B's in between where it exists beforehand.
    // Starts run in the order of adding, so A's hook comes before B's turn.
    auto& first = a.addComponent<Probe>(&journal);
    if (c.when != kInTheUpdateThatMadeIt) makeB();
    make("C").addComponent<Probe>(&journal);
    first.onHook = [&](const std::string& hook) {
      if (hook == "start" && c.when == kInAnEarlierStart) destroyB();
      // `b` is not reset when B goes, so the null test lets this happen in the first update alone;
      // the second frame makes no further B.
      if (hook == "update" && c.when == kInTheUpdateThatMadeIt && !b) {
        makeB();
        destroyB();
      }
    };
    journal.clear();
    if (c.when == kBeforeTheFrame) destroyB();
    step();
    EXPECT_EQ(journal, c.firstFrame);
    journal.clear();
    step();
    // A second frame shows that nothing of B was left in the start queue or the frame lists, and
    // that A and C do not start twice.
    EXPECT_THAT(journal, ElementsAre("A.update", "C.update", "A.late", "C.late"));
    // A's hook refers to locals of this round, so A has to be destroyed before the round ends. The
    // step and the clear then give the next case an empty journal.
    for (GameObject* root : engine.activeScene().roots()) engine::destroy(*root);
    step();
    journal.clear();
  }
}

TEST_F(LifecycleTest, DeactivationRunsDisableAndStopsRoutines) {
  GameObject& o = make("O");
  auto& probe = o.addComponent<Probe>(&journal);
  int ticks = 0;
  probe.startRoutine(countFrames(ticks));
  step(2);
  // One tick from starting the routine and one from each of the two frames.
  EXPECT_EQ(ticks, 3);
  journal.clear();
  o.setActive(false);
  EXPECT_THAT(journal, ElementsAre("O.disable"));
  step(3);
  EXPECT_EQ(ticks, 3);
  // The routine is dropped, not merely paused: none is counted any more, and switching the object
  // on again has nothing to resume.
  EXPECT_EQ(engine.routineCount(), 0u);
  o.setActive(true);
  step();
  EXPECT_EQ(ticks, 3) << "a stopped routine does not come back";
}

TEST_F(LifecycleTest, DisabledComponentKeepsItsRoutinesButLosesFrameHooks) {
  engine.time().setFixedDeltaTime(0);
  GameObject& o = make("O");
  auto& probe = o.addComponent<Probe>(&journal);
  int ticks = 0;
  probe.startRoutine(countFrames(ticks));
  step();
  // Switches the component off but leaves its object active. Unlike deactivating the object, this
  // keeps the routine going: ticks is 1 after the start, 2 after the first frame and 4 after two
  // more.
  probe.setEnabled(false);
  journal.clear();
  step(2);
  EXPECT_THAT(journal, ElementsAre());
  EXPECT_EQ(ticks, 4);
}

TEST_F(LifecycleTest, DestroyFromInsideOwnHookTakesEffectAtOnce) {
  engine.time().setFixedDeltaTime(0);
  GameObject& o = make("O");
  GameObject& child = make("Child", &o);
  child.addComponent<Probe>(&journal);
  auto& probe = o.addComponent<Probe>(&journal);
  // Two weak handles, one to the object that destroys itself and one to a component on its child,
  // show whether both count as gone before destroy returns.
  Ref<GameObject> ref(o);
  Ref<Probe> childProbe(child.getComponent<Probe>());
  journal.clear();
  probe.onHook = [&](const std::string& hook) {
    if (hook == "update") {
      // The lambda running here is stored in the probe that this call destroys, and it goes on to
      // use its captures afterwards. The probe's memory therefore has to last until the hook has
      // returned.
      destroy(o);
      EXPECT_FALSE(ref);
      EXPECT_FALSE(childProbe);
      EXPECT_TRUE(engine.activeScene().roots().empty());
    }
  };
  step();
  // Disable runs through the whole subtree, parent first, before any destroy does. The child's
  // update and both late updates are missing, although the child was due next in the same pass.
  EXPECT_THAT(journal, ElementsAre("Child.start", "O.start", "O.update", "O.disable", "Child.disable", "O.destroy",
                                   "Child.destroy"));
  step();
  // One frame later the handle still reports the loss by throwing instead of reaching into a dead
  // object.
  EXPECT_THROW(ref->name(), MissingReference);
}

TEST_F(LifecycleTest, ChildrenKeepTheirOrderWhicheverOneLeaves) {
  // Leaving from the front, the back and either half; new ones join at the end, also once
  // the room left at the front is used again.
  GameObject& parent = make("P");
  for (int i = 0; i < 6; ++i) make("c" + std::to_string(i), &parent);
  // Gives the children's names in order with a space after each, which is why the expected strings
  // below end in a space.
  auto names = [&] {
    std::string out;
    for (GameObject* c : parent.children()) out += c->name() + " ";
    return out;
  };
  auto childNamed = [&](const std::string& name) {
    for (GameObject* c : parent.children())
      if (c->name() == name) return c;
    // The steps dereference the result at once, so a wrong name has to stop the test here instead
    // of returning null.
    throw std::logic_error("no child " + name);
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    const char* children;
  };
  // Each step works on what the ones before it left, so their order matters. "destroy the last",
  // for instance, removes c6, which is last because "make one" added it and c5 has since moved
  // away.
  const Step steps[] = {
      {"destroy the first", [&] { engine::destroy(*childNamed("c0")); }, "c1 c2 c3 c4 c5 "},
      {"destroy one in the front half", [&] { engine::destroy(*childNamed("c2")); }, "c1 c3 c4 c5 "},
      {"make one", [&] { make("c6", &parent); }, "c1 c3 c4 c5 c6 "},
      {"move one of the back half away", [&] { childNamed("c5")->setParent(nullptr); }, "c1 c3 c4 c6 "},
      {"destroy the last", [&] { engine::destroy(*childNamed("c6")); }, "c1 c3 c4 "},
      {"destroy the first again", [&] { engine::destroy(*childNamed("c1")); }, "c3 c4 "},
      {"make many", [&] {
         for (int i = 7; i < 12; ++i) make("c" + std::to_string(i), &parent);
       }, "c3 c4 c7 c8 c9 c10 c11 "},
      {"move the first under another", [&] { childNamed("c3")->setParent(childNamed("c11")); }, "c4 c7 c8 c9 c10 c11 "},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.run();
    EXPECT_EQ(names(), s.children);
    EXPECT_EQ(parent.childCount(), parent.children().size());
    // The list, the count and access by index have to agree after each change. The first name is
    // cut at the first space: "c1 c3 c4 " gives "c1".
    EXPECT_EQ(parent.child(0).name(), names().substr(0, names().find(' ')));
  }
  // The count itself is the first index past the end.
  EXPECT_THROW(parent.child(parent.childCount()), std::out_of_range);
  // After the last step c3 sits under c11, so the full path from the root and a search relative to
  // c11 must reach the same object.
  EXPECT_EQ(engine.findByPath("P/c11/c3"), childNamed("c11")->find("c3"));
}

// A base with two derived types: a search for Shape has to accept either, a search for Round must
// pass over Square.
struct Shape : Component {};
struct Round final : Shape {};
struct Square final : Shape {};

TEST_F(LifecycleTest, GetComponentFindsTheFirstLiveOneOfTheTypeOrDerivedFromIt) {
  GameObject& o = make("O");
  auto& square = o.addComponent<Square>();
  auto& first = o.addComponent<Round>();
  auto& second = o.addComponent<Round>();
  EXPECT_EQ(o.getComponent<Round>(), &first);
  EXPECT_EQ(o.getComponent<const Round>(), &first);
  // Square was added first, so it is the first Shape even though two Rounds follow it.
  EXPECT_EQ(o.getComponent<Shape>(), &square);
  // No frame runs between these destroys and the lookups below, so a destroyed component has to
  // stop matching at once. With square and first gone, second is the answer for both Round and
  // Shape.
  destroy(first);
  destroy(square);
  EXPECT_EQ(o.getComponent<Round>(), &second);
  EXPECT_EQ(o.getComponent<Shape>(), &second);
  EXPECT_EQ(o.getComponent<Square>(), nullptr);
}

TEST_F(LifecycleTest, DestroyedComponentLeavesItsObject) {
  GameObject& o = make("O");
  auto& probe = o.addComponent<Probe>(&journal);
  destroy(probe);
  EXPECT_EQ(o.getComponent<Probe>(), nullptr);
  step();
  // The search ignores the component right away; its place in the object's own list is checked
  // after a frame has run.
  EXPECT_TRUE(o.components().empty());
}

struct Thrower : Component {
  int updates = 0;
  void onUpdate() override {
    // Counted before the throw, so the total shows how often the hook was entered even though it
    // never finishes.
    ++updates;
    throw std::runtime_error("bad index");
  }
};

TEST_F(LifecycleTest, ThrowingHookIsReportedAndTheFrameGoesOn) {
  engine.time().setFixedDeltaTime(0);
  GameObject& root = make("Root");
  GameObject& bad = make("Bad", &root);
  auto& thrower = bad.addComponent<Thrower>();
  make("After").addComponent<Probe>(&journal);
  step(2);
  // Two frames give two calls and two errors: a hook that throws is neither switched off nor
  // reported just once. After comes later in the hierarchy and still gets all its hooks in both
  // frames.
  EXPECT_EQ(thrower.updates, 2);
  EXPECT_THAT(journal, ElementsAre("After.create", "After.enable", "After.start", "After.update", "After.late",
                                   "After.update", "After.late"));
  ASSERT_EQ(log->errors().size(), 2u);
  // The line is made of the object's path, the component type, the hook and the exception's text.
  EXPECT_EQ(log->errors()[0], "Root/Bad [Thrower] onUpdate: bad index");
}

struct Holder : Component {
  Ref<GameObject> target;
  // The test leaves `target` unassigned, so the arrow throws before setActive is reached.
  void onStart() override { target->setActive(false); }
};

TEST_F(LifecycleTest, MissingReferenceEndsTheStepWithAnErrorLine) {
  make("H").addComponent<Holder>();
  step();
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_EQ(log->errors()[0], "H [Holder] onStart: no engine::GameObject is assigned");
}

TEST_F(LifecycleTest, TagSearchListsActiveObjectsInCreationOrder) {
  GameObject& a = make("A");
  GameObject& b = make("B");
  GameObject& c = make("C");
  // Tagged in the order C, A, B, and B is then moved to the persistent set; neither may change the
  // result, which follows the order of creation.
  c.setTag("Music");
  a.setTag("Music");
  b.setTag("Music");
  dontDestroyOnLoad(b);
  EXPECT_THAT(findWithTag("Music"), ElementsAre(&a, &b, &c));
  // An inactive object drops out of the search just as a destroyed one does, which leaves B.
  a.setActive(false);
  destroy(c);
  EXPECT_THAT(findWithTag("Music"), ElementsAre(&b));
}

TEST_F(LifecycleTest, QuitReachesLiveComponentsAfterTheFrame) {
  make("Q").addComponent<Probe>(&journal);
  step();
  journal.clear();
  engine.requestQuit();
  // The request is just noted here. The coming frame still runs to its end, and then the quit hook
  // writes the last line of the journal.
  EXPECT_FALSE(engine.quitting());
  engine.time().setFixedDeltaTime(0);
  step();
  EXPECT_TRUE(engine.quitting());
  EXPECT_EQ(journal.back(), "Q.quit");
}

TEST_F(LifecycleTest, ReparentingKeepsWorldPoseAndFollowsParentActivity) {
  GameObject& p = make("P");
  p.transform().setPosition({10, 0, 0});
  // A parent that is both moved and turned means the child's local position has to be worked out
  // anew; keeping the old local values would shift it in the world.
  p.transform().setLocalEulerAngles({0, 90, 0});
  p.setActive(false);
  GameObject& o = make("O");
  o.transform().setPosition({1, 2, 3});
  o.addComponent<Probe>(&journal);
  journal.clear();
  o.setParent(&p);
  // Moving under an inactive parent disables the probe inside setParent itself, without waiting
  // for a frame.
  EXPECT_THAT(journal, ElementsAre("O.disable"));
  Vec3 w = o.transform().position();
  EXPECT_NEAR(w.x, 1, 1e-5);
  EXPECT_NEAR(w.y, 2, 1e-5);
  EXPECT_NEAR(w.z, 3, 1e-5);
  EXPECT_EQ(o.path(), "P/O");
  EXPECT_EQ(engine.activeScene().find("P/O"), &o);
  // O is already below P, so this would close a loop in the hierarchy and is refused.
  EXPECT_THROW(p.setParent(&o), std::invalid_argument);
}

}  // namespace
