/*
 * Checks how Values fill the fields of components by name, and how an Event runs its handlers. A
 * type's describe lists its fields and methods; once the type is added to the registry, the
 * TypeInfo found there sets, prepares and reads those fields. Setting answers with an empty
 * string, or with a sentence giving what was expected and what came. The small components below
 * exist to be described and read back. The later tests drive events directly, and read the log for
 * the errors that handlers leave.
 */
#include <gmock/gmock.h>

#include "engine/core/describe.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

enum class Mode { Slow, Fast };

struct Gadget : Component {
  float speed = 1;
  int count = 0;
  std::vector<Vec3> points;
  Mode mode = Mode::Slow;
  Ref<GameObject> target;
  Event<> onPress;
  // Starts at -1, which no test passes to Take, so a 3 found here must have come through the bound
  // call.
  int got = -1;
  void Take(int n) { got = n; }
  static void describe(TypeBuilder<Gadget>& t) {
    // A mode is set by the names paired here, and a text it refuses is answered with those names
    // in this order.
    t.field("speed", &Gadget::speed)
        .field("count", &Gadget::count)
        .field("points", &Gadget::points)
        .field("mode", &Gadget::mode, {{"Slow", Mode::Slow}, {"Fast", Mode::Fast}})
        .field("target", &Gadget::target)
        .field("onPress", &Gadget::onPress)
        .method("Take", &Gadget::Take);
  }
};

class DescribeTest : public EngineTest {
 protected:
  // Runs again for each test, since info is filled as the fixture is built. The add has to come
  // before the find, whose result is dereferenced unchecked.
  static const TypeInfo& registered() {
    TypeRegistry::add<Gadget>("Gadget");
    return *TypeRegistry::find("Gadget");
  }
  const TypeInfo& info = registered();
  Value num(double n) { return Value::makeNumber(n); }
};

TEST_F(DescribeTest, FieldsConvertOrSayWhatIsWrong) {
  GameObject& o = make("O");
  // addTo hands back a base type; the cast holds because info is Gadget's own.
  auto& g = static_cast<Gadget&>(info.addTo(o));
  EXPECT_EQ(g.typeName(), "Gadget");
  EXPECT_EQ(info.field("speed")->set(g, num(2.5)), "");
  EXPECT_FLOAT_EQ(g.speed, 2.5f);
  // A fraction is refused for an int field, not cut down to 2.
  EXPECT_EQ(info.field("count")->set(g, num(2.5)), "expected a whole number, got the number 2.5");
  EXPECT_EQ(info.field("mode")->set(g, Value::makeString("Fast")), "");
  EXPECT_EQ(g.mode, Mode::Fast);
  EXPECT_EQ(info.field("mode")->set(g, Value::makeString("Medium")),
            "expected one of \"Slow\" \"Fast\", got the text \"Medium\"");
  Value pts = Value::makeArray();
  Value p = Value::makeArray();
  p.items = {num(1), num(2), num(3)};
  pts.items = {p, num(4)};
  // Items are counted from 0: the vector p is item 0 and passes, so the bare 4 is reported as item
  // 1.
  EXPECT_EQ(info.field("points")->set(g, pts), "item 1: expected [x, y, z], got the number 4");
  EXPECT_EQ(info.field("target")->set(g, Value::makeRef(&o)), "");
  EXPECT_EQ(g.target.get(), &o);
}

// Fields of each form a scene file sets, for the readings made once and given to many.
struct Dial : Component {
  float level = 0;
  std::vector<Vec3> points;
  std::string label;
  Mode mode = Mode::Slow;
  float radius = 1;
  Ref<GameObject> target;
  Event<> onTurn;
  float size_ = 0;
  // Counts the calls of setSize, which the value of size_ alone would not show.
  int sizeSets = 0;
  float size() const { return size_; }
  void setSize(float s) {
    size_ = s;
    ++sizeSets;
  }
  static void describe(TypeBuilder<Dial>& t) {
    // positive() bounds the field named just before it, radius: the cases below have 3 taken and 0
    // refused.
    t.field("level", &Dial::level)
        .field("points", &Dial::points)
        .field("label", &Dial::label)
        .field("mode", &Dial::mode, {{"Slow", Mode::Slow}, {"Fast", Mode::Fast}})
        .field("radius", &Dial::radius)
        .positive()
        .property("size", &Dial::size, &Dial::setSize)
        .field("target", &Dial::target)
        .field("onTurn", &Dial::onTurn);
  }
};

