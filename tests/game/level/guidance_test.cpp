/*
 * Tests what guides the player: the on-screen marker that points at a place and the story text
 * that types itself. The marker is checked at three levels: its position arithmetic alone, then a
 * running marker against a newly started one after a single change, then a full gameplay scene.
 * The story tests build an inactive label with its script, adjust the script where needed, and
 * then activate the label, because activation starts the typing.
 */
#include <gmock/gmock.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "game/level/book_reading_script.h"
#include "game/level/location_marker.h"
#include "tests/game/level/gameplay_fixture.h"

using engine::GameObject;
using engine::Vec2;

namespace {

struct IconCase {
  std::string what;
  Vec2 projected;
  int screenWidth;
  bool behind;
  Vec2 expected;
};
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.what; }

class IconPositionTest : public testing::TestWithParam<IconCase> {};

// A 100 by 60 icon on a 1080 by 1920 screen is held between 125 and 955 across and 30 and
// 1865 up; a place behind jumps to the edge opposite its projection.
TEST_P(IconPositionTest, HoldsTheIconInsideTheMarginsAndFlipsAPlaceBehind) {
  const IconCase& c = GetParam();
  Vec2 at = game::LocationMarker::iconPosition(c.projected, {100, 60}, c.screenWidth, 1920, c.behind);
  EXPECT_FLOAT_EQ(at.x, c.expected.x);
  EXPECT_FLOAT_EQ(at.y, c.expected.y);
}

