/*
 * Sets component fields by type and field name, as a scene would supply them, and checks the
 * effect through pointer input. The fixture registers the engine's types plus one small receiver
 * component, and its helpers wrap plain data in the values that a field's setter takes. A setter
 * answers with an empty string when it accepts a value and with a message when it refuses one. A
 * bound call becomes a listener on a widget's event, so a click has to pass from the input through
 * step() to the receiver before anything is recorded.
 */
#include "engine/ui/register.h"

#include <gmock/gmock.h>

#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing::ElementsAre;
using testing_support::UiTest;

namespace {

struct Chooser : Component {
  std::vector<float> got;
  // The index is stored as a float so that both handlers share one list and the order of their
  // calls can be compared.
  void machSelected(int i) { got.push_back(static_cast<float>(i)); }
  void OnSliderMove(float v) { got.push_back(v); }
  static void describe(TypeBuilder<Chooser>& t) {
    t.method("machSelected", &Chooser::machSelected).method("OnSliderMove", &Chooser::OnSliderMove);
  }
};

class RegisterTest : public UiTest {
 protected:
  RegisterTest() {
    registerTypes();
    TypeRegistry::add<Chooser>("Chooser");
  }
  static std::string set(Component& c, const char* type, const char* field, const Value& v) {
    return TypeRegistry::find(type)->field(field)->set(c, v);
  }
  static Value number(double n) { return Value::makeNumber(n); }
  // With args left empty, the call receives the event's own argument, such as the slider's new
  // value; given args are passed instead of it.
  static Value binding(Chooser& target, const char* method, std::vector<Value> args = {}) {
    Value call;
    call.kind = Value::Kind::Call;
    call.call = std::make_shared<Invocation>(
        Invocation{&target, TypeRegistry::find("Chooser")->method(method), std::move(args)});
    Value list = Value::makeArray();
    list.items.push_back(call);
    return list;
  }
};

TEST_F(RegisterTest, EveryWidgetCanBeSwitchedOffFromAScene) {
  for (const char* type : {"Canvas", "Image", "Text", "Button", "Slider", "ScrollList", "Area2D"}) {
    const TypeInfo* info = TypeRegistry::find(type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_NE(info->field("enabled"), nullptr) << type;
  }
  GameObject& c = canvas("Canvas");
  Button& b = button(c, "Play", {500, 500});
  EXPECT_EQ(set(*c.getComponent<Canvas>(), "Canvas", "enabled", Value::makeBool(false)), "");
  clickAt({500, 500});
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(set(b, "Button", "interactable", number(1)), "expected boolean, got the number 1");
}

TEST_F(RegisterTest, SceneBindingsReachTheirMethodsWithFixedOrEventArguments) {
  GameObject& c = canvas("Canvas");
  Chooser& chooser = make("Screen").addComponent<Chooser>();
  Button& card = button(c, "Card", {500, 500});
  ASSERT_EQ(set(card, "Button", "onClick", binding(chooser, "machSelected", {number(3)})), "");
  Slider& slider = box(c, "Slider", {500, 200}, {400, 40}).gameObject().addComponent<Slider>();
  ASSERT_EQ(set(slider, "Slider", "onValueChanged", binding(chooser, "OnSliderMove")), "");
  // A value given before its range is not cut to the default range, and loading is silent.
  ASSERT_EQ(set(slider, "Slider", "value", number(-0.5)), "");
  ASSERT_EQ(set(slider, "Slider", "minValue", number(-1)), "");
  EXPECT_EQ(slider.value(), -0.5f);

  clickAt({500, 500});
  input.click(slider.screenPointFor(1));
  step();
  // The 3 is the fixed argument of the click and the 1 is the slider's value; setting value and
  // minValue earlier added no entry.
  EXPECT_THAT(chooser.got, ElementsAre(3.0f, 1.0f));
}

TEST_F(RegisterTest, FillAmountFromASceneIsHeldInRange) {
  Image& bar = box(canvas("Canvas"), "Bar", {}, {}).gameObject().addComponent<Image>();
  for (auto [given, held] : std::vector<std::pair<double, float>>{{0.4, 0.4f}, {1.7, 1}, {-0.2, 0}, {1, 1}}) {
    EXPECT_EQ(set(bar, "Image", "fillAmount", number(given)), "");
    EXPECT_EQ(bar.fillAmount(), held) << given;
  }
}

}  // namespace
