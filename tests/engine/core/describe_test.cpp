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
  int got = -1;
  void Take(int n) { got = n; }
  static void describe(TypeBuilder<Gadget>& t) {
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
  static const TypeInfo& registered() {
    TypeRegistry::add<Gadget>("Gadget");
    return *TypeRegistry::find("Gadget");
  }
  const TypeInfo& info = registered();
  Value num(double n) { return Value::makeNumber(n); }
};

TEST_F(DescribeTest, FieldsConvertOrSayWhatIsWrong) {
  GameObject& o = make("O");
  auto& g = static_cast<Gadget&>(info.addTo(o));
  EXPECT_EQ(g.typeName(), "Gadget");
  EXPECT_EQ(info.field("speed")->set(g, num(2.5)), "");
  EXPECT_FLOAT_EQ(g.speed, 2.5f);
  EXPECT_EQ(info.field("count")->set(g, num(2.5)), "expected a whole number, got the number 2.5");
  EXPECT_EQ(info.field("mode")->set(g, Value::makeString("Fast")), "");
  EXPECT_EQ(g.mode, Mode::Fast);
  EXPECT_EQ(info.field("mode")->set(g, Value::makeString("Medium")),
            "expected one of \"Slow\" \"Fast\", got the text \"Medium\"");
  Value pts = Value::makeArray();
  Value p = Value::makeArray();
  p.items = {num(1), num(2), num(3)};
  pts.items = {p, num(4)};
  EXPECT_EQ(info.field("points")->set(g, pts), "item 1: expected [x, y, z], got the number 4");
  EXPECT_EQ(info.field("target")->set(g, Value::makeRef(&o)), "");
  EXPECT_EQ(g.target.get(), &o);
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
  binding.call->args = {};
  list.items = {binding};
  EXPECT_EQ(info.field("onPress")->set(g, list), "method Take takes a whole-number argument; give \"arg\"");
}

TEST_F(DescribeTest, AHandlerWhoseTargetIsGoneIsReportedInsteadOfRun) {
  GameObject& o = make("O");
  auto& g = o.addComponent<Gadget>();
  Event<> press;
  int ran = 0;
  press.add([&] { ++ran; }, Ref<Component>(&g), "Take");
  press.invoke();
  EXPECT_EQ(ran, 1);
  engine::destroy(o);
  press.invoke();
  EXPECT_EQ(ran, 1);
  EXPECT_THAT(log->errors(), testing::ElementsAre(testing::AllOf(testing::StartsWith("Take: "),
                                                                 testing::HasSubstr("has been destroyed"))));
}

}  // namespace
