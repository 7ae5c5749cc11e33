#include "engine/platform/session_recorder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "engine/ui/slider.h"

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

void SessionRecorder::noteUnrecorded(const std::string& what) {
  if (std::find(unrecorded_.begin(), unrecorded_.end(), what) != unrecorded_.end()) return;
  unrecorded_.push_back(what);
  log::error("recording: ", what);
}

void SessionRecorder::pointerDown(int pointer, Vec2 screen, double at) {
  Gesture g;
  ui::PointerTarget* target = ui::Input::get().targetAt(screen);
  if (auto* slider = dynamic_cast<ui::Slider*>(target)) {
    g.kind = Gesture::Kind::Slider;
    g.path = slider->gameObject().path();
    g.widget = Ref<Component>(slider);
    add(at, json{{"do", "pressSlider"}, {"target", g.path}, {"value", slider->valueAt(screen)}}.dump());
  } else if (auto* button = dynamic_cast<ui::Button*>(target)) {
    g.kind = Gesture::Kind::Button;
    g.path = button->gameObject().path();
    g.widget = Ref<Component>(button);
  } else if (target) {
    noteUnrecorded("a press on \"" + target->gameObject().path() + "\" (" + target->typeName() +
                   ") is not in the script: only buttons, sliders, keys and the gamepad's driving are");
  }
  gestures_[pointer] = std::move(g);
}

void SessionRecorder::pointerMove(int, Vec2, double) {
  // A slider's value is taken where it is let go; a button clicks where it is let go.
}

void SessionRecorder::pointerUp(int pointer, Vec2 screen, double at) {
  auto it = gestures_.find(pointer);
  if (it == gestures_.end()) return;
  Gesture g = std::move(it->second);
  gestures_.erase(it);
  if (g.kind == Gesture::Kind::Slider) {
    auto* slider = dynamic_cast<ui::Slider*>(g.widget.get());
    if (slider) add(at, json{{"do", "releaseSlider"}, {"target", g.path}, {"value", slider->valueAt(screen)}}.dump());
  } else if (g.kind == Gesture::Kind::Button && g.widget) {
    // A click step presses and lets go in one frame: the frame in which the player let go,
    // when the button acts.
    if (ui::Input::get().targetAt(screen) == dynamic_cast<ui::PointerTarget*>(g.widget.get()))
      add(at, json{{"do", "click"}, {"target", g.path}}.dump());
  }
}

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

void SessionRecorder::drive(float throttle, float brake, float steer, double at) {
  if (drive_ && drive_->throttle == throttle && drive_->brake == brake && drive_->steer == steer) return;
  if (drive_) add(drive_->since, driveStep(*drive_, at));
  drive_.reset();
  if (throttle != 0 || brake != 0 || steer != 0) drive_ = Drive{throttle, brake, steer, at};
}

std::string SessionRecorder::script(double at) const {
  std::vector<Step> steps = steps_;
  if (analyticsOnAtStart) steps.insert(steps.begin(), Step{0, json{{"do", "initAnalytics"}}.dump()});
  for (auto& [key, since] : keysDown_)
    steps.push_back({since, json{{"do", "holdKey"}, {"key", std::string(ui::keyName(key))}, {"for", at - since}}.dump()});
  if (drive_) steps.push_back({drive_->since, driveStep(*drive_, at)});
  // Steps run in the order of their times; steps of one frame keep the order they came in.
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });

  json setup = json::object();
  if (fromMenu_) setup["fromMenu"] = true;
  else if (!scene_.empty()) setup["scene"] = scene_;
  if (!firstReads_->empty()) setup["prefs"] = *firstReads_;
  std::string out = "// Recorded with groundwork play --record; replay with groundwork run --script FILE.\n";
  out += "{\n  \"setup\": " + setup.dump() + ",\n  \"steps\": [";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Each step reads "at" first, then "do", then its fields.
    nlohmann::ordered_json step = nlohmann::ordered_json::parse(steps[i].json);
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
  out.close();
  if (!out) throw std::runtime_error("the recording " + file.string() + " cannot be written");
}

}  // namespace engine::platform
