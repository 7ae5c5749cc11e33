#include "engine/content/headless_run.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "engine/content/script_hooks.h"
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
#include "engine/ui/slider.h"
#include "engine/vehicle/vehicle.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_folder.h"

using namespace engine;
using testing::HasSubstr;
using testing::Not;

namespace {

int selectedLevel = 0;

// Says what it was started with, so a run shows its set-up took effect before the load,
// and what the back key and the current vehicle's inputs do.
struct Announcer : Component {
  void onUpdate() override {
    if (ui::Input::get().backPressed()) log::info("stage: back");
    if (Ref<vehicle::Vehicle> v = vehicle::current(); v && v->throttle() != throttle) {
      throttle = v->throttle();
      log::info("stage: throttle ", throttle, ", brake ", v->brake(), ", steer ", v->steer());
    }
  }
  float throttle = 0;
  void onStart() override {
    log::info("stage: level ", selectedLevel, ", sound ", device::Prefs::getInt("Sound"));
    startRoutine(openDoorLater());
  }
  Routine openDoorLater() {
    co_await seconds(2);
    gameObject().find("Door")->setActive(true);
    log::info("stage: door open");
  }
};

void addStage(Engine& engine) {
  engine.scenes().addCodeScene("Stage", [](Scene& scene) {
    GameObject& stage = scene.createObject("Stage");
    stage.addComponent<Announcer>();
    scene.createObject("Door", &stage).setActive(false);
    GameObject& canvas = scene.createObject("Canvas");
    canvas.addComponent<ui::Canvas>();
    GameObject& go = scene.createObject("Go", &canvas);
    go.addComponent<ui::Rect>().position = {-300, 0};
    go.addComponent<ui::Button>().onClick.add([] {
      log::info("stage: go pressed", device::hasConnection() ? "" : " offline");
      services::Analytics::designEvent("Stage:Go");
    });
    GameObject& volume = scene.createObject("Volume", &canvas);
    ui::Rect& rect = volume.addComponent<ui::Rect>();
    rect.position = {300, 0};
    rect.size = {400, 40};
    ui::Slider& slider = volume.addComponent<ui::Slider>();
    slider.onPointerUp.add([&slider] { log::info("stage: volume ", slider.value()); });
    scene.createObject("Knob", &canvas).addComponent<ui::Slider>();  // nowhere on the screen
    GameObject& machine = scene.createObject("Machine");
    machine.addComponent<physics::Rigidbody>().setUseGravity(false);
    machine.addComponent<vehicle::Vehicle>();
  });
}

class HeadlessRunTest : public testing::Test {
 protected:
  HeadlessRunTest() {
    ui::registerTypes();
    device::DataDir::set(temp.path());
    content::ScriptHooks::setValue("SelectedLevel", [](const Value& v) {
      if (v.kind != Value::Kind::Number) throw std::invalid_argument("a level is a number");
      selectedLevel = static_cast<int>(v.number);
    });
  }
  // Plays `script` in the stage scene; the exit status, the transcript in `transcript`.
  int play(const std::string& script, bool untilQuiet = false) {
    std::string file = (temp / "script.json").string();
    std::ofstream(file) << script;
    content::RunOptions options;
    options.contentRoot = CONTENT_TEST_FILES;
    options.fallbackScene = "Stage";
    options.script = file;
    options.prepare = addStage;
    options.untilQuiet = untilQuiet;
    std::ostringstream out;
    int status = content::runHeadless(options, out);
    transcript = out.str();
    return status;
  }

  // Each test process gets its own folder: ctest runs them side by side.
  testing_support::TempFolder temp;
  testing_support::CapturedLog log;
  std::string transcript;
};

TEST_F(HeadlessRunTest, AScriptDrivesTheWidgetsAndItsExpectationsHold) {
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
  EXPECT_THAT(transcript, HasSubstr("[frame 31 | 0.517 s] info: stage: go pressed\n"));
  EXPECT_THAT(transcript, HasSubstr("[frame 121 | 2.017 s] info: stage: door open\n"));
  // The drive holds the pedals for its half second, then lets go.
  EXPECT_THAT(transcript, HasSubstr("[frame 122 | 2.033 s] info: stage: throttle 1, brake 0, steer -0.5\n"));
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
    int status;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"expectations that do not hold",
       R"({"at": 1, "do": "expectLog", "text": "stage: door open"},
          {"do": "expectActive", "target": "Stage/Door"},
          {"do": "expectActive", "target": "Canvas/Go", "active": false},
          {"do": "expectPref", "key": "Sound", "value": 2},
          {"do": "expectActive", "target": "Stage/Window"})",
       1,
       {"FAILED: steps[0] expectLog: no log line \"stage: door open\"",
        "FAILED: steps[1] expectActive: \"Stage/Door\" is not active",
        "FAILED: steps[2] expectActive: \"Canvas/Go\" is active",
        "FAILED: steps[3] expectPref: preference \"Sound\" is 0, expected 2",
        "FAILED: steps[4] expectActive: no object \"Stage/Window\"", "5 failed; 5 of 5 steps run"}},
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
       R"({"do": "click", "target": "Canvas/Stop"},
          {"do": "pressSlider", "target": "Canvas/Go", "value": 1},
          {"do": "pressSlider", "target": "Canvas/Knob", "value": 1})",
       1,
       {"FAILED: steps[0] click: no object \"Canvas/Stop\"",
        "FAILED: steps[1] pressSlider: \"Canvas/Go\" has no Slider",
        "FAILED: steps[2] pressSlider: the slider on \"Canvas/Knob\" has no Rect",
        "3 failed; 3 of 3 steps run"}},
      {"an unusable script",
       R"({"do": "jump"}, {"at": -1, "do": "click"}, {"do": "back", "key": "Escape"},
          {"do": "holdKey", "key": "Q", "for": 1})",
       2,
       {"script.json: steps[0]: unknown action \"jump\"", "script.json: steps[1] click: needs \"target\"",
        "script.json: steps[1] click at: expected a number from 0 to 1e+06, got the number -1",
        "script.json: steps[2] back key: unknown key (back takes at)",
        "script.json: steps[3] holdKey key: unknown key \"Q\""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play("{\"steps\": [" + c.steps + "]}"), c.status) << c.what << "\n" << transcript;
    for (auto& line : c.lines) EXPECT_THAT(transcript, HasSubstr(line)) << c.what;
  }
}

TEST_F(HeadlessRunTest, UntilQuietRunsOnUntilTheLogHasBeenQuietForTwoSeconds) {
  EXPECT_EQ(play(R"({"steps": []})", /*untilQuiet=*/true), 0);
  EXPECT_THAT(transcript, HasSubstr("[frame 121 | 2.017 s] info: stage: door open\n"));
  EXPECT_THAT(transcript, HasSubstr("run ended after 241 frames"));
}

TEST_F(HeadlessRunTest, ASetUpValueNoHookTakesIsAnError) {
  EXPECT_EQ(play(R"({"setup": {"values": {"SelectedMachine": "Crane"}}})"), 2);
  EXPECT_THAT(transcript, HasSubstr("script.json: setup.values: no set-up value \"SelectedMachine\""));
  EXPECT_EQ(play(R"({"setup": {"values": {"SelectedLevel": "first"}}})"), 2);
  EXPECT_THAT(transcript, HasSubstr("\"SelectedLevel\" cannot take the text \"first\": a level is a number"));
  EXPECT_THAT(transcript, Not(HasSubstr("scene \"Stage\"")));
}

}  // namespace
