// Writes what a player does in the window as an input script that `groundwork run
// --script` replays headless: the widgets clicked, the sliders pressed and let go, the keys
// held, the gamepad's drives, each at the real time of the frame that took it in. The
// desktop runs the same fixed frames as headless runs, so the replay meets the same frames.
//
// Buttons clicked are named by their object paths. Other gestures (sliders, pedals, swipes
// on the free screen) are written as the pointer's press (on a widget: its path and the
// offset from its centre), drags and release, in pixels of the screen the session had,
// which the set-up names, so the replay meets the same points. The preferences the game
// read before writing them go into the set-up too, so the replay starts from the progress
// the player had.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/device/prefs.h"
#include "engine/ui/input.h"

namespace engine::platform {

class SessionRecorder {
 public:
  // `scene` is the scene the session starts in ("" with `fromMenu`).
  SessionRecorder(std::string scene, bool fromMenu);

  // The session began with analytics already on (consent given before it): the script
  // turns them on first.
  bool analyticsOnAtStart = false;

  // The screen's size in pixels, held for the whole session.
  void setScreen(int width, int height) { screenWidth_ = width, screenHeight_ = height; }

  // Wraps `store` so the recorder sees what the game reads; Prefs::use the result.
  std::unique_ptr<device::PrefsStore> watch(std::unique_ptr<device::PrefsStore> store);

  // Events as the window hands them to the engine's input, before the frame that takes
  // them in; `at` is that frame's real time at its start.
  void pointerDown(int pointer, Vec2 screen, double at);
  void pointerMove(int pointer, Vec2 screen, double at);
  void pointerUp(int pointer, Vec2 screen, double at);
  void keyDown(ui::Key key, double at);
  void keyUp(ui::Key key, double at);
  // The gamepad's driving inputs before a frame; a change begins a new drive step.
  void drive(float throttle, float brake, float steer, double at);

  // The script so far, as JSON text; holds still open end at `at`.
  std::string script(double at) const;
  // Writes it; throws std::runtime_error naming the file.
  void write(const std::filesystem::path& file, double at) const;

 private:
  struct Step {
    double at;
    std::string json;  // the step without its "at"
  };
  struct Gesture {
    bool button = false;  // a press on a button that has not moved: a click if let go on it
    std::string path;
    Ref<Component> widget;
    Vec2 down{};
    double downAt = 0;
  };
  struct Drive {
    float throttle = 0, brake = 0, steer = 0;
    double since = 0;
  };
  class WatchingPrefs;

  void add(double at, std::string json);
  void press(int pointer, const Gesture& g, const std::string& target, Vec2 screen, double at);
  static std::string driveStep(const Drive& d, double until);

  std::string scene_;
  bool fromMenu_;
  std::vector<Step> steps_;
  std::map<int, Gesture> gestures_;
  std::map<ui::Key, double> keysDown_;
  std::optional<Drive> drive_;
  std::shared_ptr<std::map<std::string, int>> firstReads_;
  int screenWidth_ = 0, screenHeight_ = 0;
  std::size_t lastDrag_ = static_cast<std::size_t>(-1);  // a drag step this frame may replace
};

}  // namespace engine::platform
