/*
 * Plays small JSON scripts against game scenes built in code and checks the exit status and the
 * transcript that come back. The fixture registers hooks and types, and its play() writes a script
 * to a file, runs it headless and keeps the output in `transcript`. Components in the scenes log
 * lines starting "stage:", and those lines are how a test sees that a press, a key or a call
 * reached the game. The status is 0 when all held, 1 when a step failed or an unexpected error was
 * logged, and 2 when the script or settings were refused before the run. Some state is
 * process-wide and outlives a run.
 */
#include "engine/content/headless_run.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/content/script_hooks.h"
#include "engine/core/describe.h"
#include "engine/device/link_opener.h"
#include "engine/device/vibration.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/data_dir.h"
#include "engine/device/prefs.h"
#include "engine/device/reachability.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/analytics.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/register.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/vehicle/driving_controls.h"
#include "engine/vehicle/settings.h"
#include "engine/vehicle/vehicle.h"
#include "tests/engine/content/test_types.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using testing::HasSubstr;
using testing::Not;

namespace {

// Written by the "SelectedLevel" set-up hook and read by Announcer when it starts. It is a global,
// so a value stays from one run to the next in the same process unless a hook sets it again.
int selectedLevel = 0;

// Says what it was started with, so a run shows its set-up took effect before the load,
// and what the back key and the current vehicle's inputs do.
struct Announcer : Component {
  // The throttle is logged when it differs from the last one logged, so a held pedal gives one
  // line and not one a frame. Brake and steer are printed along with it, but a change in them
  // alone logs nothing.
  void onUpdate() override {
    if (ui::Input::get().backPressed()) log::info("stage: back");
    if (Ref<vehicle::Vehicle> v = vehicle::current(); v && v->throttle() != throttle) {
      throttle = v->throttle();
      log::info("stage: throttle ", throttle, ", brake ", v->brake(), ", steer ", v->steer());
    }
  }
  // The last throttle logged. Starting at 0, it keeps a vehicle at rest silent until the first
  // input arrives.
  float throttle = 0;
  // The line shows the level and the preference as they are at start, so a set-up applied after
  // the scene began would show here as old values.
  void onStart() override {
    log::info("stage: level ", selectedLevel, ", sound ", device::Prefs::getInt("Sound"));
    startRoutine(openDoorLater());
  }
  // Opens the door 2 s of game time after the start. Several tests lean on this delay: a look at 1
  // s must find the door shut, and a wait with a 3 s limit must see it open.
  Routine openDoorLater() {
    co_await seconds(2);
    // The door is inactive at this point, so the lookup has to find inactive children too.
    gameObject().find("Door")->setActive(true);
    log::info("stage: door open");
  }
};

// What scripts call: a count to read back, and the device and scene effects to expect.
struct Tally : Component {
  // Adds up over the calls of one run: Add with 2 and then 3 leaves 5, having logged "stage: tally
  // 2" and "stage: tally 5". A newly built stage begins at 0 again.
  int count = 0;
  void Add(int n) {
    count += n;
    log::info("stage: tally ", count);
  }
  // The throw does not end the run. It is logged as an error line naming the object, type and
  // method, and the calling step is marked as failed.
  void Break() { throw std::runtime_error("the tally is stuck"); }
  // One method with a word for each effect, so that a script can cause it with a "call" step and
  // then check it with the matching expectation. A word not in the list does nothing and reports
  // nothing.
  void Act(const std::string& what) {
    if (what == "buzz") device::vibrate();
    if (what == "open") device::LinkOpener::open("https://example.org/tally");
    if (what == "hush") audio::Listener::setPaused(true);
    // Stops game time while real time goes on, which is what sets "after" apart from the timeouts
    // of waits.
    if (what == "freeze") Engine::current().time().setTimeScale(0);
    if (what == "shut") gameObject().find("Door")->setActive(false);
    if (what == "leave") Engine::current().scenes().load("Dock");
    // Logs an error without failing the step. The run then ends with status 1 unless a step of the
    // script expects that line.
    if (what == "complain") log::error("stage: out of order");
  }
  // The names given here are the ones a script writes after "@Stage:Tally." and the ones listed
  // when a name is unknown. That list follows the order of registration, "(it has Add, Break,
  // Act)", so adding or reordering methods changes an expected message below.
  static void describe(TypeBuilder<Tally>& t) {
    t.field("count", &Tally::count).method("Add", &Tally::Add).method("Break", &Tally::Break).method("Act", &Tally::Act);
  }
};

// Builds the scene most scripts play in. Object names, positions and the order of creation are
// part of the tests: scripts address widgets by path, and expected messages quote screen points.
void addStage(Engine& engine) {
  // A second scene with a single object, there so that a script can leave the stage and see the
  // change.
  engine.scenes().addCodeScene("Dock", [](Scene& scene) { scene.createObject("Pier"); });
  engine.scenes().addCodeScene("Stage", [](Scene& scene) {
    GameObject& stage = scene.createObject("Stage");
    stage.addComponent<Announcer>();
    stage.addComponent<Tally>();
    // Three different coordinates and a turn about one axis, so a swapped component would show in
    // the position and rotation checks.
    stage.transform().setPosition({1, 2, 3});
    stage.transform().setEulerAngles({0, 90, 0});
    // Created inactive and not made later, so the path "Stage/Door" exists when the script's
    // targets are checked before the run.
    scene.createObject("Door", &stage).setActive(false);
    // Widget positions count from the middle of the canvas, while steps and messages use screen
    // points. "Under" at (600, 300) is reported at [1560, 840], which puts the middle at [960,
    // 540].
    GameObject& canvas = scene.createObject("Canvas");
    canvas.addComponent<ui::Canvas>();
    GameObject& go = scene.createObject("Go", &canvas);
    go.addComponent<ui::Rect>().position = {-300, 0};
    go.addComponent<ui::Button>().onClick.add([] {
      // Asks for the connection at the moment of the press, so a "reachability" step earlier in
      // the script changes the text of this line.
      log::info("stage: go pressed", device::hasConnection() ? "" : " offline");
      services::Analytics::designEvent("Stage:Go");
    });
    GameObject& volume = scene.createObject("Volume", &canvas);
    ui::Rect& rect = volume.addComponent<ui::Rect>();
    rect.position = {300, 0};
    // With the middle at x = 300, a width of 400 runs from 100 to 500. An offset of -200 from the
    // middle is therefore the left end of the slider.
    rect.size = {400, 40};
    ui::Slider& slider = volume.addComponent<ui::Slider>();
    // Reports on release and not while dragging, so the value logged is the one the pointer let go
    // at. The reference stays good because the listener belongs to the slider it refers to.
    slider.onPointerUp.add([&slider] { log::info("stage: volume ", slider.value()); });
    scene.createObject("Knob", &canvas).addComponent<ui::Slider>();  // nowhere on the screen
    GameObject& label = scene.createObject("Label", &canvas);
    label.addComponent<ui::Rect>().position = {0, 400};
    // The text shown from the start, which "expectText" reads. The label has no control on it or
    // above it, so a click on it must fail.
    label.addComponent<ui::Text>().text = "ready";
    GameObject& locked = scene.createObject("Locked", &canvas);
    locked.addComponent<ui::Rect>().position = {0, 300};
    // Visible and on the screen but refusing presses, for the failure that says "is not
    // interactable".
    locked.addComponent<ui::Button>().interactable = false;
    GameObject& panel = scene.createObject("Panel", &canvas);
    // Switching off the panel makes "Ok" inactive through its parent. The failure message has to
    // name the panel as the one that is off, not the button.
    panel.setActive(false);
    GameObject& ok = scene.createObject("Ok", &panel);
    ok.addComponent<ui::Rect>().position = {0, -300};
    ok.addComponent<ui::Button>();
    // A picture drawn over a button swallows presses meant for it.
    for (const char* name : {"Under", "Cover"}) {
      // Both get the same position, and "Cover" comes second, so it is drawn on top and is found
      // first at that point.
      GameObject& o = scene.createObject(name, &canvas);
      o.addComponent<ui::Rect>().position = {600, 300};
      if (std::string(name) == "Under")
        o.addComponent<ui::Button>();
      else
        o.addComponent<ui::Image>();
    }
    // On-screen pedals, shown only under the mobile controller.
    GameObject& driving = scene.createObject("Driving", &canvas);
    auto& controls = driving.addComponent<vehicle::DrivingControls>();
    GameObject& buttons = scene.createObject("TouchButtons", &driving);
    // The controls switch this group on or off with the controller type, so the pedal below it can
    // be pressed under the mobile controller and is inactive under the keyboard one.
    controls.touchButtons = Ref<GameObject>(&buttons);
    GameObject& pedal = scene.createObject("Accelerate", &buttons);
    pedal.addComponent<ui::Rect>().position = {600, -300};
    controls.accelerate = Ref<ui::Button>(&pedal.addComponent<ui::Button>());
    // The sound plays from the start and loops, so a script can ask whether it is playing at any
    // time without racing the end of a short clip.
    GameObject& music = scene.createObject("Music");
    audio::Source& source = music.addComponent<audio::Source>();
    audio::ClipDesc tone;
    tone.notes = {440};
    tone.loop = true;
    source.clip = std::make_shared<const audio::Clip>(audio::Clip::synthesize("tone", tone));
    source.loop = true;
    source.playOnAwake = true;
    GameObject& machine = scene.createObject("Machine");
    // There is no ground in this scene, so with gravity on the machine would fall for the whole
    // run.
    machine.addComponent<physics::Rigidbody>().setUseGravity(false);
    machine.addComponent<vehicle::Vehicle>();
  });
}

// What happens to the yard's objects a second in, while a script waits (see addYard).
std::string yardChange;

// Makes one change to the yard a second into the run, picked by `yardChange`. The delay matters:
// the script's wait has to be under way already, with its path leading to the wrong object, when
// the change comes.
struct YardChanger : Component {
  void onStart() override { startRoutine(change()); }
  Routine change() {
    co_await seconds(1);
    GameObject& yard = gameObject();
    // The new shed is active and sits under the first yard, so "Yard/Shed" stops leading to the
    // inactive one under the second.
    if (yardChange == "make") Engine::current().createObject("Shed", &yard);
    if (yardChange == "rename") yard.find("Hut")->setName("Barn");
    // The path lookup gives the first "Twin", the active one, so the hut becomes active at
    // "Twin/Hut".
    if (yardChange == "move") yard.find("Hut")->setParent(Engine::current().findByPath("Twin"));
    // Here the change takes an object away from the front: once the first twin is in the
    // persistent set, "Twin" leads to the inactive one left in the scene.
    if (yardChange == "keep") dontDestroyOnLoad(*Engine::current().findByPath("Twin"));
  }
};

// Two yards and two twins: each path a script waits for is there from the start, under
// the second of two roots of one name and inactive, until a change puts an active object
// at it under the first.
void addYard(Engine& engine) {
  // The stage is added as well, since the fixture uses this one function to prepare every script
  // it plays and falls back to "Stage" when a script names no scene.
  addStage(engine);
  engine.scenes().addCodeScene("Yard", [](Scene& scene) {
    GameObject& yard = scene.createObject("Yard");
    yard.addComponent<YardChanger>();
    scene.createObject("Hut", &yard);
    GameObject& second = scene.createObject("Yard");
    // Turns off its children with it. They hold the paths from the start, so a wait that kept the
    // first object it found would stay on these and time out.
    second.setActive(false);
    scene.createObject("Shed", &second);
    scene.createObject("Barn", &second);
    scene.createObject("Twin");
    GameObject& twin = scene.createObject("Twin");
    twin.setActive(false);
    scene.createObject("Hut", &twin);
  });
}

// Sets up what scripts may reach by name: the widget types, Tally, one set-up value and one sound.
// The hooks set in the constructor capture nothing from the fixture, so they may stay registered
// after a test ends.
class HeadlessRunTest : public testing::Test {
 protected:
  HeadlessRunTest() {
    ui::registerTypes();
    // Puts the game's saved data in this test's own folder, so preferences written by a script do
    // not reach another test process.
    device::DataDir::set(temp.path());
    content::ScriptHooks::setValue("SelectedLevel", [](const Value& v) {
      // The message of the exception is shown to the script's writer: a level of "first" is
      // refused with "a level is a number", and the run ends with status 2.
      if (v.kind != Value::Kind::Number) throw std::invalid_argument("a level is a number");
      selectedLevel = static_cast<int>(v.number);
    });
    TypeRegistry::add<Tally>("Tally");
    content::ScriptHooks::setSoundLookup([](const std::string& name) -> audio::Source& {
      GameObject* music = Engine::current().findByPath("Music");
      // A lookup returns a reference and so has no empty result; it throws instead. The text ends
      // up in the step's failure after "no sound \"drums\": ". A scene without "Music", such as
      // "Dock", is answered the same way.
      if (name != "music" || !music) throw std::invalid_argument("the stage has only \"music\"");
      return *music->getComponent<audio::Source>();
    });
  }
  // Plays `script` in the stage scene; the exit status, the transcript in `transcript`.
  int play(const std::string& script, bool untilQuiet = false) {
    std::string file = (temp / "script.json").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the run opens it. The name matters too: messages about a bad script begin with
    // "script.json: ".
    std::ofstream(file) << script;
    content::RunOptions options;
    options.contentRoot = CONTENT_TEST_FILES;
    options.fallbackScene = "Stage";
    options.script = file;
    options.prepare = addYard;
    options.untilQuiet = untilQuiet;
    std::ostringstream out;
    int status = content::runHeadless(options, out);
    // Replaces the output of the run before, so a test that plays twice has to check the first
    // transcript before the second call.
    transcript = out.str();
    return status;
  }

