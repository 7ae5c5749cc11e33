// Input scripts for headless runs: a set-up, then steps at real seconds since the run began.
//
//   {
//     "setup": {"scene": "MainMenu", "prefs": {"Level0": 3}, "values": {"SelectedLevel": 2}},
//     "steps": [
//       {"at": 0.5, "do": "click", "target": "Canvas/Play"},
//       {"at": 1.0, "do": "pressSlider", "target": "Canvas/Volume", "value": 0.3},
//       {"at": 1.5, "do": "releaseSlider", "target": "Canvas/Volume", "value": 0.8},
//       {"at": 2.0, "do": "holdSlider", "target": "Canvas/Volume", "value": 0.5, "for": 1},
//       {"at": 2.0, "do": "drive", "throttle": 1, "brake": 0, "steer": -0.5, "for": 3},
//       {"at": 2.0, "do": "holdKey", "key": "Up", "for": 1},
//       {"at": 3.0, "do": "back"},
//       {"at": 3.0, "do": "reachability", "value": "none"},
//       {"at": 3.0, "do": "initAnalytics"},
//       {"at": 3.5, "do": "screenshot", "file": "level1.png"},
//       {"do": "waitForLog", "text": "Level complete", "timeout": 20},
//       {"do": "waitForActive", "target": "Canvas/Win", "timeout": 5},
//       {"do": "expectLog", "text": "Level complete"},
//       {"do": "expectActive", "target": "Canvas/Lose", "active": false},
//       {"do": "expectPref", "key": "Level0", "value": 4},
//       {"do": "expectAnalytics", "event": "progression complete GamePlay Level 1 0"},
//       {"do": "expectAnalyticsInOrder", "events": ["design A:b:1", "design A:c:1"]}
//     ]
//   }
//
// Steps run in order; "at" (default: at once) is the earliest real time a step runs. A wait
// holds the steps after it until its condition holds, and fails the run after "timeout"
// seconds (default 10). "for" keeps a slider or a key held, or the inputs of a drive applied
// to the current vehicle (throttle -1..1, brake 0..1, steer -1..1); a held driving key
// drives the current vehicle through the keyboard controls. Targets are object paths in
// the running scene. An analytics event is matched by its summary (AnalyticsEvent::summary).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/value.h"
#include "engine/device/reachability.h"
#include "engine/ui/input.h"

namespace engine::content {

// A script that cannot be used; the message names the file, the step and every problem.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptStep {
  enum class Action {
    Click,
    PressSlider,
    ReleaseSlider,
    HoldSlider,
    HoldKey,
    Drive,
    Back,
    SetReachability,
    InitAnalytics,
    Screenshot,
    WaitForLog,
    WaitForActive,
    ExpectLog,
    ExpectActive,
    ExpectPref,
    ExpectAnalytics,
    ExpectAnalyticsInOrder,
  };
  Action action = Action::Click;
  std::string name;     // "steps[3] click", for the transcript
  double at = 0;        // real seconds since the run began
  std::string target;   // object path
  std::string text;     // log line, preference key, analytics event or screenshot file
  std::vector<std::string> events;  // expectAnalyticsInOrder
  float value = 0;      // slider value
  ui::Key key = ui::Key::Up;  // holdKey
  int expected = 0;     // preference value
  bool active = true;   // expectActive
  double duration = 0;  // "for", seconds
  double timeout = 10;  // waits, seconds
  float throttle = 0, brake = 0, steer = 0;
  device::Reachability reachability = device::Reachability::ReachableViaLocalNetwork;
};

struct Script {
  std::string label;  // file name for messages
  std::string scene;  // empty: the runner's choice
  bool fromMenu = false;
  std::vector<std::pair<std::string, int>> prefs;
  std::vector<std::pair<std::string, Value>> values;  // for ScriptHooks
  std::vector<ScriptStep> steps;
};

Script parseScript(const std::string& label, const std::string& text);
// `label` names the file in messages; its file name when empty.
Script readScript(const std::filesystem::path& file, std::string label = {});

}  // namespace engine::content