// Compares kind, boolean, number, text and nested items, with numbers matched exactly. What a
// reference or a call points at is not compared, so this suits plain data fields.
bool sameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.number != b.number || a.text != b.text ||
      a.items.size() != b.items.size())
    return false;
  for (std::size_t i = 0; i < a.items.size(); ++i)
    if (!sameValue(a.items[i], b.items[i])) return false;
  return true;
}

// A prepared reading says what set would, and sets every component it is given as set
// would; fields that look something up as they are set have none.
TEST_F(DescribeTest, APreparedReadingSetsWhatSetWould) {
  TypeRegistry::add<Dial>("Dial");
  const TypeInfo& dial = *TypeRegistry::find("Dial");
  auto vec = [&](double x, double y, double z) {
    Value v = Value::makeArray();
    v.items = {num(x), num(y), num(z)};
    return v;
  };
  Value points = Value::makeArray();
  points.items = {vec(1, 2, 3), vec(-4, 0.5, 6)};
  struct Case {
    std::string field;
    Value value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"level", num(2.5), ""},
      {"level", Value::makeString("high"), "expected number, got the text \"high\""},
      {"points", points, ""},
      {"points", num(1), "expected array of [x, y, z], got the number 1"},
      {"label", Value::makeString("Crane arm"), ""},
      {"mode", Value::makeString("Fast"), ""},
      {"mode", Value::makeString("Medium"), "expected one of \"Slow\" \"Fast\", got the text \"Medium\""},
      {"radius", num(3), ""},
      {"radius", num(0), "must be above 0, got the number 0"},
      {"size", num(4), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " = " + c.value.describe());
    const FieldInfo& field = *dial.field(c.field);
    // Ends the test here if there is nothing to call, since prepare is called below.
    ASSERT_TRUE(field.prepare);
    auto& bySet = static_cast<Dial&>(dial.addTo(make("Set")));
    EXPECT_EQ(field.set(bySet, c.value), c.error);
    FieldInfo::Setter setter;
    EXPECT_EQ(field.prepare(c.value, setter), c.error);
    // A setter comes back just when there is no error: radius 0 yields the message and leaves the
    // setter empty, so there is nothing to apply.
    EXPECT_EQ(static_cast<bool>(setter), c.error.empty());
    if (!setter) continue;
    // One setter serves two fresh components. A setter that gave its points away on first use
    // would pass for copy 0 and fail for copy 1.
    for (int copy = 0; copy < 2; ++copy) {
      auto& prepared = static_cast<Dial&>(dial.addTo(make("Prepared")));
      setter(prepared);
      EXPECT_TRUE(sameValue(field.get(prepared), field.get(bySet))) << "copy " << copy;
      // For size, both sides must have gone through setSize the same number of times, not just
      // ended at 4.
      EXPECT_EQ(prepared.sizeSets, bySet.sizeSets) << "copy " << copy;
    }
  }
  EXPECT_FALSE(dial.field("target")->prepare);
  EXPECT_FALSE(dial.field("onTurn")->prepare);
}

TEST_F(DescribeTest, BindingsCallTheMethodWithTheirArgument) {
  GameObject& o = make("O");
  auto& g = static_cast<Gadget&>(info.addTo(o));
  Value binding;
  binding.kind = Value::Kind::Call;
  binding.call = std::make_shared<Invocation>(Invocation{&g, info.method("Take"), {num(3)}});
  Value list = Value::makeArray();
  list.items = {binding};
  ASSERT_EQ(info.field("onPress")->set(g, list), "");
  g.onPress.invoke();
  EXPECT_EQ(g.got, 3);
  // Take needs its number, so a binding without one is refused when the field is set, before the
  // event ever runs.
  binding.call->args = {};
  list.items = {binding};
  EXPECT_EQ(info.field("onPress")->set(g, list), "method Take takes a whole-number argument; give \"arg\"");
}