  // Each test process gets its own folder: ctest runs them side by side.
  testing_support::TempFolder temp;
  testing_support::CapturedLog log;
  // Output of the latest play(), including the log lines of the game with their frame and time. It
  // is also printed when a status is not the expected one.
  std::string transcript;
};

TEST_F(HeadlessRunTest, AScriptDrivesTheWidgetsAndItsExpectationsHold) {
  // "at" is game time from the start of the run, and a step without a time follows the one before
  // it. The wait for the door ends just after 2 s, so the drive that follows is over by about 2.53
  // s, before the key is held at 2.6 s.
  int status = play(R"({
    "setup": {"prefs": {"Sound": 1}, "values": {"SelectedLevel": 3}},
    "steps": [
      {"do": "expectLog", "at": 0.1, "text": "stage: level 3, sound 1"},
      {"do": "initAnalytics"},
      {"at": 0.5, "do": "click", "target": "Canvas/Go"},
      {"at": 1.0, "do": "pressSlider", "target": "Canvas/Volume", "value": 0.2},
      {"at": 1.5, "do": "releaseSlider", "target": "Canvas/Volume", "value": 0.75},
      {"do": "waitForActive", "target": "Stage/Door", "timeout": 3},
      {"do": "expectLog", "text": "stage: go pressed"},
      {"do": "expectLog", "text": "stage: volume 0.75"},
      {"do": "expectActive", "target": "Canvas/Go"},
      {"do": "expectPref", "key": "Sound", "value": 1},
      {"do": "expectAnalytics", "event": "design Stage:Go"},
      {"do": "expectAnalyticsInOrder", "events": ["initialize", "design Stage:Go"]},
      {"do": "drive", "throttle": 1, "steer": -0.5, "for": 0.5},
      {"at": 2.6, "do": "holdKey", "key": "Down", "for": 0.2},
      {"at": 3, "do": "back"},
      {"do": "reachability", "value": "none"},
      {"at": 3.5, "do": "click", "target": "Canvas/Go"},
      {"at": 4, "do": "expectLog", "text": "stage: go pressed offline"}
    ]})");
  EXPECT_EQ(status, 0) << transcript;
  EXPECT_THAT(transcript, HasSubstr("[frame 0 | 0.000 s] scene \"Stage\"\n"));
  // Frames are a sixtieth of a second. The click at 0.5 s is made in frame 30 and the button
  // answers in the next one, 31 / 60 = 0.517 s.
  EXPECT_THAT(transcript, HasSubstr("[frame 31 | 0.517 s] info: stage: go pressed\n"));
  // Two seconds are 120 frames, and the routine starts in the first frame, hence 121.
  EXPECT_THAT(transcript, HasSubstr("[frame 121 | 2.017 s] info: stage: door open\n"));
  // The drive holds the pedals for its half second, then lets go.
  EXPECT_THAT(transcript, HasSubstr("[frame 122 | 2.033 s] info: stage: throttle 1, brake 0, steer -0.5\n"));
  // 30 frames after the line that showed the pedals down, which is the half second asked for.
  EXPECT_THAT(transcript, HasSubstr("[frame 152 | 2.533 s] info: stage: throttle 0, brake 0, steer 0\n"));
  // A held arrow key drives through the keyboard controls, and letting go releases them.
  EXPECT_THAT(transcript, HasSubstr("info: stage: throttle -1, brake 0, steer 0\n"));
  EXPECT_THAT(transcript, HasSubstr("info: stage: throttle 0, brake 0, steer 0\n[frame 1"));
  EXPECT_THAT(transcript, HasSubstr("[frame 181 | 3.017 s] info: stage: back\n"));
  EXPECT_THAT(transcript, HasSubstr("no failures; 18 of 18 steps run"));
}

