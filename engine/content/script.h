// Input scripts for headless runs: a set-up, then steps in order.
//
//   {
//     "setup": {"scene": "MainMenu", "prefs": {"Level0": 3}, "values": {"SelectedLevel": 2}},
//     "steps": [
//       {"at": 0.5, "do": "click", "target": "Canvas/Play"},
//       {"after": 0.2, "do": "call", "target": "@Canvas:Menu.SetLevel", "arg": 3},
//       {"at": 1.0, "do": "pressSlider", "target": "Canvas/Volume", "value": 0.3},
//       {"at": 1.5, "do": "releaseSlider", "target": "Canvas/Volume", "value": 0.8},
//       {"at": 2.0, "do": "holdSlider", "target": "Canvas/Volume", "value": 0.5, "for": 1},
//       {"at": 2.0, "do": "drive", "throttle": 1, "brake": 0, "steer": -0.5, "for": 3},
//       {"at": 2.0, "do": "holdKey", "key": "Up", "for": 1},
//       {"do": "press", "target": "Controls/Wheel", "pointer": 1},
//       {"do": "drag", "target": "Controls/Wheel", "offset": [-150, 0], "pointer": 1},
//       {"do": "release", "point": [800, 200], "pointer": 1},
//       {"at": 3.0, "do": "back"},
//       {"at": 3.0, "do": "reachability", "value": "none"},
//       {"at": 3.0, "do": "initAnalytics"},
//       {"at": 3.5, "do": "screenshot", "file": "level1.png"},
//       {"do": "quit"},
//       {"do": "waitForLog", "text": "Level complete", "timeout": 20},
//       {"do": "waitForActive", "target": "Canvas/Win", "timeout": 5},
//       {"do": "waitForInactive", "target": "Canvas/Story"},
//       {"do": "waitForScene", "scene": "gameplay"},
//       {"do": "expectLog", "text": "Level complete"},
//       {"do": "expectNoLog", "text": "Level failed"},
//       {"do": "expectLogCount", "text": "Task done", "count": 3},
//       {"do": "expectActive", "target": "Canvas/Lose", "active": false},
//       {"do": "expectEnabled", "target": "@HUD:Canvas", "enabled": false},
//       {"do": "expectText", "target": "HUD/Timer", "text": "0:59"},
//       {"do": "expectField", "target": "@Levels/Level 1:Level.currentTask", "value": 2},
//       {"do": "expectPosition", "target": "Machines/Loader 1", "value": [0, 0, 40], "tolerance": 1},
//       {"do": "expectRotation", "target": "Machines/Loader 1", "value": [0, 90, 0], "tolerance": 5},
//       {"do": "expectScale", "target": "Levels/Level 1/Pile", "value": [0.5, 0.5, 0.5], "tolerance": 0.01},
//       {"do": "expectTimeScale", "value": 0},
//       {"do": "expectScene", "scene": "gameplay"},
//       {"do": "expectPlaying", "sound": "levelCompleteSound"},
//       {"do": "expectPlaying", "target": "Music", "playing": false},
//       {"do": "expectListenerPaused", "paused": true},
//       {"do": "expectVibrations", "count": 1},
//       {"do": "expectOpened", "address": "market://details?id=..."},
//       {"do": "expectPref", "key": "Level0", "value": 4},
//       {"do": "expectAnalytics", "event": "progression complete GamePlay Level 1 0"},
//       {"do": "expectAnalyticsInOrder", "events": ["design A:b:1", "design A:c:1"]},
//       {"do": "adFill", "unit": "test/interstitial-1", "value": 0},
//       {"do": "adEarn"},
//       {"do": "adClose", "unit": "test/rewarded"},
//       {"do": "advanceUtc", "seconds": 14340},
//       {"do": "expectAdsShown", "ads": ["banner test/banner", "interstitial test/interstitial-2"]}
//     ]
//   }
//
// Steps run in order. "at" is the earliest real time since the run began at which a step
// runs; "after" (instead of "at") holds it for that many seconds of game time after the
// step before it ran (a wait: after its condition held). Neither: at once. A wait holds the
// steps after it until its condition holds, and fails the run after "timeout" real seconds
// (default 10); an "after" that game time cannot reach in "timeout" real seconds (a frozen
// game) fails the same way. "for" keeps a slider or a key held, or the inputs of a drive
// applied to the current vehicle (throttle -1..1, brake 0..1, steer -1..1); a held driving
// key drives the current vehicle through the keyboard controls.
//
// Targets are object paths in the running scene; "@Path:Type" names a component and
// "@Path:Type.Method" / "@Path:Type.field" a bindable method or a described field. A click,
// a press or a slider step fails when its widget is inactive, not interactable or covered.
// press/drag/release move a pointer ("pointer": 0..9, default 0) to a widget's centre (plus
// "offset" pixels) or to "point" pixels; a release without either lets go where the
// pointer is. A named sound is one of the sound controller's sources (ScriptHooks). An
// analytics event is matched by its summary (AnalyticsEvent::summary), a log line by its
// whole text. Positions and rotations are in world space, scales local; rotations as Euler degrees
// (Y-X-Z), compared as the angle between the two rotations.
//
// The ad network's steps: adFill sets a unit's fill (0..1) from its next load on; adClose
// presses the close control of the full-screen ad that is up, adEarn lets it earn its
// reward now (either fails when none is up, or when "unit" names another); advanceUtc
// moves the UTC clock on; expectAdsShown lists every ad shown so far, in order
// (ShownAd::summary).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/value.h"
#include "engine/device/reachability.h"
#include "engine/ui/input.h"

