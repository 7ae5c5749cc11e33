/*
 * Drives a slider with pointer events and with code, and checks which events it fires, in what
 * order and with which values. The fixture's listeners write event names to the shared journal and
 * the numbers to a separate list, so one test can check order and precision independently. Pointer
 * events take effect at the next step(), while setValue() reports at once. The range and the
 * geometry are awkward fractions, so that an end reached by rounding would show up in the exact
 * comparisons.
 */
#include "engine/ui/slider.h"

#include <gmock/gmock.h>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::UiTest;

// Test names show the direction by name; without this the runner would print its raw bytes.
namespace engine::ui {
// It has to stay in the namespace that holds Slider, because GoogleTest finds PrintTo by
// argument-dependent lookup.
void PrintTo(Slider::Direction d, std::ostream* os) {
  *os << (d == Slider::Direction::LeftToRight ? "LeftToRight" : "BottomToTop");
}
}  // namespace engine::ui

namespace {

// A range whose arithmetic is not exact in floats: min + (max - min) != max.
constexpr float kMin = -2.3f, kMax = 0.9f;

// Notes the slider's events "down", "up" and "value" (the values go to `values`).
class SliderTest : public UiTest {
 protected:
  Slider& slider(Slider::Direction direction, Vec2 centre, Vec2 size) {
    GameObject& c = canvas("Canvas");
    Slider& s = box(c, "Slider", centre, size).gameObject().addComponent<Slider>();
    s.direction = direction;
    s.minValue = kMin;
    s.maxValue = kMax;
    s.onPointerDown.add([this] { journal.push_back("down"); });
    s.onPointerUp.add([this] { journal.push_back("up"); });
    s.onValueChanged.add([this](float v) {
      journal.push_back("value");
      values.push_back(v);
    });
    return s;
  }
  std::vector<float> values;
};

class SliderDirectionTest : public SliderTest, public testing::WithParamInterface<Slider::Direction> {};

TEST_P(SliderDirectionTest, PressDragAndReleaseReportInOrderAndTheEndsExactly) {
  // An awkward place and size, so the pixel arithmetic is not exact.
  Slider& s = slider(GetParam(), {333.3f, 417.7f}, {187.7f, 143.9f});
  // The points overshoot on both axes, so they lie past the end whether the slider runs sideways
  // or upwards.
  Vec2 beyondMax = s.screenPointFor(kMax) + Vec2{500, 500};
  Vec2 beyondMin = s.screenPointFor(kMin) - Vec2{500, 500};

  input.pointerDown(s.screenPointFor(0.5f));
  step();
  EXPECT_TRUE(s.held());
  ASSERT_THAT(journal, ElementsAre("down", "value"));
  EXPECT_NEAR(values.back(), 0.5f, 1e-5);

  input.pointerMove(beyondMax);  // dragging past the end, off the slider
  input.pointerMove(beyondMax + Vec2{40, 40});
  step();
  ASSERT_EQ(values.size(), 2u) << "held at the end, the value does not change again";
  EXPECT_EQ(values.back(), kMax);

  input.pointerMove(s.screenPointFor(kMin));  // exactly onto the other end
  step();
  EXPECT_EQ(values.back(), kMin);
  input.pointerMove(s.screenPointFor(kMax));
  step();
  EXPECT_EQ(values.back(), kMax) << "exactly onto the end, not a hair short of it";
  input.pointerMove(s.screenPointFor(kMin));
  input.pointerUp(beyondMin);
  step();
  // The five values are 0.5, kMax, kMin, kMax and kMin. The release beyond the minimum adds none,
  // since the value is already held at kMin.
  EXPECT_THAT(journal, ElementsAre("down", "value", "value", "value", "value", "value", "up"));
  EXPECT_EQ(s.value(), kMin);
  EXPECT_FALSE(s.held());

  journal.clear();
  input.pointerDown(s.screenPointFor(kMax));
  input.pointerUp(s.screenPointFor(kMax));
  step();
  // The drag left the slider at kMin, so the press itself changes the value once and the release
  // at the same point reports nothing new.
  EXPECT_THAT(journal, ElementsAre("down", "value", "up")) << "a tap on the end";
  EXPECT_EQ(values.back(), kMax);
}

INSTANTIATE_TEST_SUITE_P(Directions, SliderDirectionTest,
                         testing::Values(Slider::Direction::LeftToRight, Slider::Direction::BottomToTop),
                         [](const testing::TestParamInfo<Slider::Direction>& row) { return testing::PrintToString(row.param); });

TEST_F(SliderTest, CodeChangesAreHeldInRangeAndReportedOnlyWhenTheyChangeTheValue) {
  Slider& s = slider(Slider::Direction::LeftToRight, {500, 500}, {400, 40});
  s.setValue(7);
  s.setValue(1);
  s.setValueWithoutNotify(0.25f);
  s.setValue(-3);
  // 7 is cut to kMax and reported; 1 is cut to kMax again, so nothing changes; 0.25 is stored
  // silently; -3 is cut to kMin and reported because it differs from 0.25.
  EXPECT_THAT(values, ElementsAre(kMax, kMin));

  s.interactable = false;
  journal.clear();
  input.pointerDown({500, 500});
  input.pointerMove({700, 500});
  input.pointerUp({700, 500});
  step();
  EXPECT_THAT(journal, IsEmpty()) << "a slider that is not interactable ignores the pointer";
  EXPECT_EQ(s.value(), kMin);
}

TEST_F(SliderTest, ReleaseFiresEvenIfTheSliderStoppedBeingInteractableWhileHeld) {
  Slider& s = slider(Slider::Direction::LeftToRight, {500, 500}, {400, 40});
  input.pointerDown({500, 500});
  step();
  s.interactable = false;
  input.pointerMove({700, 500});
  input.pointerUp({700, 500});
  step();
  // The one value comes from the press at the middle. The move to the right end came after
  // interactable was cleared, so it adds no second one.
  EXPECT_THAT(journal, ElementsAre("down", "value", "up"))
      << "whatever listens to the press must not stay held";
}

}  // namespace