TEST_F(HeadlessRunTest, FailuresAndTimeOutsEndWithAnErrorStatus) {
  struct Case {
    const char* what;
    std::string steps;
    // 1 for a run that took place and went wrong, 2 for a script that was refused before it began.
    int status;
    std::vector<std::string> lines;
  };
  // The first case looks at 1 s, when the door is still a second from opening. A failed
  // expectation lets the script go on, hence "5 of 5 steps run", whereas a wait that times out
  // ends it, hence "1 of 2".
  const Case cases[] = {
      {"expectations that do not hold",
       R"({"at": 1, "do": "expectLog", "text": "stage: door open"},
          {"do": "expectActive", "target": "Stage/Door"},
          {"do": "expectActive", "target": "Canvas/Go", "active": false},
          {"do": "expectPref", "key": "Sound", "value": 2},
          {"do": "expectActive", "target": "Shed/Window"})",
       1,
       {"FAILED: steps[0] expectLog: no log line \"stage: door open\"",
        "FAILED: steps[1] expectActive: \"Stage/Door\" is not active",
        "FAILED: steps[2] expectActive: \"Canvas/Go\" is active",
        "FAILED: steps[3] expectPref: preference \"Sound\" is 0, expected 2",
        // A root no scene has may still be made while the run goes on: judged when the step runs.
        "FAILED: steps[4] expectActive: no object \"Shed/Window\"", "5 failures; 5 of 5 steps run"}},
      {"analytics before consent records nothing",
       R"({"at": 0.5, "do": "click", "target": "Canvas/Go"}, {"at": 1, "do": "expectAnalytics", "event": "design Stage:Go"})",
       1,
       {"FAILED: steps[1] expectAnalytics: no analytics event \"design Stage:Go\""}},
      {"analytics events out of order",
       R"({"do": "initAnalytics"}, {"at": 0.5, "do": "click", "target": "Canvas/Go"},
          {"at": 1, "do": "expectAnalyticsInOrder", "events": ["design Stage:Go", "initialize"]})",
       1,
       {"FAILED: steps[2] expectAnalyticsInOrder: no analytics event \"initialize\" after the ones before it in the list"}},
      {"a wait that times out stops the script",
       R"({"do": "waitForLog", "text": "stage: lights on", "timeout": 1.5}, {"do": "click", "target": "Canvas/Go"})",
       1,
       {"[frame 90 | 1.500 s] FAILED: steps[0] waitForLog: timed out after 1.5 s", "1 of 2 steps run"}},
      {"a step whose widget is missing",
       R"({"do": "click", "target": "Shed/Stop"},
          {"do": "pressSlider", "target": "Canvas/Go", "value": 1},
          {"do": "pressSlider", "target": "Canvas/Knob", "value": 1})",
       1,
       {"FAILED: steps[0] click: no object \"Shed/Stop\"",
        "FAILED: steps[1] pressSlider: \"Canvas/Go\" has no Slider",
        "FAILED: steps[2] pressSlider: the slider on \"Canvas/Knob\" has no Rect",
        "3 failures; 3 of 3 steps run"}},
      // An error line is a fault of the game even when every step held, unless the
      // script is there to see it.
      {"an error line nobody expected",
       R"({"do": "call", "target": "@Stage:Tally.Act", "arg": "complain"})",
       1,
       {"run ended after 1 frame (0.017 s unscaled, 0.017 s game): no failures; 1 of 1 step run; 1 error line\n"}},
      {"an error line the script expects",
       R"({"do": "call", "target": "@Stage:Tally.Act", "arg": "complain"},
          {"do": "expectLog", "text": "stage: out of order"})",
       0,
       {"no failures; 2 of 2 steps run; 1 error line\n"}},
      {"an unusable script",
       R"({"do": "jump"}, {"at": -1, "do": "click"}, {"do": "back", "key": "Escape"},
          {"do": "holdKey", "key": "Q", "for": 1})",
       2,
       {"script.json: steps[0]: unknown action \"jump\"", "script.json: steps[1] click: needs \"target\"",
        "script.json: steps[1] click at: expected a number from 0 to 1e+06, got the number -1",
        "script.json: steps[2] back key: unknown key (back takes at, after)",
        "script.json: steps[3] holdKey key: unknown key \"Q\""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play("{\"steps\": [" + c.steps + "]}"), c.status) << c.what << "\n" << transcript;
    for (auto& line : c.lines) EXPECT_THAT(transcript, HasSubstr(line)) << c.what;
  }
}