// The narrow pair pins the order of the bounds once they cross: 50 is under 125 and stays at 125
// though that is past 75, while 130 clears the lower bound and drops to 75. Taking max and then
// min would give 75 for both, and std::clamp is undefined when its bounds cross.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconPositionTest,
    testing::Values(IconCase{"inside", {500, 900}, 1080, false, {500, 900}},
                    IconCase{"left and below", {-40, 10}, 1080, false, {125, 30}},
                    IconCase{"right and above", {2000, 5000}, 1080, false, {955, 1865}},
                    IconCase{"behind, left half", {300, 900}, 1080, true, {955, 900}},
                    IconCase{"behind, right half", {700, 900}, 1080, true, {125, 900}},
                    // 200 wide: the lower bound 125 is above the upper 75.
                    IconCase{"narrow, below both", {50, 900}, 200, false, {125, 900}},
                    IconCase{"narrow, above the lower", {130, 900}, 200, false, {75, 900}}),
    [](const testing::TestParamInfo<IconCase>& p) {
      std::string name;
      // Test names may hold only letters, digits and underscores and must be unique, so "behind,
      // left half" becomes behind__left_half. The cast matters because isalnum is undefined for a
      // negative char.
      for (char ch : p.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// One marker's scene: its camera, reference, canvas, icon, label and place.
struct MarkerScene {
  engine::render::Camera* camera;
  GameObject* reference;
  engine::ui::Canvas* canvas;
  engine::ui::Rect* icon;
  engine::ui::Text* meter;
  GameObject* place;
  game::LocationMarker* marker;
};

// apply runs once on each scene, and both share the camera and reference, so a change must set an
// absolute value; one that added to a position would count twice.
struct MarkerChange {
  std::string what;
  std::function<void(MarkerScene&)> apply;
};
void PrintTo(const MarkerChange& c, std::ostream* os) { *os << c.what; }

// A marker that has placed its icon once and then sees one thing it reads change places the
// icon and writes the label exactly as a marker updating for the first time does.
class MarkerAfterAChangeTest : public testing_support::EngineTest, public testing::WithParamInterface<MarkerChange> {
 protected:
  // The camera and reference are shared; the canvas, icon, label and place are its own.
  MarkerScene build(const std::string& name, engine::render::Camera& camera, GameObject& reference) {
    MarkerScene s{&camera, &reference};
    GameObject& hud = make(name + " Overlay");
    s.canvas = &hud.addComponent<engine::ui::Canvas>();
    s.canvas->referenceSize = {1280, 1024};
    GameObject& icon = make(name + " Icon", &hud);
    s.icon = &icon.addComponent<engine::ui::Rect>();
    s.icon->size = {100, 60};
    auto& image = icon.addComponent<engine::ui::Image>();
    s.meter = &make(name + " Meter", &hud).addComponent<engine::ui::Text>();
    s.place = &make(name + " Place");
    s.place->transform().setPosition({3, 1, 37.9f});
    s.marker = &s.place->addComponent<game::LocationMarker>();
    s.marker->img = image;
    s.marker->targets = reference;
    s.marker->Meter = *s.meter;
    s.marker->offSet = {0, 48, 0};
    return s;
  }
};

TEST_P(MarkerAfterAChangeTest, PlacesTheIconAsAFirstUpdateWould) {
  GameObject& eye = make("Eye");
  eye.setTag("MainCamera");
  auto& camera = eye.addComponent<engine::render::Camera>();
  eye.transform().setPosition({0, 2, -5});
  GameObject& machine = make("Machine");
  machine.transform().setPosition({1, 0, 2});
  MarkerScene steady = build("Steady", camera, machine);
  step();
  step();
  // The same scene with a marker yet to update, its icon where the steady one's is now.
  MarkerScene fresh = build("Fresh", camera, machine);
  fresh.marker->setEnabled(false);
  step();
  // The result may depend on where the icon stands and what the label says, so the fresh marker
  // starts from the steady one's values; what is left to differ is what the steady marker
  // remembers.
  fresh.icon->position = steady.icon->position;
  fresh.meter->text = steady.meter->text;

  GetParam().apply(steady);
  GetParam().apply(fresh);
  fresh.marker->setEnabled(true);
  step();
  // Compares the two floats as one 64-bit value, so a difference in the last bit fails; bit_cast
  // will not compile if Vec2 stops being eight bytes.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(steady.icon->position), std::bit_cast<std::uint64_t>(fresh.icon->position));
  EXPECT_EQ(steady.meter->text, fresh.meter->text);
}

// An entry alters one thing. "nothing" checks a marker with no new work, and the entries for the
// moved icon and the written label check that values set by others are not taken for the marker's
// own.
INSTANTIATE_TEST_SUITE_P(
    Changes, MarkerAfterAChangeTest,
    testing::Values(
        MarkerChange{"nothing", [](MarkerScene&) {}},
        MarkerChange{"the camera moves", [](MarkerScene& s) { s.camera->transform().setPosition({0.5f, 2, -5}); }},
        MarkerChange{"the camera turns",
                     [](MarkerScene& s) { s.camera->transform().setEulerAngles({0, 10, 0}); }},
        MarkerChange{"the camera's field of view", [](MarkerScene& s) { s.camera->fieldOfView = 40; }},
        MarkerChange{"the screen", [](MarkerScene&) { engine::ui::Screen::get().setSize(1280, 1024); }},
        MarkerChange{"the place moves", [](MarkerScene& s) { s.place->transform().setPosition({3, 1, 20}); }},
        MarkerChange{"the reference moves", [](MarkerScene& s) { s.reference->transform().setPosition({1, 0, 9}); }},
        MarkerChange{"the reference turns away",
                     [](MarkerScene& s) { s.reference->transform().setEulerAngles({0, 180, 0}); }},
        MarkerChange{"the offset", [](MarkerScene& s) { s.marker->offSet = {0, -30, 0}; }},
        MarkerChange{"the icon is moved", [](MarkerScene& s) { s.icon->position = {200, -80}; }},
        MarkerChange{"the icon's size", [](MarkerScene& s) { s.icon->size = {300, 40}; }},
        MarkerChange{"the icon's scale", [](MarkerScene& s) { s.icon->transform().setLocalScale({2, 2, 1}); }},
        MarkerChange{"the canvas's scaling", [](MarkerScene& s) { s.canvas->match = 1; }},
        MarkerChange{"the label is written", [](MarkerScene& s) { s.meter->text = "elsewhere"; }}),
    [](const testing::TestParamInfo<MarkerChange>& p) {
      std::string name;
      for (char ch : p.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

class GuidanceTest : public gameplay_test::GameplayTest {
 protected:
  // The label is switched off before the script is added, so typing waits until the test activates
  // it and the script can be changed first. The starting text lets a test see that showing the
  // label wipes it.
  engine::ui::Text& storyLabel(game::BookReadingScript** script) {
    GameObject& label = make("Story", &object("Panels/StoryPanel"));
    auto& text = label.addComponent<engine::ui::Text>();
    text.text = "from the scene";
    label.setActive(false);
    *script = &label.addComponent<game::BookReadingScript>();
    return text;
  }
};

TEST_F(GuidanceTest, TheMarkerShowsTheDistanceInWholeMetresAndShowsItsIcon) {
  loadGameplay();
  GameObject& eye = make("Eye");
  eye.setTag("MainCamera");
  eye.addComponent<engine::render::Camera>();
  GameObject& hud = make("Overlay");
  hud.addComponent<engine::ui::Canvas>();
  GameObject& icon = make("Icon", &hud);
  icon.addComponent<engine::ui::Rect>().size = {100, 60};
  auto& image = icon.addComponent<engine::ui::Image>();
  icon.setActive(false);
  auto& meter = make("Meter", &hud).addComponent<engine::ui::Text>();
  GameObject& place = make("Place");
  // 37.9 is cut to 37, where rounding would give 38.
  place.transform().setPosition({0, 0, 37.9f});
  auto& marker = place.addComponent<game::LocationMarker>();
  marker.img = image;
  marker.targets = eye;
  marker.Meter = meter;
  step();
  EXPECT_TRUE(icon.activeSelf());
  EXPECT_EQ(meter.text, "37m");
  Vec2 centre = engine::ui::rectOf(icon)->screenPosition();
  EXPECT_NEAR(centre.x, 960, 1) << "straight ahead: the middle of the screen";

  // Now behind the camera and still centred, at 960 of 1920; the middle counts as the right half,
  // so the icon goes to the left bound.
  place.transform().setPosition({0, 0, -12});
  step();
  EXPECT_EQ(meter.text, "12m");
  EXPECT_FLOAT_EQ(engine::ui::rectOf(icon)->screenPosition().x, 125) << "behind, from the right half";
}

TEST_F(GuidanceTest, TheStoryTypesItselfInRealTimeWhileTheGameIsFrozenAndAnewEachTime) {
  loadGameplay();
  step();
  game::BookReadingScript* script = nullptr;
  engine::ui::Text& text = storyLabel(&script);
  engine::Time::setTimeScale(0);
  text.gameObject().setActive(true);
  EXPECT_EQ(text.text, "");
  const std::string story = "Link the container trailer and supply it.";
  // The expected texts fit a first character at 0.1 s and one more each 0.05 s: the 41st comes at
  // 0.1 + 40 * 0.05 = 2.1 s, so a frame earlier the full stop is missing, and at 0.5 s there are
  // 9.
  stepRealSeconds(2.1 - 1.0 / 60);
  EXPECT_EQ(text.text, story.substr(0, 40));
  stepRealSeconds(1.0 / 60);
  EXPECT_EQ(text.text, story);

  text.gameObject().setActive(false);
  text.gameObject().setActive(true);
  EXPECT_EQ(text.text, "") << "shown again: typed anew";
  stepRealSeconds(0.5);
  EXPECT_EQ(text.text, story.substr(0, 9));
}

TEST_F(GuidanceTest, ACharacterOutsideTheBasicPlaneTakesTwoStepsAndIsNeverShownHalfWay) {
  loadGameplay();
  step();
  game::BookReadingScript* script = nullptr;
  engine::ui::Text& text = storyLabel(&script);
  // The literal is split before b because b is a hex digit and would be read as part of the \x9C
  // escape.
  script->story = {"a\xF0\x9F\x9A\x9C" "b\xC3\xA9"};  // a, a tractor, b, e-acute
  script->waitTime1 = 0;
  script->waitTime2 = 0.5f;
  text.gameObject().setActive(true);
  std::vector<std::string> shown;
  // Even with two waits for the tractor, the last letter comes after 4 * 0.5 = 2 s, within the 3 s
  // run here.
  for (int frame = 0; frame < 3 * 60; ++frame) {
    step();
    // Keeps a text just when it changes, so a half-written character would show up as an extra
    // entry.
    if (shown.empty() || shown.back() != text.text) shown.push_back(text.text);
  }
  EXPECT_THAT(shown, testing::ElementsAre("a", "a\xF0\x9F\x9A\x9C", "a\xF0\x9F\x9A\x9C" "b",
                                          "a\xF0\x9F\x9A\x9C" "b\xC3\xA9"));
}

TEST_F(GuidanceTest, ASlotWithoutAStoryEndsTheTypingWithAnErrorAndAnEmptyLabel) {
  loadGameplay();
  step();
  game::BookReadingScript* script = nullptr;
  engine::ui::Text& text = storyLabel(&script);
  script->story.clear();
  text.gameObject().setActive(true);
  stepRealSeconds(0.5);
  EXPECT_EQ(text.text, "");
  // Exactly one error after half a second of frames: the script must not report again each frame.
  // ASSERT also guards the index below.
  ASSERT_EQ(log->errors().size(), 1u);
  EXPECT_THAT(log->errors()[0], testing::HasSubstr("[BookReadingScript]"));
}

}  // namespace
