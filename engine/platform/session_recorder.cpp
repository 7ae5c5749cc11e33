/*
 * Turns a session's input into steps for an input script. Presses, drags and releases are stored
 * as they happen, while clicks, held keys and drives wait until their end is known and may be
 * stored with an earlier time; script therefore sorts by time before writing. Alongside, the store
 * returned by watch notes preference values in a map it shares with the recorder, and these become
 * part of the set-up.
 */
#include "engine/platform/session_recorder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"

namespace engine::platform {

using json = nlohmann::ordered_json;

// Passes everything through; keeps the value of each key the game read before it wrote it.
class SessionRecorder::WatchingPrefs final : public device::PrefsStore {
 public:
  WatchingPrefs(std::unique_ptr<device::PrefsStore> inner, std::shared_ptr<std::map<std::string, int>> reads)
      : inner_(std::move(inner)), reads_(std::move(reads)) {}
  int getInt(std::string_view key) override {
    int v = inner_->getInt(key);
    std::string k(key);
    // emplace keeps an existing entry, so the first value read stays. A key read as 3, set to 5
    // and read again remains 3; a key the game set before reading it is left out, as its value is
    // the game's own.
    if (!written_.contains(k)) reads_->emplace(k, v);
    return v;
  }
  void setInt(std::string_view key, int value) override {
    written_.emplace(key);
    inner_->setInt(key, value);
  }
  void save() override { inner_->save(); }