TEST_F(HeadlessRunTest, CallsPointersAndTheRicherExpectationsHold) {
  // The slider is pressed at its left end and dragged to [1260, 540]. Its middle is at 960 + 300 =
  // 1260, so it is let go at 0.5. The 0.1 s before the check gives the release time to reach the
  // slider. The rotation [360, 90.2, 0] also has to pass for [0, 90, 0]: a full turn counts as
  // none, and 0.2 degrees is within the tolerance.
  int status = play(R"({
    "steps": [
      {"do": "expectText", "target": "Canvas/Label", "text": "ready"},
      {"do": "call", "target": "@Stage:Tally.Add", "arg": 2},
      {"after": 0.5, "do": "call", "target": "@Stage:Tally.Add", "arg": 3},
      {"do": "expectField", "target": "@Stage:Tally.count", "value": 5},
      {"do": "expectLogCount", "text": "stage: tally 5", "count": 1},
      {"do": "expectNoLog", "text": "stage: tally 4"},
      {"do": "expectEnabled", "target": "@Canvas:Canvas"},
      {"do": "expectPosition", "target": "Stage", "value": [1, 2, 3]},
      {"do": "expectRotation", "target": "Stage", "value": [360, 90.2, 0]},
      {"do": "expectTimeScale", "value": 1},
      {"do": "expectScene", "scene": "Stage"},
      {"do": "expectPlaying", "target": "Music"},
      {"do": "expectPlaying", "sound": "music"},
      {"do": "expectListenerPaused", "paused": false},
      {"do": "call", "target": "@Stage:Tally.Act", "arg": "buzz"},
      {"do": "call", "target": "@Stage:Tally.Act", "arg": "open"},
      {"do": "call", "target": "@Stage:Tally.Act", "arg": "hush"},
      {"do": "expectVibrations", "count": 1},
      {"do": "expectOpened", "address": "https://example.org/tally"},
      {"do": "expectListenerPaused"},
      {"do": "press", "target": "Canvas/Volume", "offset": [-200, 0], "pointer": 3},
      {"do": "drag", "point": [1260, 540], "pointer": 3},
      {"do": "release", "pointer": 3},
      {"after": 0.1, "do": "expectLog", "text": "stage: volume 0.5"},
      {"do": "waitForActive", "target": "Stage/Door"},
      {"do": "call", "target": "@Stage:Tally.Act", "arg": "shut"},
      {"do": "waitForInactive", "target": "Stage/Door"},
      {"do": "call", "target": "@Stage:Tally.Act", "arg": "leave"},
      {"do": "waitForScene", "scene": "Dock", "timeout": 1},
      {"do": "expectActive", "target": "Pier"},
      {"do": "expectScale", "target": "Pier", "value": [1, 1, 1]},
      {"do": "quit"}
    ]})");
  EXPECT_EQ(status, 0) << transcript;
  // "after" counts game time from the step before.
  EXPECT_THAT(transcript, HasSubstr("[frame 30 | 0.500 s] > steps[2] call \"@Stage:Tally.Add\" 3\n"));
  // The transcript shows what each step expects.
  for (const char* line : {"> steps[3] expectField \"@Stage:Tally.count\" = 5\n",
                           "> steps[4] expectLogCount \"stage: tally 5\" = 1\n",
                           "> steps[6] expectEnabled \"@Canvas:Canvas\" true\n",
                           "> steps[7] expectPosition \"Stage\" = [1, 2, 3] within 0.01\n",
                           "> steps[13] expectListenerPaused false\n",
                           "> steps[20] press \"Canvas/Volume\" offset [-200, 0] pointer 3\n"})
    EXPECT_THAT(transcript, HasSubstr(line));
  EXPECT_THAT(transcript, HasSubstr("scene \"Dock\"\n"));
  EXPECT_THAT(transcript, HasSubstr("the game quit"));
  // "quit" counts as a step that was run, so ending the game early from the script is not a
  // failure.
  EXPECT_THAT(transcript, HasSubstr("no failures; 32 of 32 steps run"));
}

