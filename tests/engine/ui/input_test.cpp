/*
 * Checks which widget a press reaches and how queued pointer and key events turn into clicks,
 * swipes and key state. The parameterised half builds one stack of overlapping widgets, lets a
 * case change one aspect of it, clicks a fixed spot and compares the journal of clicks. The other
 * half feeds the input object directly: events wait in a queue until step() runs a frame, so where
 * step() stands between the calls decides which events share a frame.
 */
#include <gmock/gmock.h>

#include <functional>
#include <stdexcept>

#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace engine::ui;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::UiTest;

namespace {

// Two buttons on the same spot on two canvases, and a modal panel that starts hidden.
struct Stack {
  GameObject* front;  // sort order 1, made first
  GameObject* back;   // sort order 0
  Button* high;       // on front
  Button* low;        // on back
  GameObject* modal;  // full-screen image on a canvas of sort order 2
  Image* modalImage;
};

// Declared ahead because the two types need each other: StackCase takes the fixture in its
// callback, and the fixture is parameterised on StackCase.
class TopMostTest;
struct StackCase {
  const char* name;
  std::function<void(Stack&, TopMostTest&)> change;
  // The whole journal expected after one click at the shared spot. An empty list means the press
  // was taken without any button clicking.
  std::vector<std::string> clicks;
};

// Test names carry the case's name; without this the runner would print its raw bytes.
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class TopMostTest : public UiTest, public testing::WithParamInterface<StackCase> {
 protected:
  Stack build() {
    Stack s{};
    // Creation order and sort order disagree on purpose: Front is made first but sorts higher, so
    // the unchanged stack already shows which of the two decides.
    s.front = &canvas("Front", 1);
    s.back = &canvas("Back", 0);
    s.high = &button(*s.front, "High", spot);
    s.low = &button(*s.back, "Low", spot);
    GameObject& modalCanvas = canvas("ModalCanvas", 2);
    // With anchors at opposite corners, a size of zero means exactly as large as the canvas, so
    // the panel covers the spot along with everything else.
    Rect& panel = box(modalCanvas, "Modal", {}, {});
    panel.anchorMin = {0, 0};
    panel.anchorMax = {1, 1};
    s.modal = &panel.gameObject();
    s.modalImage = &s.modal->addComponent<Image>();
    // Hidden last, so a case that does not switch the modal on sees just the two buttons.
    s.modal->setActive(false);
    return s;
  }

 public:
  // The members from here on are public because the case lambdas are not members of the fixture
  // and reach it from outside.
  static constexpr Vec2 spot{600, 400};
  Button& addButton(GameObject& parent, std::string name) { return button(parent, std::move(name), spot); }
  Rect& addBox(GameObject& parent, std::string name) {
    return box(parent, std::move(name), spot, {200, 100});
  }
  // A button covering its parent's rectangle exactly.
  Button& addCover(GameObject& parent, std::string name) {
    Button& b = button(parent, std::move(name), {}, {0, 0});
    Rect& r = *rectOf(b.gameObject());
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    return b;
  }
  Canvas& addInnerCanvas(GameObject& parent) { return make("Inner", &parent).addComponent<Canvas>(); }
};

TEST_P(TopMostTest, APressReachesOnlyTheTopMostWidget) {
  Stack s = build();
  GetParam().change(s, *this);
  // clickAt runs the frame as well, so the journal can be read straight after it.
  clickAt(spot);
  EXPECT_EQ(journal, GetParam().clicks);
}

// The cases separate widgets that are passed over from widgets that block. A button that is
// switched off lets the press fall through to Low, while one that is merely not interactable still
// takes it, and nothing is clicked. With both sort orders at 1 the canvas made later wins, so Low
// is clicked although High wins in the unchanged stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopMostTest,
    testing::Values(
        StackCase{"HigherSortOrderWinsThoughMadeFirst", [](Stack&, TopMostTest&) {}, {"High clicked"}},
        StackCase{"SwitchedOffCanvasTakesNoInput",
                  [](Stack& s, TopMostTest&) { s.front->getComponent<Canvas>()->setEnabled(false); },
                  {"Low clicked"}},
        StackCase{"SwitchedOffInnerCanvasHidesItsWidgets",
                  [](Stack& s, TopMostTest& fx) {
                    // Only the nested canvas is switched off and Front stays on, so High has to be
                    // ruled out by a canvas in the middle of its parent chain.
                    Canvas& inner = fx.addInnerCanvas(*s.front);
                    s.high->gameObject().setParent(&inner.gameObject());
                    inner.setEnabled(false);
                  },
                  {"Low clicked"}},
        StackCase{"InactiveObjectTakesNoInput",
                  [](Stack& s, TopMostTest&) { s.high->gameObject().setActive(false); },
                  {"Low clicked"}},
        StackCase{"SwitchedOffButtonLetsThePressThrough",
                  [](Stack& s, TopMostTest&) { s.high->setEnabled(false); },
                  {"Low clicked"}},
        StackCase{"ButtonThatIsNotInteractableSwallowsThePress",
                  [](Stack& s, TopMostTest&) { s.high->interactable = false; },
                  {}},
        StackCase{
            "FullScreenImageAboveIsModal", [](Stack& s, TopMostTest&) { s.modal->setActive(true); }, {}},
        StackCase{"ImageThatIsNoRaycastTargetLetsThrough",
                  [](Stack& s, TopMostTest&) {
                    // The panel now lies over both buttons but is no raycast target. The press
                    // goes on to the next widget down, which is High at sort order 1 and not Low
                    // at 0.
                    s.modal->setActive(true);
                    s.modalImage->raycastTarget = false;
                  },
                  {"High clicked"}},
        StackCase{"LabelInsideAButtonPressesTheButton",
                  [](Stack& s, TopMostTest& fx) {
                    fx.addBox(s.high->gameObject(), "Label").gameObject().addComponent<Text>().raycastTarget =
                        true;
                  },
                  {"High clicked"}},
        StackCase{"EqualSortOrdersPutTheCanvasMadeLastOnTop",
                  [](Stack& s, TopMostTest&) { s.back->getComponent<Canvas>()->sortOrder = 1; },
                  {"Low clicked"}},
        StackCase{"LaterSiblingIsDrawnOnTop",
                  [](Stack& s, TopMostTest& fx) { fx.addButton(*s.front, "Cover"); },
                  {"Cover clicked"}},
        StackCase{"ChildIsDrawnOverItsParent",
                  [](Stack& s, TopMostTest& fx) { fx.addCover(s.high->gameObject(), "Inner"); },
                  {"Inner clicked"}},
        StackCase{"LaterSiblingIsDrawnOverAnEarlierSiblingsChild",
                  [](Stack& s, TopMostTest& fx) {
                    // Drawing goes parent, then children, then the next sibling: High, Inner,
                    // Cover. Cover comes last and takes the press, although Inner sits deeper in
                    // the tree.
                    fx.addCover(s.high->gameObject(), "Inner");
                    fx.addButton(*s.front, "Cover");
                  },
                  {"Cover clicked"}}),
    [](const testing::TestParamInfo<StackCase>& row) { return row.param.name; });

