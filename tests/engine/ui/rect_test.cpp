#include <gmock/gmock.h>

#include <functional>

#include "engine/ui/screen.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing_support::UiTest;

namespace {

class RectTest;
struct RectCase {
  const char* name;
  // Builds the rectangle to measure under the given canvas.
  std::function<Rect&(GameObject& canvas, RectTest& test)> build;
  ScreenRect expected;
  Vec2 referenceSize{};
  float match = 0;
};

// Test names carry the case's name; without this the runner would print its raw bytes.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class RectTest : public UiTest, public testing::WithParamInterface<RectCase> {
 public:
  Rect& add(GameObject& parent, const char* name) {
    GameObject& o = make(name, &parent);
    return o.addComponent<Rect>();
  }
};

Rect& sized(Rect& r, Vec2 size, Vec2 position = {}) {
  r.size = size;
  r.position = position;
  return r;
}

TEST_P(RectTest, ScreenRectangleFollowsAnchorsPivotScaleAndCanvas) {
  GameObject& c = canvas("Canvas");
  c.getComponent<Canvas>()->referenceSize = GetParam().referenceSize;
  c.getComponent<Canvas>()->match = GetParam().match;
  Rect& r = GetParam().build(c, *this);
  ScreenRect got = r.screenRect();
  const ScreenRect& want = GetParam().expected;
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RectTest,
    testing::Values(RectCase{"CentredByDefault",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               return sized(fx.add(c, "R"), {100, 50}, {10, 20});
                             },
                             {920, 535, 100, 50}},
                    RectCase{"StretchedFullScreen",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& r = sized(fx.add(c, "R"), {0, 0});
                               r.anchorMin = {0, 0};
                               r.anchorMax = {1, 1};
                               return r;
                             },
                             {0, 0, 1920, 1080}},
                    RectCase{"StretchedWithAnInset",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& r = sized(fx.add(c, "R"), {-100, -100});
                               r.anchorMin = {0, 0};
                               r.anchorMax = {1, 1};
                               return r;
                             },
                             {50, 50, 1820, 980}},
                    RectCase{"TopRightCornerPivot",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& r = sized(fx.add(c, "R"), {200, 100}, {-20, -10});
                               r.setAnchor({1, 1});
                               r.pivot = {1, 1};
                               return r;
                             },
                             {1700, 970, 200, 100}},
                    RectCase{"TransformScaleGrowsAboutThePivot",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& r = sized(fx.add(c, "R"), {100, 50});
                               r.transform().setLocalScale({2, 2, 1});
                               return r;
                             },
                             {860, 490, 200, 100}},
                    RectCase{"ChildAnchoredToItsParentsCorner",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& parent = sized(fx.add(c, "P"), {400, 200}, {100, 100});
                               parent.setAnchor({0, 0});
                               parent.pivot = {0, 0};
                               Rect& child = sized(fx.add(parent.gameObject(), "C"), {50, 50});
                               child.setAnchor({1, 1});
                               child.pivot = {1, 1};
                               return child;
                             },
                             {450, 250, 50, 50}},
                    RectCase{"ChildOfAScaledParent",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& parent = sized(fx.add(c, "P"), {400, 200});
                               parent.transform().setLocalScale({0.5f, 0.5f, 1});
                               return sized(fx.add(parent.gameObject(), "C"), {100, 100}, {100, 0});
                             },
                             {985, 515, 50, 50}},
                    RectCase{"CanvasScaledFromItsReferenceSize",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               Rect& r = sized(fx.add(c, "R"), {50, 50}, {100, 100});
                               r.setAnchor({0, 0});
                               r.pivot = {0, 0};
                               return r;
                             },
                             {200, 200, 100, 100},
                             {960, 540}},
                    RectCase{"CanvasMatchingHalfwayBetweenWidthAndHeight",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               return sized(fx.add(c, "R"), {100, 50}, {10, 20});
                             },
                             {920, 535, 100, 50},
                             {1080, 1920},
                             0.5f}),
    [](const testing::TestParamInfo<RectCase>& row) { return row.param.name; });

class PlacementTest : public UiTest {};

TEST_F(PlacementTest, ScreenPositionPlacesThePivotUnderScaledCanvasesAndParents) {
  Screen::get().setSize(1080, 1920);
  GameObject& c = canvas("Overlay");
  c.getComponent<Canvas>()->referenceSize = {540, 960};  // two pixels per unit
  Rect& holder = box(c, "Holder", {100, 100}, {300, 300});
  holder.transform().setLocalScale({1.5f, 1.5f, 1});
  Rect& icon = box(holder.gameObject(), "Icon", {0, 0}, {100, 60});
  icon.setScreenPosition({125, 1865});
  EXPECT_NEAR(icon.screenPosition().x, 125, 1e-3);
  EXPECT_NEAR(icon.screenPosition().y, 1865, 1e-3);
  ScreenRect shown = icon.pixelAdjustedRect();
  EXPECT_FLOAT_EQ(shown.width, 300);
  EXPECT_FLOAT_EQ(shown.height, 180);
  EXPECT_FLOAT_EQ(shown.x, 125 - 150);
  EXPECT_THROW(Screen::get().setSize(0, 1920), std::invalid_argument);
}

}  // namespace