namespace engine {
class Scene;
}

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
    Call,
    Quit,
    Press,
    Drag,
    Release,
    WaitForLog,
    WaitForActive,
    WaitForInactive,
    WaitForScene,
    ExpectLog,
    ExpectNoLog,
    ExpectLogCount,
    ExpectActive,
    ExpectEnabled,
    ExpectText,
    ExpectField,
    ExpectPosition,
    ExpectScale,
    ExpectRotation,
    ExpectTimeScale,
    ExpectScene,
    ExpectPlaying,
    ExpectListenerPaused,
    ExpectVibrations,
    ExpectOpened,
    ExpectPref,
    ExpectAnalytics,
    ExpectAnalyticsInOrder,
    AdClose,
    AdEarn,
    AdFill,
    AdvanceUtc,
    ExpectAdsShown,
  };
  Action action = Action::Click;
  std::string name;     // "steps[3] click", for messages
  std::string summary;  // what the transcript shows after the name: "\"Canvas/Go\"", "\"Level0\" = 2"
  double at = 0;        // real seconds since the run began
  std::optional<double> after;  // game seconds after the step before
  std::string target;     // object path
  std::string component;  // "@Path:Type..." targets: the type
  std::string member;     // "@Path:Type.name" targets: the method or field
  std::string text;       // log line, preference key, event, scene, sound name, address, file or ad unit
  std::vector<std::string> events;  // expectAnalyticsInOrder; expectAdsShown's ads
  float value = 0;        // slider value
  double number = 0;      // expected time scale; advanceUtc's seconds
  Vec3 vector{};          // expected position or rotation
  double tolerance = 0;   // expectPosition, expectRotation, expectField, expectTimeScale
  Value data;             // call's argument (Null: none), expectField's expected value
  std::optional<Vec2> point;  // press, drag, release: screen pixels
  Vec2 offset{};              // from the target widget's centre
  int pointer = 0;
  ui::Key key = ui::Key::Up;  // holdKey
  int expected = 0;     // preference value, counts
  bool state = true;    // expectActive, expectEnabled, expectPlaying, expectListenerPaused
  double duration = 0;  // "for", seconds
  double timeout = 10;  // waits, seconds
  float throttle = 0, brake = 0, steer = 0;
  device::Reachability reachability = device::Reachability::ReachableViaLocalNetwork;
};

struct Script {
  std::string label;  // file name for messages
  std::string scene;  // empty: the runner's choice
  bool fromMenu = false;
  // The screen's size in pixels for the run (0: the runner's own), so the pixel points of a
  // recorded session mean what they meant in its window.
  int screenWidth = 0, screenHeight = 0;
  std::vector<std::pair<std::string, int>> prefs;
  std::vector<std::pair<std::string, Value>> values;  // for ScriptHooks
  std::vector<ScriptStep> steps;
};

// Component types named in "@Path:Type..." targets are checked against the type registry,
// so register the types first.
Script parseScript(const std::string& label, const std::string& text);
// `label` names the file in messages; its file name when empty.
Script readScript(const std::filesystem::path& file, std::string label = {});

// Target paths that name no object although their root object is one of `scenes`' roots:
// a line each, naming the file, the step and the path. Objects under roots the scenes do
// not have may still be made while the script runs, so those are not judged.
// `unbuiltPaths` are the object paths of further scenes, known without building them.
std::vector<std::string> unknownTargets(const Script& script, const std::vector<const Scene*>& scenes,
                                        const std::vector<std::string>& unbuiltPaths = {});

}  // namespace engine::content