TEST_F(HeadlessRunTest, AWaitFindsWhatComesToItsPathWhileItWaits) {
  struct Case {
    const char* change;
    const char* wait;
    const char* target;
  };
  for (const Case& c : {Case{"make", "waitForActive", "Yard/Shed"}, Case{"rename", "waitForActive", "Yard/Barn"},
                        Case{"move", "waitForActive", "Twin/Hut"},
                        // The first "Twin" goes to the persistent set, searched after the scene.
                        Case{"keep", "waitForInactive", "Twin"}}) {
    // Has to be set before the run, because YardChanger reads it while the scene plays. A status
    // of 0 means the wait saw the change, about a second in, before its 3 s were up.
    yardChange = c.change;
    EXPECT_EQ(play(std::string(R"({"setup": {"scene": "Yard"}, "steps": [{"do": ")") + c.wait + R"(", "target": ")" + c.target +
                   R"(", "timeout": 3}]})"),
              0)
        << c.change << "\n"
        << transcript;
  }
}

TEST_F(HeadlessRunTest, EachFailedExpectationSaysWhatItFound) {
  // The first step is meant to hold and the other 17 to fail, each with a message giving both the
  // value found and the one expected. Since none of them stops the script, all 18 are run.
  int status = play(R"({
    "steps": [
      {"at": 0.1, "do": "call", "target": "@Stage:Tally.Add", "arg": 2},
      {"do": "expectText", "target": "Canvas/Label", "text": "steady"},
      {"do": "expectField", "target": "@Stage:Tally.count", "value": 5},
      {"do": "expectEnabled", "target": "@Canvas:Canvas", "enabled": false},
      {"do": "expectPosition", "target": "Stage", "value": [1, 2, 4]},
      {"do": "expectRotation", "target": "Stage", "value": [0, 0, 0], "tolerance": 5},
      {"do": "expectTimeScale", "value": 0},
      {"do": "expectScene", "scene": "Dock"},
      {"do": "expectPlaying", "target": "Music", "playing": false},
      {"do": "expectPlaying", "sound": "drums"},
      {"do": "expectListenerPaused"},
      {"do": "expectNoLog", "text": "stage: tally 2"},
      {"do": "expectLogCount", "text": "stage: door open", "count": 1},
      {"do": "expectVibrations", "count": 1},
      {"do": "expectOpened", "address": "https://example.org/tally"},
      {"do": "call", "target": "@Stage:Tally.Break"},
      {"do": "expectText", "target": "Stage", "text": "x"},
      {"do": "expectScale", "target": "Stage", "value": [2, 1, 1], "tolerance": 0.5}
    ]})");
  EXPECT_EQ(status, 1) << transcript;
  for (const char* line : {
           "steps[1] expectText: \"Canvas/Label\" shows \"ready\", expected \"steady\"",
           "steps[2] expectField: Tally.count of \"Stage\" is 2, expected 5 within 0.0001",
           "steps[3] expectEnabled: the Canvas on \"Canvas\" is enabled, expected disabled",
           "steps[4] expectPosition: \"Stage\" is at [1, 2, 3], expected [1, 2, 4] within 0.01 (1 away)",
           "steps[5] expectRotation: \"Stage\" is turned [0, 90, 0], expected [0, 0, 0] within 5 degrees (90 degrees off)",
           "steps[6] expectTimeScale: the time scale is 1, expected 0",
           "steps[7] expectScene: the scene is \"Stage\", expected \"Dock\"",
           "steps[8] expectPlaying: the source on \"Music\" is playing, expected not playing",
           "steps[9] expectPlaying: no sound \"drums\": the stage has only \"music\"",
           "steps[10] expectListenerPaused: the listener is not paused, expected paused",
           "steps[11] expectNoLog: the log has \"stage: tally 2\" 1 time, expected none",
           "steps[12] expectLogCount: the log has \"stage: door open\" 0 times, expected 1 time",
           "steps[13] expectVibrations: 0 vibrations so far, expected 1 vibration",
           "steps[14] expectOpened: no address has been opened, expected \"https://example.org/tally\"",
           "steps[15] call: Tally.Break ended with an error (the line above)",
           "steps[16] expectText: \"Stage\" has no Text",
           "steps[17] expectScale: \"Stage\" is scaled [1, 1, 1], expected [2, 1, 1] within 0.5"})
    EXPECT_THAT(transcript, HasSubstr(std::string("FAILED: ") + line)) << line;
  // A call contains the method's error as a button's binding would.
  EXPECT_THAT(transcript, HasSubstr("error: Stage [Tally] Break: the tally is stuck\n"));
  // The one error line comes from Tally.Break; the failures themselves are not counted as error
  // lines.
  EXPECT_THAT(transcript, HasSubstr("17 failures; 18 of 18 steps run; 1 error line"));
}