class PointerTest : public UiTest {};

TEST_F(PointerTest, AClickIsAPressAndAReleaseOnTheSameInteractableButton) {
  GameObject& c = canvas("Canvas");
  Button& a = button(c, "A", {300, 300});
  button(c, "B", {900, 300});
  // Starts at a phase other than the expected one, so the later check also fails if the handler
  // never runs.
  FramePhase phaseOfClick = FramePhase::Idle;
  a.onClick.add([&] { phaseOfClick = engine.phase(); });

  input.click({300, 300});
  EXPECT_THAT(journal, IsEmpty()) << "queued events wait for the frame";
  step();
  EXPECT_THAT(journal, ElementsAre("A clicked"));
  EXPECT_EQ(phaseOfClick, FramePhase::Input);
  journal.clear();

  // Press and release arrive in the same frame here, so the buttons under them have to be compared
  // event by event and not once per frame.
  input.pointerDown({300, 300});
  input.pointerUp({900, 300});
  step();
  EXPECT_THAT(journal, IsEmpty()) << "pressed on A, released on B";

  // The step between press and release makes the held state visible. The pointer then passes over
  // B and returns, and only the place of the release counts.
  input.pointerDown({300, 300});
  step();
  EXPECT_TRUE(a.held());
  input.pointerMove({900, 300});
  input.pointerMove({310, 290});
  input.pointerUp({310, 290});
  step();
  EXPECT_THAT(journal, ElementsAre("A clicked")) << "wandering off and back is still a click";
  journal.clear();

  input.pointerDown({20, 20});
  input.pointerUp({300, 300});
  step();
  EXPECT_THAT(journal, IsEmpty()) << "pressed on empty space";

  input.pointerDown({300, 300});
  step();
  // Interactability is looked at again on release, so a press that began on a working button does
  // not click once the button is disabled.
  a.interactable = false;
  input.pointerUp({300, 300});
  step();
  EXPECT_THAT(journal, IsEmpty()) << "stopped being interactable while held";
  a.interactable = true;
  // Handlers run in the order they were added. The one that throws is logged once, and the handler
  // added after it still runs.
  a.onClick.add([] { throw std::runtime_error("broken handler"); });
  a.onClick.add([&] { journal.push_back("after"); });
  clickAt({300, 300});
  EXPECT_THAT(journal, ElementsAre("A clicked", "after"));
  EXPECT_EQ(log->errors().size(), 1u);
}

