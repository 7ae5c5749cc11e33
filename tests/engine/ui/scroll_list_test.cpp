#include "engine/ui/scroll_list.h"

#include <gmock/gmock.h>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::UiTest;

namespace {

// A full-width list across the middle of the screen with three card buttons 400 px apart,
// the first one centred.
class ScrollListTest : public UiTest {
 protected:
  ScrollListTest() {
    GameObject& c = canvas("Canvas");
    Rect& strip = box(c, "List", {960, 540}, {1920, 400});
    list = &strip.gameObject().addComponent<ScrollList>();
    for (int i = 0; i < 3; ++i)
      cards.push_back(&button(strip.gameObject(), "Card" + std::to_string(i), {960.0f + 400 * i, 200}));
  }
  float offCentre(int card) { return centreOf(cards.at(card)->gameObject()).x - 960; }

  ScrollList* list;
  std::vector<Button*> cards;
};

TEST_F(ScrollListTest, DraggingMovesTheChildrenAndReleaseSnapsTheNearestToTheCentre) {
  engine.time().setTimeScale(0);  // the list runs on real time, as on a paused screen
  input.pointerDown({960, 540});  // on Card0
  input.pointerMove({900, 540});
  input.pointerMove({630, 540});
  step();
  EXPECT_TRUE(list->dragging());
  EXPECT_FLOAT_EQ(offCentre(0), -330);
  EXPECT_FLOAT_EQ(offCentre(1), 70);

  input.pointerUp({630, 540});
  step();
  EXPECT_THAT(journal, IsEmpty()) << "the drag took the press away from the card";
  EXPECT_TRUE(list->snapping());
  EXPECT_EQ(list->nearestChild(), 1);
  stepRealSeconds(0.1);
  EXPECT_TRUE(list->snapping());
  EXPECT_GT(offCentre(1), 0);
  EXPECT_LT(offCentre(1), 70);
  stepRealSeconds(0.11);
  EXPECT_FALSE(list->snapping());
  EXPECT_NEAR(offCentre(1), 0, 1e-3);
  EXPECT_NEAR(offCentre(2), 400, 1e-3) << "the children keep their spacing";
}

TEST_F(ScrollListTest, AShortWobbleIsStillAClickAndOverscrollComesBack) {
  input.pointerDown({960, 540});
  input.pointerMove({966, 544});  // within the drag threshold
  input.pointerUp({966, 544});
  step();
  EXPECT_THAT(journal, ElementsAre("Card0 clicked"));
  EXPECT_FLOAT_EQ(offCentre(0), 0);

  list->snapSeconds = 0;
  input.pointerDown({1500, 540});  // between cards: the list itself
  input.pointerMove({1900, 540});
  input.pointerUp({1900, 540});
  step();
  EXPECT_NEAR(offCentre(0), 0, 1e-3) << "dragged past the first card, it comes back to the centre";
}

}  // namespace