TEST_F(HeadlessRunTest, PressingAWidgetThatCannotTakeItFailsTheStepAndSaysWhy) {
  // Each pair is the steps and the failure they must give. Where two steps are listed, the first
  // puts the pointer in the state that makes the second one fail: a press on the bare point [10,
  // 10] hits no widget but still holds pointer 0 down.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"do": "click", "target": "Canvas/Locked"})", "steps[0] click: the Button on \"Canvas/Locked\" is not interactable"},
      {R"({"do": "click", "target": "Canvas/Panel/Ok"})",
       "steps[0] click: \"Canvas/Panel/Ok\" is inactive (\"Canvas/Panel\" is switched off)"},
      {R"({"do": "press", "target": "Canvas/Under"})", "steps[0] press: \"Canvas/Cover\" lies over it at [1560, 840]"},
      {R"({"do": "click", "target": "Canvas/Label"})",
       "steps[0] click: \"Canvas/Label\" has no widget to press (no Button, Slider or other control at or above it)"},
      {R"({"do": "press", "point": [10, 10]}, {"do": "press", "point": [10, 10]})",
       "steps[1] press: pointer 0 is already pressed (release it first)"},
      {R"({"do": "release", "pointer": 2})", "steps[0] release: pointer 2 is not pressed (press it first)"},
      {R"({"do": "press", "point": [10, 10]}, {"do": "click", "target": "Canvas/Go"})",
       "steps[1] click: pointer 0 is still pressed at [10, 10] (release it first)"},
      {R"({"do": "drag", "target": "Canvas/Go", "pointer": 1})", "steps[0] drag: pointer 1 is not pressed (press it first)"},
  };
  for (const auto& [steps, line] : cases) {
    // Status 1 and not 2: these paths and values are valid, and what is wrong depends on the state
    // of the scene when the step runs.
    EXPECT_EQ(play("{\"steps\": [" + steps + "]}"), 1) << steps << "\n" << transcript;
    EXPECT_THAT(transcript, HasSubstr("FAILED: " + line)) << transcript;
  }
}

TEST_F(HeadlessRunTest, AfterInAFrozenGameAndWaitsThatTimeOutSayWhatTheySaw) {
  EXPECT_EQ(play(R"({"steps": [{"do": "call", "target": "@Stage:Tally.Act", "arg": "freeze"},
                               {"after": 1, "do": "expectTimeScale", "value": 0}]})"),
            1);
  // "after" counts game time, which no longer moves at time scale 0. The run gives up after 10 s
  // of standstill and names the cause, where it would otherwise go on without end.
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[1] expectTimeScale: game time has stood still for 10 s (time "
                                    "scale 0), so \"after\": 1 cannot come"));
  // The step that could not come is a failure but does not count as run.
  EXPECT_THAT(transcript, HasSubstr("1 of 2 steps run"));
  // Waits count real time, so they still end in a frozen game.
  EXPECT_EQ(play(R"({"steps": [{"do": "call", "target": "@Stage:Tally.Act", "arg": "freeze"},
                               {"do": "waitForInactive", "target": "Canvas/Go", "timeout": 0.5}]})"),
            1);
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[1] waitForInactive: timed out after 0.5 s; \"Canvas/Go\" is still active"));
  EXPECT_EQ(play(R"({"steps": [{"do": "waitForScene", "scene": "Dock", "timeout": 0.5}]})"), 1);
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[0] waitForScene: timed out after 0.5 s; the scene is still \"Stage\""));
}

