/*
 * Checks how a Rect turns anchors, pivot, size, scale and its canvas into screen pixels, with the
 * origin at the bottom left and y growing upwards. One table compares computed rectangles with
 * worked numbers, and the placement tests go the other way, from a screen position back to the
 * rect, and cover rounding to whole pixels. The last part reads a tree, changes it and reads it
 * again, then compares that with a second tree that was changed before its first reading, so a
 * result kept from before the change shows up as a difference.
 */
#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/screen.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing_support::UiTest;

namespace {

// Declared ahead because RectCase takes the fixture in its callback, while the fixture is
// parameterised on RectCase.
class RectTest;
struct RectCase {
  const char* name;
  // Builds the rectangle to measure under the given canvas.
  std::function<Rect&(GameObject& canvas, RectTest& test)> build;
  ScreenRect expected;
  // Left at zero by the cases that count one canvas unit as one pixel. match only makes a
  // difference when the width and height ratios to the reference size differ.
  Vec2 referenceSize{};
  float match = 0;
};

// Test names carry the case's name; without this the runner would print its raw bytes.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class RectTest : public UiTest, public testing::WithParamInterface<RectCase> {
 public:
  // Sets nothing on the new Rect, so the cases start from its own defaults: anchors and pivot in
  // the centre.
  Rect& add(GameObject& parent, const char* name) {
    GameObject& o = make(name, &parent);
    return o.addComponent<Rect>();
  }
};