TEST_F(PointerTest, DragsThatStartOverNoWidgetAreSwipes) {
  GameObject& c = canvas("Canvas");
  button(c, "A", {300, 300});
  input.pointerDown({1000, 500});
  input.pointerMove({1030, 480});
  step();
  EXPECT_TRUE(input.pointerHeld());
  // From (1000, 500) to (1030, 480) is 30 across and -20 up, summed over the moves of the frame
  // just run.
  EXPECT_EQ(input.swipeDelta(), (Vec2{30, -20}));
  step();
  EXPECT_EQ(input.swipeDelta(), (Vec2{})) << "only this frame's movement";
  // The old drag ends and a new one begins within one frame. The new one moves 60 pixels but
  // starts on A, so it adds nothing to the swipe, while the pointer position still follows it.
  input.pointerUp({1030, 480});
  input.pointerDown({300, 300});
  input.pointerMove({360, 300});
  step();
  EXPECT_EQ(input.swipeDelta(), (Vec2{})) << "a drag that starts on a widget is the widget's";
  EXPECT_EQ(input.pointerPosition(), (Vec2{360, 300}));
}

TEST_F(PointerTest, KeyStateBelongsToTheFrameThatDeliveredIt) {
  input.keyDown(Key::W);
  EXPECT_FALSE(input.keyHeld(Key::W));
  step();
  EXPECT_TRUE(input.keyHeld(Key::W));
  EXPECT_TRUE(input.keyPressed(Key::W));
  input.keyDown(Key::W);  // a repeat while held is no new press
  step();
  EXPECT_TRUE(input.keyHeld(Key::W));
  EXPECT_FALSE(input.keyPressed(Key::W));
  // Three events share the next frame. Escape goes down and up within it, so it counts as pressed
  // without being held afterwards.
  input.keyUp(Key::W);
  input.keyDown(Key::Escape);
  input.keyUp(Key::Escape);
  step();
  EXPECT_FALSE(input.keyHeld(Key::W));
  EXPECT_TRUE(input.keyReleased(Key::W));
  EXPECT_TRUE(input.backPressed()) << "a press and release in one frame still counts";
  EXPECT_FALSE(input.keyHeld(Key::Escape));
  // A frame without events clears the pressed and released marks.
  step();
  EXPECT_FALSE(input.backPressed());
  EXPECT_FALSE(input.keyReleased(Key::W));
}

TEST(KeyNames, ReadAnyCaseAndRoundTrip) {
  EXPECT_EQ(keyFromName("escape"), Key::Escape);
  EXPECT_EQ(keyFromName("Back"), Key::Escape);
  EXPECT_EQ(keyFromName("w"), Key::W);
  EXPECT_EQ(keyFromName("Jump"), std::nullopt);
  // Relies on the Key values running from 0 to kKeyCount - 1 without gaps. A key without a
  // readable name, or two keys sharing one, would fail here.
  for (std::size_t i = 0; i < kKeyCount; ++i)
    EXPECT_EQ(keyFromName(keyName(static_cast<Key>(i))), static_cast<Key>(i));
}

}  // namespace