TEST_F(HeadlessRunTest, BadScriptsAreRefusedBeforeTheRunWithEveryProblem) {
  struct Case {
    std::string steps;
    std::vector<std::string> lines;
  };
  // The first list sets targets and arguments against what Tally describes, the second the shape
  // of each step, the third the ad and clock steps. A script with several mistakes gets a line for
  // each, so it can be put right in one go.
  const Case cases[] = {
      {R"({"do": "call", "target": "Stage:Tally.Add", "arg": 1},
          {"do": "call", "target": "@Stage:Tallies.Add", "arg": 1},
          {"do": "call", "target": "@Stage:Tally.Sub"},
          {"do": "call", "target": "@Stage:Tally.Add"},
          {"do": "call", "target": "@Stage:Tally.Add", "arg": "two"},
          {"do": "call", "target": "@Stage:Tally.Break", "arg": 1},
          {"do": "expectField", "target": "@Stage:Tally.total", "value": 1},
          {"do": "expectEnabled", "target": "@Canvas:Canvas.enabled"})",
       {"steps[0] call target: expected \"@Path:Type.Method\", got \"Stage:Tally.Add\"",
        "steps[1] call target: unknown component type \"Tallies\"",
        "steps[2] call target: Tally has no bindable method \"Sub\" (it has Add, Break, Act)",
        "steps[3] call: needs \"arg\" (Add takes a whole-number argument)",
        "steps[4] call arg: method Add takes a whole-number argument, got",
        "steps[5] call arg: Break takes no argument",
        "steps[6] expectField target: Tally has no field \"total\" (it has count)",
        "steps[7] expectEnabled target: expected \"@Path:Type\", got \"@Canvas:Canvas.enabled\""}},
      {R"({"do": "press"}, {"do": "drag", "target": "Canvas/Go", "point": [1, 2]},
          {"do": "release", "point": [1, 2], "offset": [1, 1]},
          {"do": "press", "point": [1], "pointer": 12},
          {"at": 1, "after": 1, "do": "quit"},
          {"do": "expectPosition", "target": "Stage", "value": [1, 2]},
          {"do": "expectPlaying"},
          {"do": "expectLogCount", "text": "x", "count": -1})",
       {"steps[0] press: needs either \"target\" or \"point\"",
        "steps[1] drag: needs either \"target\" or \"point\", not both",
        "steps[2] release offset: an offset needs a \"target\" widget",
        "steps[3] press point: expected [x, y] numbers, got",
        "steps[3] press pointer: expected a whole number from 0 to 9, got the number 12",
        "steps[4] quit: give \"at\" or \"after\", not both",
        "steps[5] expectPosition value: expected [x, y, z] numbers, got",
        "steps[6] expectPlaying: needs either \"sound\" or \"target\"",
        "steps[7] expectLogCount count: expected a whole number from 0 up, got the number -1"}},
      {R"({"do": "adFill", "unit": "test/a", "value": 2}, {"do": "adFill", "value": 1},
          {"do": "advanceUtc", "seconds": -1}, {"do": "expectAdsShown", "ads": "banner test/banner"},
          {"do": "adClose", "unit": ""})",
       {"steps[0] adFill value: expected a number from 0 to 1, got the number 2",
        "steps[1] adFill: needs \"unit\"",
        "steps[2] advanceUtc seconds: expected a number from 0 to 1e+07, got the number -1",
        "steps[3] expectAdsShown ads: expected an array of shown ads",
        "steps[4] adClose unit: expected text, got"}},
      // Paths under the scene's own roots are known before the run; all are listed at once.
      {R"({"do": "click", "target": "Canvas/Stop"}, {"do": "expectActive", "target": "Stage/Window"},
          {"do": "expectActive", "target": "Stage/Door"})",
       {"steps[0] click target: no object \"Canvas/Stop\" in any scene",
        "steps[1] expectActive target: no object \"Stage/Window\" in any scene"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play("{\"steps\": [" + c.steps + "]}"), 2) << transcript;
    // A step is written to the transcript as "> steps[" when it runs, so the absence of that text
    // shows that nothing was played.
    EXPECT_THAT(transcript, Not(HasSubstr("> steps[")));
    for (auto& line : c.lines) EXPECT_THAT(transcript, HasSubstr("script.json: " + line)) << transcript;
  }
}

// A target the start scene does not have may be in another scene of the build list: the
// first run builds those aside to check, later ones read their objects off that build.
TEST_F(HeadlessRunTest, TargetsInOtherScenesAreCheckedOnEveryRun) {
  content_tests::registerTestTypes();  // the yard's
  // Three runs, so that the answer is compared both when the other scenes are first built and when
  // the kept result is used. The lines must be the same each time.
  for (int run = 1; run <= 3; ++run) {
    EXPECT_EQ(play(R"({"steps": [{"do": "expectActive", "target": "Stage/Window"},
                                 {"do": "expectActive", "target": "Cranes/Left/Arm"},
                                 {"do": "expectActive", "target": "Cranes/Middle"}]})"),
              2)
        << "run " << run;
    EXPECT_THAT(transcript, HasSubstr("script.json: steps[0] expectActive target: no object \"Stage/Window\" in any scene"));
    EXPECT_THAT(transcript, HasSubstr("script.json: steps[2] expectActive target: no object \"Cranes/Middle\" in any scene"));
    // "Cranes/Left/Arm" is in another scene, so no problem may be reported for it, even though the
    // two targets around it are refused.
    EXPECT_THAT(transcript, Not(HasSubstr("steps[1]"))) << "run " << run;
  }
}