 private:
  std::unique_ptr<device::PrefsStore> inner_;
  std::shared_ptr<std::map<std::string, int>> reads_;
  std::set<std::string, std::less<>> written_;
};

SessionRecorder::SessionRecorder(std::string scene, bool fromMenu)
    : scene_(std::move(scene)), fromMenu_(fromMenu), firstReads_(std::make_shared<std::map<std::string, int>>()) {}

std::unique_ptr<device::PrefsStore> SessionRecorder::watch(std::unique_ptr<device::PrefsStore> store) {
  return std::make_unique<WatchingPrefs>(std::move(store), firstReads_);
}

void SessionRecorder::add(double at, std::string text) { steps_.push_back({at, std::move(text)}); }

namespace {
json pointField(Vec2 p) { return json::array({p.x, p.y}); }
}  // namespace

// With a target, the point is stored relative to the widget's centre: a press at (410, 295) on a
// widget centred at (400, 300) has the offset [10, -5]. g.widget must be alive in that case.
// Pointer 0 is the default and is not written.
void SessionRecorder::press(int pointer, const Gesture& g, const std::string& target, Vec2 screen, double at) {
  json step{{"do", "press"}};
  if (!target.empty()) {
    Vec2 centre = ui::centreOf(g.widget->gameObject());
    step["target"] = target;
    step["offset"] = pointField(screen - centre);
  } else {
    step["point"] = pointField(screen);
  }
  if (pointer != 0) step["pointer"] = pointer;
  add(at, step.dump());
}

void SessionRecorder::pointerDown(int pointer, Vec2 screen, double at) {
  Gesture g;
  g.down = screen;
  g.downAt = at;
  ui::PointerTarget* target = ui::Input::get().targetAt(screen);
  if (target) {
    g.path = target->gameObject().path();
    g.widget = Ref<Component>(target);
  }
  g.button = dynamic_cast<ui::Button*>(target) != nullptr;
  // A press on a button is held back, as it may turn out to be a click; other presses are written
  // at once. On the free screen the path is empty, so press writes the plain point.
  if (!g.button) press(pointer, g, g.path, screen, at);
  gestures_[pointer] = std::move(g);
}

void SessionRecorder::pointerMove(int pointer, Vec2 screen, double at) {
  auto it = gestures_.find(pointer);
  if (it == gestures_.end()) return;
  Gesture& g = it->second;
  if (g.button) {
    // A button pressed and then moved (into a scroll list's drag, say): the whole gesture.
    if (screen == g.down) return;
    // The held-back press is written with the place and time it began, not the present ones. If
    // the widget is gone by now, its centre is unknown and the point is used.
    if (g.widget) press(pointer, g, g.path, g.down, g.downAt);
    else press(pointer, g, "", g.down, g.downAt);
    g.button = false;
  }
  json step{{"do", "drag"}, {"point", pointField(screen)}};
  if (pointer != 0) step["pointer"] = pointer;
  // Only where the pointer is at the end of a frame matters; one drag step a frame.
  if (lastDrag_ < steps_.size() && steps_[lastDrag_].at == at &&
      json::parse(steps_[lastDrag_].json).value("pointer", 0) == pointer)
    steps_[lastDrag_].json = step.dump();
  else {
    add(at, step.dump());
    // The index starts as the largest size_t, so before the first drag the bounds check above
    // fails and a step is added.
    lastDrag_ = steps_.size() - 1;
  }
}

void SessionRecorder::pointerUp(int pointer, Vec2 screen, double at) {
  auto it = gestures_.find(pointer);
  if (it == gestures_.end()) return;
  // Moved out before the erase, which would destroy the gesture the iterator refers to.
  Gesture g = std::move(it->second);
  gestures_.erase(it);
  // A gesture already written needs its release. A button still waiting becomes a click if the
  // pointer is over that same widget; otherwise nothing is written.
  if (!g.button) {
    json step{{"do", "release"}, {"point", pointField(screen)}};
    if (pointer != 0) step["pointer"] = pointer;
    add(at, step.dump());
  } else if (g.widget && ui::Input::get().targetAt(screen) == dynamic_cast<ui::PointerTarget*>(g.widget.get())) {
    // A click step presses and lets go in one frame: the frame in which the player let go,
    // when the button acts.
    add(at, json{{"do", "click"}, {"target", g.path}}.dump());
  }
}

// Nothing is written yet, as the step needs its length. A second press of a key already down, say
// Escape on the keyboard and B on the pad, keeps the earlier time.
void SessionRecorder::keyDown(ui::Key key, double at) { keysDown_.emplace(key, at); }

void SessionRecorder::keyUp(ui::Key key, double at) {
  auto it = keysDown_.find(key);
  if (it == keysDown_.end()) return;
  add(it->second, json{{"do", "holdKey"}, {"key", std::string(ui::keyName(key))}, {"for", at - it->second}}.dump());
  keysDown_.erase(it);
}

std::string SessionRecorder::driveStep(const Drive& d, double until) {
  return json{{"do", "drive"}, {"throttle", d.throttle}, {"brake", d.brake}, {"steer", d.steer}, {"for", until - d.since}}
      .dump();
}

// Called repeatedly with the current inputs, it writes a step when they change. Throttle 1 from
// 2.0 s that becomes 0.5 at 3.5 s is stored at 2.0 with a length of 1.5. Inputs all at zero open
// no new step.
void SessionRecorder::drive(float throttle, float brake, float steer, double at) {
  if (drive_ && drive_->throttle == throttle && drive_->brake == brake && drive_->steer == steer) return;
  if (drive_) add(drive_->since, driveStep(*drive_, at));
  drive_.reset();
  if (throttle != 0 || brake != 0 || steer != 0) drive_ = Drive{throttle, brake, steer, at};
}

// Works on a copy of the steps and closes open keys and drives there, so it can be called in
// mid-session without ending them.
std::string SessionRecorder::script(double at) const {
  std::vector<Step> steps = steps_;
  // Put in front at time 0, it stays ahead of other steps at 0 because the sort is stable.
  if (analyticsOnAtStart) steps.insert(steps.begin(), Step{0, json{{"do", "initAnalytics"}}.dump()});
  for (auto& [key, since] : keysDown_)
    steps.push_back({since, json{{"do", "holdKey"}, {"key", std::string(ui::keyName(key))}, {"for", at - since}}.dump()});
  if (drive_) steps.push_back({drive_->since, driveStep(*drive_, at)});
  // Steps run in the order of their times; steps of one frame keep the order they came in.
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });

  json setup = json::object();
  if (fromMenu_) setup["fromMenu"] = true;
  else if (!scene_.empty()) setup["scene"] = scene_;
  if (screenWidth_ > 0) setup["screen"] = json::array({screenWidth_, screenHeight_});
  if (!firstReads_->empty()) setup["prefs"] = *firstReads_;
  std::string out = "// Recorded with groundwork play --record; replay with groundwork run --script FILE.\n";
  out += "{\n  \"setup\": " + setup.dump() + ",\n  \"steps\": [";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Each step reads "at" first, then "do", then its fields.
    nlohmann::ordered_json step = nlohmann::ordered_json::parse(steps[i].json);
    // ordered_json keeps the order of insertion, which is what puts "at" first.
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["at"] = steps[i].at;
    for (auto& [k, v] : step.items()) line[k] = v;
    out += (i ? ",\n    " : "\n    ") + line.dump();
  }
  out += steps.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

void SessionRecorder::write(const std::filesystem::path& file, double at) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << script(at);
  // Closed before the check, so that a failure to flush the last bytes also shows in the stream's
  // state.
  out.close();
  if (!out) throw std::runtime_error("the recording " + file.string() + " cannot be written");
}

}  // namespace engine::platform