TEST_F(DescribeTest, AHandlerWhoseTargetIsGoneIsReportedInsteadOfRun) {
  GameObject& o = make("O");
  auto& g = o.addComponent<Gadget>();
  // Built without an owner or a name, so the error below starts with plain "Take: " and no path.
  Event<> press;
  int ran = 0;
  press.add([&] { ++ran; }, Ref<Component>(&g), "Take");
  press.invoke();
  EXPECT_EQ(ran, 1);
  // Leaves g dangling; from here on only the event's own Ref is consulted.
  engine::destroy(o);
  press.invoke();
  EXPECT_EQ(ran, 1);
  EXPECT_THAT(log->errors(), testing::ElementsAre(testing::AllOf(testing::StartsWith("Take: "),
                                                                 testing::HasSubstr("has been destroyed"))));
}

// A widget-like component whose event knows its place.
struct Poke : Component {
  Event<> onClick{this, "onClick"};
  static void describe(TypeBuilder<Poke>&) {}
};

TEST_F(DescribeTest, HandlerErrorsNameTheEventsPlaceOrTheBoundMethod) {
  TypeRegistry::add<Poke>("Poke");
  GameObject& root = make("Root");
  auto& poke = make("Kid", &root).addComponent<Poke>();
  GameObject& other = make("Other", &root);
  auto& gadget = other.addComponent<Gadget>();
  int ran = 0;
  struct Case {
    const char* what;
    std::function<void()> bind;
    std::function<void()> breakIt;
    std::string line;
  };
  // The case that destroys other must stay last, because the one before it needs gadget alive. The
  // bindings are made when bind is called, not when this table is built.
  const std::vector<Case> cases = {
      {"a handler added in code throws",
       [&] { poke.onClick.add([] { throw std::runtime_error("jammed"); }); }, [] {},
       "Root/Kid [Poke] onClick: jammed"},
      {"a bound method's component throws",
       [&] { poke.onClick.add([] { throw std::runtime_error("stuck"); }, Ref<Component>(&gadget), "Take"); }, [] {},
       "Root/Other [Gadget] Take: stuck"},
      {"a bound method's object is gone",
       [&] { poke.onClick.add([&] { ++ran; }, Ref<Component>(&gadget), "Take"); }, [&] { engine::destroy(other); },
       "Root/Kid [Poke] onClick: Gadget.Take on \"Root/Other\" cannot run: it has been destroyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Log and handlers are emptied for each case, as exactly one error line is expected.
    log->clear();
    poke.onClick.clear();
    c.bind();
    c.breakIt();
    // The next handler runs whatever happened to the one before.
    poke.onClick.add([&] { ++ran; });
    // In the last case the bound handler would also add to ran, so a count of 1 shows that it was
    // skipped and the next one still ran.
    ran = 0;
    poke.onClick.invoke();
    EXPECT_EQ(ran, 1);
    EXPECT_THAT(log->errors(), testing::ElementsAre(c.line));
  }
}

TEST_F(DescribeTest, AHandlerMayRebindItsEventWhileItRuns) {
  Event<int> e;
  std::vector<int> seen;
  e.add([&](int n) {
    seen.push_back(n);
    // Clears the list this handler is itself running from, then goes on using its captures. The
    // pass under way keeps its handlers: 1 is followed by 11 from the second one, and the next
    // invoke reaches just the new handler, giving 102.
    e.clear();
    e.add([&](int m) { seen.push_back(100 + m); });
  });
  e.add([&](int n) { seen.push_back(10 + n); });
  e.invoke(1);
  e.invoke(2);
  EXPECT_EQ(seen, (std::vector<int>{1, 11, 102}));
}

// Copies share their handlers until one of them changes: a handler added to one joins that
// one alone, and one added while the event runs waits for the next pass.
TEST_F(DescribeTest, AHandlerJoinsOnlyTheEventItIsAddedTo) {
  Event<int> e;
  std::vector<int> seen;
  e.add([&](int n) { seen.push_back(n); });
  Event<int> copy = e;
  e.add([&](int n) {
    seen.push_back(10 + n);
    // The test on n adds the third handler once; without it the pass for 3 would add another, and
    // the final size would be 4.
    if (n == 2) e.add([&](int m) { seen.push_back(100 + m); });
  });
  // The copy holds the first handler alone and gives 1. Then e gives 2 and 12, with the handler
  // added in that pass silent until the next, which gives 3, 13 and 103. The copy still gives just
  // 4.
  copy.invoke(1);
  e.invoke(2);
  e.invoke(3);
  copy.invoke(4);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 12, 3, 13, 103, 4}));
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(e.size(), 3u);
}

}  // namespace