TEST_F(HeadlessRunTest, AdStepsSayWhatTheyFoundAndBadAdSettingsStopTheRun) {
  // Closing and earning need a full-screen ad, and none has been shown. The empty list in the
  // fifth step matches for the same reason, which leaves three failures: the first two steps and
  // the last.
  EXPECT_EQ(play(R"({"steps": [{"do": "adClose"}, {"do": "adEarn", "unit": "test/rewarded"},
                               {"do": "adFill", "unit": "test/rewarded", "value": 0.5},
                               {"do": "advanceUtc", "seconds": 60},
                               {"do": "expectAdsShown", "ads": []},
                               {"do": "expectAdsShown", "ads": ["interstitial test/interstitial-1"]}]})"),
            1);
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[0] adClose: no full-screen ad is up"));
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[1] adEarn: no full-screen ad is up"));
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[5] expectAdsShown: the ads shown so far are [], expected "
                                    "[\"interstitial test/interstitial-1\"]"));
  EXPECT_THAT(transcript, HasSubstr("3 failures; 6 of 6 steps run"));

  std::string bad = (temp / "ads.json").string();
  std::ofstream(bad) << R"({"default": {"fill": "all"}})";
  // Uses its own options because play() has no place for an ads file. No script is given: the
  // settings alone have to stop the run with status 2.
  content::RunOptions options;
  options.contentRoot = CONTENT_TEST_FILES;
  options.fallbackScene = "Stage";
  options.prepare = addStage;
  options.adsFile = bad;
  std::ostringstream out;
  EXPECT_EQ(content::runHeadless(options, out), 2);
  EXPECT_THAT(out.str(), HasSubstr("the ad settings cannot be used:\n" + bad +
                                   ": default: field \"fill\": expected a number from 0 to 1, got the text \"all\""));
}

TEST_F(HeadlessRunTest, ScriptsHoldTheOnScreenPedalsLikeAnyWidget) {
  // Set before the run starts, so the controls find the mobile controller when the scene is built
  // and show the touch buttons.
  vehicle::Settings::controllerType = vehicle::ControllerType::Mobile;
  int status = play(R"({"steps": [
      {"at": 0.5, "do": "press", "target": "Canvas/Driving/TouchButtons/Accelerate"},
      {"after": 0.5, "do": "release"},
      {"after": 0.1, "do": "expectLog", "text": "stage: throttle 0, brake 0, steer 0"}]})");
  // The setting is process-wide, so it would carry over. The second run below needs the keyboard
  // controller back.
  vehicle::Settings::resetToDefaults();
  EXPECT_EQ(status, 0) << transcript;
  // The pedals write in the late update, so the vehicle reads them from the next frame on.
  EXPECT_THAT(transcript, HasSubstr("[frame 32 | 0.533 s] info: stage: throttle 1, brake 0, steer 0\n"));
  // The release comes at 1.0 s, frame 60, and shows in frame 62, the same two frames behind as the
  // press at frame 30 that shows in frame 32.
  EXPECT_THAT(transcript, HasSubstr("[frame 62 | 1.033 s] info: stage: throttle 0, brake 0, steer 0\n"));
  // Under the keyboard controller the pedals are not on the screen.
  EXPECT_EQ(play(R"({"steps": [{"at": 0.5, "do": "press", "target": "Canvas/Driving/TouchButtons/Accelerate"}]})"), 1);
  EXPECT_THAT(transcript, HasSubstr("FAILED: steps[0] press: \"Canvas/Driving/TouchButtons/Accelerate\" is inactive "
                                    "(\"Canvas/Driving/TouchButtons\" is switched off)"));
}

TEST_F(HeadlessRunTest, UntilQuietRunsOnUntilTheLogHasBeenQuietForTwoSeconds) {
  // With no steps the script is finished at once, so it is the log that keeps this run going.
  EXPECT_EQ(play(R"({"steps": []})", /*untilQuiet=*/true), 0);
  EXPECT_THAT(transcript, HasSubstr("[frame 121 | 2.017 s] info: stage: door open\n"));
  // The door's line in frame 121 is the last one, and two quiet seconds are 120 frames more: 121 +
  // 120 = 241.
  EXPECT_THAT(transcript, HasSubstr("run ended after 241 frames"));
}

TEST_F(HeadlessRunTest, EachRunStartsFromFreshProcessWideValuesAndThenItsSetUp) {
  // As a game puts back its counts, at every start; registered again, it replaces itself.
  int resets = 0;
  // Registers the same name twice. If both were kept, the two runs below would count four resets
  // and not two.
  for (int i = 0; i < 2; ++i)
    content::ScriptHooks::atRunStart("stage level", [&resets] {
      ++resets;
      selectedLevel = 0;
    });
  selectedLevel = 4;  // left by an earlier run in this process
  // The 4 left over must be gone before the scene starts, and "Sound", set by no script here,
  // reads as 0.
  EXPECT_EQ(play(R"({"steps": [{"at": 0.1, "do": "expectLog", "text": "stage: level 0, sound 0"}]})"), 0) << transcript;
  selectedLevel = 4;
  // The order is what counts: the reset to 0 comes first and the script's 2 after it. The other
  // way round the stage would start with level 0.
  EXPECT_EQ(play(R"({"setup": {"values": {"SelectedLevel": 2}},
                     "steps": [{"at": 0.1, "do": "expectLog", "text": "stage: level 2, sound 0"}]})"), 0)
      << transcript;
  EXPECT_EQ(resets, 2) << "once a run";
  content::ScriptHooks::atRunStart("stage level", [] {});  // the hook above counts into this test's frame
}

TEST_F(HeadlessRunTest, ASetUpValueNoHookTakesIsAnError) {
  // A name that no hook was registered for is refused, so a misspelt value cannot pass unnoticed
  // while the game runs with its default.
  EXPECT_EQ(play(R"({"setup": {"values": {"SelectedMachine": "Crane"}}})"), 2);
  EXPECT_THAT(transcript, HasSubstr("script.json: setup.values: no set-up value \"SelectedMachine\""));
  EXPECT_EQ(play(R"({"setup": {"values": {"SelectedLevel": "first"}}})"), 2);
  EXPECT_THAT(transcript, HasSubstr("\"SelectedLevel\" cannot take the text \"first\": a level is a number"));
  // The refusal comes before any scene is loaded, so the line that announces the start scene must
  // be missing.
  EXPECT_THAT(transcript, Not(HasSubstr("scene \"Stage\"")));
}

}  // namespace