// Returns the rect it was given, so that a case can create, size and return it in one expression.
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
  // Compares with a tolerance of a few units in the last place, since the scale factors need not
  // be exact in binary.
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.width, want.width);
  EXPECT_FLOAT_EQ(got.height, want.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RectTest,
    testing::Values(RectCase{"CentredByDefault",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               // The centre of the 1920 x 1080 screen is (960, 540). Adding the
                               // position puts the pivot at (970, 560), and half of 100 x 50 less
                               // gives the corner (920, 535).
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
                               // Between spread anchors the size is added to the span, so -100
                               // leaves 1920 - 100 = 1820 by 1080 - 100 = 980, which is an inset
                               // of 50 on each side.
                               Rect& r = sized(fx.add(c, "R"), {-100, -100});
                               r.anchorMin = {0, 0};
                               r.anchorMax = {1, 1};
                               return r;
                             },
                             {50, 50, 1820, 980}},
                    RectCase{"TopRightCornerPivot",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               // The position counts from the top right corner: the pivot lands at
                               // (1900, 1070), and as it is the rect's own top right corner, the
                               // origin is 200 and 100 less.
                               Rect& r = sized(fx.add(c, "R"), {200, 100}, {-20, -10});
                               r.setAnchor({1, 1});
                               r.pivot = {1, 1};
                               return r;
                             },
                             {1700, 970, 200, 100}},
                    RectCase{"TransformScaleGrowsAboutThePivot",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               // The centre stays at (960, 540) while 100 x 50 doubles to 200 x
                               // 100, so the corner moves out to (860, 490).
                               Rect& r = sized(fx.add(c, "R"), {100, 50});
                               r.transform().setLocalScale({2, 2, 1});
                               return r;
                             },
                             {860, 490, 200, 100}},
                    RectCase{"ChildAnchoredToItsParentsCorner",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               // The parent spans (100, 100) to (500, 300). The child hangs its
                               // own top right corner there, so it starts 50 lower on both axes,
                               // at (450, 250).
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
                               // The parent's scale shrinks the child's offset as well as its
                               // size: 100 units right become 50 pixels, so the centre is (1010,
                               // 540) and the 50 x 50 square starts at (985, 515).
                               Rect& parent = sized(fx.add(c, "P"), {400, 200});
                               parent.transform().setLocalScale({0.5f, 0.5f, 1});
                               return sized(fx.add(parent.gameObject(), "C"), {100, 100}, {100, 0});
                             },
                             {985, 515, 50, 50}},
                    RectCase{"CanvasScaledFromItsReferenceSize",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               // 1920 / 960 and 1080 / 540 are both 2, so position and size double
                               // whatever match is.
                               Rect& r = sized(fx.add(c, "R"), {50, 50}, {100, 100});
                               r.setAnchor({0, 0});
                               r.pivot = {0, 0};
                               return r;
                             },
                             {200, 200, 100, 100},
                             {960, 540}},
                    RectCase{"CanvasMatchingHalfwayBetweenWidthAndHeight",
                             [](GameObject& c, RectTest& fx) -> Rect& {
                               // The ratios are 1920 / 1080 = 1.78 and 1080 / 1920 = 0.5625.
                               // Halfway between them is their geometric mean, exactly 1, so the
                               // result equals that of CentredByDefault. An arithmetic mean would
                               // give about 1.17.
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
  // The screen position has to be turned back through the canvas scale of 2 and the holder's 1.5.
  // One unit of the icon is therefore 3 pixels, which makes 100 x 60 show as 300 x 180.
  icon.setScreenPosition({125, 1865});
  EXPECT_NEAR(icon.screenPosition().x, 125, 1e-3);
  EXPECT_NEAR(icon.screenPosition().y, 1865, 1e-3);
  ScreenRect shown = icon.pixelAdjustedRect();
  EXPECT_FLOAT_EQ(shown.width, 300);
  EXPECT_FLOAT_EQ(shown.height, 180);
  // The pivot is in the middle, so the left edge lies half the width before it, at -25. A rect may
  // reach past the screen's edge.
  EXPECT_FLOAT_EQ(shown.x, 125 - 150);
  EXPECT_THROW(Screen::get().setSize(0, 1920), std::invalid_argument);
}

TEST_F(PlacementTest, PixelEdgesRoundHalvesAwayFromZeroAsStdRoundDoes) {
  GameObject& c = canvas("Overlay");
  // Centres and sizes whose edges fall on halves, on either side of zero, and just short
  // of halves.
  const Vec2 placements[][2] = {{{10.5f, 20.5f}, {3, 5}},          {{-10.5f, -0.5f}, {4, 3}},
                                {{0.25f, -0.25f}, {0.5f, 0.5f}},    {{100.49999f, 7.5f}, {1, 1}},
                                {{-2.5f, 2.5f}, {1, 1}},            {{0, 0}, {0.99999994f, 3}},
                                {{-8388607.5f, 4194303.5f}, {1, 1}}, {{1e9f, -1e9f}, {2, 2}}};
  for (auto& [centre, size] : placements) {
    Rect& r = box(c, "Edge", centre, size);
    ScreenRect exact = r.screenRect(), shown = r.pixelAdjustedRect();
    float x = std::round(exact.x), y = std::round(exact.y);
    // The edges are rounded and the size is taken between them, so it can differ from the rounded
    // size. A height of 3 centred on 0 has edges at -1.5 and 1.5, which round to -2 and 2 and give
    // 4.
    ScreenRect rounded{x, y, std::round(exact.right()) - x, std::round(exact.top()) - y};
    // The comparison is by bits because == takes -0 for 0. The width just under 1 centred on 0 has
    // a left edge just above -0.5, which std::round turns into -0, and the sign has to match too.
    for (auto [got, want] : {std::pair{shown.x, rounded.x}, {shown.y, rounded.y}, {shown.width, rounded.width},
                             {shown.height, rounded.height}})
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
          << "centre " << centre.x << ", " << centre.y << ": " << got << " for " << want;
  }
}

TEST_F(PlacementTest, ScreenPositionPlacesThePivotWhateverPlacesTheRect) {
  Screen::get().setSize(1080, 1920);
  struct Case {
    const char* name;
    std::function<Rect&()> build;
  };
  // The builders run one at a time inside the loop, and each leaves its objects in place for the
  // next. The same target position is used for all, so only the chain above the icon differs.
  const Case cases[] = {
      {"a scaled canvas",
       [&]() -> Rect& {
         GameObject& c = canvas("Scaled");
         c.getComponent<Canvas>()->referenceSize = {540, 960};
         return box(c, "Icon", {10, 10}, {100, 60});
       }},
      {"a scaled rect above an object without one",
       [&]() -> Rect& {
         // The holder scales x by 0.5 and y by 2, so a mix-up of the axes would show. Between has
         // no rect, and the icon must still pick up the holder's scale through it.
         Rect& holder = box(canvas("Plain"), "Holder", {100, 100}, {300, 300});
         holder.transform().setLocalScale({0.5f, 2, 1});
         return box(make("Between", &holder.gameObject()), "Icon", {0, 0}, {100, 60});
       }},
      {"the screen alone", [&]() -> Rect& { return box(make("NoCanvas"), "Icon", {0, 0}, {100, 60}); }},
  };
  for (const Case& c : cases) {
    Rect& icon = c.build();
    icon.setScreenPosition({125, 1865});
    EXPECT_NEAR(icon.screenPosition().x, 125, 1e-3) << c.name;
    EXPECT_NEAR(icon.screenPosition().y, 1865, 1e-3) << c.name;
  }
}

// A rect read before a change must read, after it, what a tree built with the change
// already made reads the first time.
struct Tree {
  GameObject* other;   // a second root canvas in screen pixels, holding Dock
  GameObject* canvas;  // scaled from a 1000 x 500 layout
  Rect* dock;
  Rect* panel;
  GameObject* holder;  // between Panel and Row, without a rect of its own
  Rect* row;
  Rect* card;
};

struct ChangeCase {
  const char* name;
  std::function<void(Tree&)> change;
  // Runs before the first reading, for cases whose change needs another tree to start from. Cases
  // that give only a name and a change get this empty default.
  std::function<void(Tree&)> prepare = [](Tree&) {};
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class LayoutChangeTest : public UiTest, public testing::WithParamInterface<ChangeCase> {
 protected:
  // Builds the chain Canvas, Panel, Holder, Row, Card, with Dock apart on a canvas of its own.
  // Holder has no rect, so Row is laid out against Panel.
  Tree build() {
    Tree t;
    t.other = &canvas("Other");
    t.dock = &box(*t.other, "Dock", {300, 200}, {400, 300});
    t.canvas = &canvas("Canvas");
    // On the 1920 x 1080 screen the ratios are 1.92 and 2.16. They must differ, or changing match
    // would move nothing.
    t.canvas->getComponent<Canvas>()->referenceSize = {1000, 500};
    t.panel = &box(*t.canvas, "Panel", {500, 250}, {800, 400});
    t.holder = &make("Holder", &t.panel->gameObject());
    t.row = &box(*t.holder, "Row", {100, 50}, {300, 100});
    t.row->pivot = {0, 0};
    t.card = &box(t.row->gameObject(), "Card", {40, 20}, {50, 30});
    return t;
  }
  // Every rect's screen rectangle and pivot, and the pixels per unit under each object.
  // `withPanel` false once the panel's rect is gone.
  static std::vector<float> read(const Tree& t, bool withPanel = true) {
    std::vector<float> out;
    // Without the panel the dock is read twice, which avoids the dead pointer and keeps the list
    // the same length.
    for (const Rect* r : {t.dock, withPanel ? t.panel : t.dock, t.row, t.card}) {
      ScreenRect s = r->screenRect();
      Vec2 p = r->screenPosition();
      out.insert(out.end(), {s.x, s.y, s.width, s.height, p.x, p.y});
    }
    // Takes objects and not rects, so that Holder can be asked as well.
    for (const GameObject* o : {t.holder, &t.row->gameObject(), &t.card->gameObject()}) {
      Vec2 k = pixelsPerUnitOf(*o);
      out.insert(out.end(), {k.x, k.y});
    }
    return out;
  }
};

TEST_P(LayoutChangeTest, ReadsAfterAChangeMatchAFreshTree) {
  Tree warm = build();
  GetParam().prepare(warm);
  // This reading must come before the change, because it gives the layout the chance to keep
  // results that the change then has to make invalid.
  std::vector<float> before = read(warm);
  GetParam().change(warm);
  std::vector<float> after = read(warm);

  // Both trees live in the same engine and are reached only through their pointers. In
  // ScreenResized the screen already has its new size when this tree is built, so both are still
  // compared at 1280 x 1024.
  Tree fresh = build();
  GetParam().prepare(fresh);
  GetParam().change(fresh);
  EXPECT_EQ(after, read(fresh));
  // Guards against a case that changes nothing, which would pass the comparison above without
  // testing it.
  EXPECT_NE(after, before) << "the change should move something";
}

// The changes climb from the card itself through its ancestors and its place in the tree to the
// canvases and the screen. No frame runs between a change and the reading, so a destroyed rect or
// canvas has to stop counting at once, not when its memory goes.
INSTANTIATE_TEST_SUITE_P(
    Changes, LayoutChangeTest,
    testing::Values(
        ChangeCase{"CardMoves", [](Tree& tree) { tree.card->position.x += 7; }},
        ChangeCase{"CardStretches", [](Tree& tree) { tree.card->anchorMax = {1, 0.5f}; }},
        ChangeCase{"CardPivotMoves", [](Tree& tree) { tree.card->pivot = {0, 1}; }},
        ChangeCase{"CardResized", [](Tree& tree) { tree.card->size.y = 45; }},
        ChangeCase{"CardScaled", [](Tree& tree) { tree.card->transform().setLocalScale({2, 0.5f, 1}); }},
        ChangeCase{"PanelMoves", [](Tree& tree) { tree.panel->position.y -= 30; }},
        ChangeCase{"PanelScaled", [](Tree& tree) { tree.panel->transform().setLocalScale({0.5f, 2, 1}); }},
        ChangeCase{"RowMovesToTheDock", [](Tree& tree) { tree.row->gameObject().setParent(&tree.dock->gameObject()); }},
        ChangeCase{"HolderMovesToTheDock", [](Tree& tree) { tree.holder->setParent(&tree.dock->gameObject(), false); }},
        ChangeCase{"HolderGetsARect",
                   [](Tree& tree) {
                     // From here on Row measures itself against this 200 x 200 rect and no longer
                     // against the panel.
                     Rect& r = tree.holder->addComponent<Rect>();
                     r.setAnchor({0, 0});
                     r.size = {200, 200};
                   }},
        ChangeCase{"PanelRectDestroyed", [](Tree& tree) { destroy(*tree.panel); }},
        // Its memory stays until the frame ends, and a raw pointer may still read it.
        ChangeCase{"CardObjectDestroyed", [](Tree& tree) { destroy(tree.card->gameObject()); }},
        ChangeCase{"CanvasMovesUnderAnother", [](Tree& tree) { tree.canvas->setParent(tree.other); }},
        ChangeCase{"OuterCanvasDestroyed", [](Tree& tree) { destroy(*tree.other->getComponent<Canvas>()); },
                   [](Tree& tree) { tree.canvas->setParent(tree.other); }},
        ChangeCase{"CanvasAddedAboveTheCanvas",
                   [](Tree& tree) { tree.canvas->parent()->addComponent<Canvas>(); },
                   [](Tree& tree) { tree.canvas->setParent(&tree.other->scene().createObject("Outer")); }},
        ChangeCase{"CanvasReferenceSizeChanges",
                   [](Tree& tree) { tree.canvas->getComponent<Canvas>()->referenceSize = {1920, 1080}; }},
        ChangeCase{"CanvasMatchChanges", [](Tree& tree) { tree.canvas->getComponent<Canvas>()->match = 1; }},
        ChangeCase{"ScreenResized", [](Tree&) { Screen::get().setSize(1280, 1024); }}),
    [](const testing::TestParamInfo<ChangeCase>& row) { return row.param.name; });

TEST_F(LayoutChangeTest, ARectReadAfterTheRectAndCanvasAboveItWereReclaimedMatchesAFreshTree) {
  Tree warm = build();
  read(warm);
  // Only the two components go. Their objects stay, so the pointers to the holder, row and card
  // remain good, while warm.panel must not be used once the step has run.
  destroy(*warm.panel);
  destroy(*warm.canvas->getComponent<Canvas>());
  step();  // their memory is reclaimed at the end of the frame
  std::vector<float> after = read(warm, false);

  Tree fresh = build();
  destroy(*fresh.panel);
  destroy(*fresh.canvas->getComponent<Canvas>());
  // The fresh tree goes through the same frame, so both are read after their memory was reclaimed.
  step();
  EXPECT_EQ(after, read(fresh, false));
}

}  // namespace
