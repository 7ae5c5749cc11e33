#include "engine/content/headless_run.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <sstream>

#include "engine/content/scene_files.h"
#include "engine/content/script.h"
#include "engine/content/script_hooks.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/device/reachability.h"
#include "engine/services/analytics.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/slider.h"
#include "engine/vehicle/vehicle.h"

namespace engine::content {
namespace {

using Action = ScriptStep::Action;

constexpr std::uint64_t kFramesWithoutScript = 600;
constexpr double kQuietSeconds = 2.0;
constexpr double kLongestQuietWait = 600.0;  // real seconds an --until-quiet run may take
// Frame steps of 1/60 s do not add up to round seconds exactly; times this close count as
// reached.
constexpr double kTolerance = 1e-9;

std::string stamp(std::uint64_t frame, double gameTime) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[frame %llu | %.3f s] ", static_cast<unsigned long long>(frame), gameTime);
  return buf;
}

// Writes log lines to the transcript as they come and keeps them for the expectations.
class TranscriptSink : public LogSink {
 public:
  explicit TranscriptSink(std::ostream& out) : out_(out) {}
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex_);
    out_ << stamp(record.frame, record.gameTime) << formatLogLine(record) << '\n';
    texts_.push_back(record.text);
    if (record.level == LogLevel::Error) ++errors_;
  }
  std::size_t errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  bool contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (auto& t : texts_)
      if (t == text) return true;
    return false;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return texts_.size();
  }
  // For the runner's own lines, so they interleave with the log in order.
  void note(const std::string& line) {
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
  }

 private:
  mutable std::mutex mutex_;
  std::ostream& out_;
  std::vector<std::string> texts_;
  std::size_t errors_ = 0;
};

class Run {
 public:
  Run(const RunOptions& options, std::ostream& out) : options_(options), out_(out) {}

  int play() {
    auto sink = std::make_shared<TranscriptSink>(out_);
    sink_ = sink.get();
    // The sink writes to `out_`, so it must not outlive this call, however it ends.
    struct Attached {
      std::shared_ptr<LogSink> sink;
      explicit Attached(std::shared_ptr<LogSink> s) : sink(std::move(s)) { Log::addSink(sink); }
      ~Attached() { Log::removeSink(sink); }
    } attached(sink);
    return playWithEngine();
  }

 private:
  // An input kept up until a time: a held slider, a drive, the back key.
  struct Held {
    double until;
    std::function<void()> every;  // before each frame while held
    std::function<void()> end;
  };

  int playWithEngine() {
    if (!options_.script.empty()) {
      try {
        script_ = readScript(options_.script);
      } catch (const ScriptError& e) {
        sink_->note(std::string("the script cannot be used:\n") + e.what());
        return 2;
      }
    }
    Engine engine;
    engine_ = &engine;
    services::Analytics::reset();  // a run starts as the game does, before consent
    if (options_.useDataFolder) device::Prefs::useDataFolder();
    // A run starts from the device's default network, or offline.
    auto network = options_.offline ? device::Reachability::NotReachable
                                    : device::Reachability::ReachableViaLocalNetwork;
    if (device::reachability() != network) device::setReachability(network);
    if (options_.seed) {
      std::srand(*options_.seed);
      note("seed " + std::to_string(*options_.seed));
    }
    if (options_.prepare) options_.prepare(engine);
    struct Finish {
      const RunOptions& options;
      Engine& engine;
      ~Finish() {
        if (options.finish) options.finish(engine);
      }
    } finishing{options_, engine};
    try {
      useContentFolder(engine, ContentFolder(options_.contentRoot));
    } catch (const SceneLoadError& e) {
      note(std::string("no build list: ") + e.what());
    }
    for (auto& [key, value] : script_.prefs) device::Prefs::setInt(key, value);
    for (auto& [name, value] : script_.values) {
      if (std::string err = ScriptHooks::apply(name, value); !err.empty()) {
        note(script_.label + ": setup.values: " + err);
        return 2;
      }
    }

    std::string scene = sceneToStart();
    if (scene.empty()) {
      note("no scene to start: the build list has no scene at index 0 yet");
      return 1;
    }
    if (!engine.scenes().loadNow(scene)) return 1;
    noteScene();
    loop();
    finish();
    return failures_ > 0 ? 1 : 0;
  }

  std::string sceneToStart() const {
    const auto& list = engine_->scenes().buildList();
    std::string first = list.empty() ? "" : list.front();
    if (options_.fromMenu) return first;
    if (!options_.scene.empty()) return options_.scene;
    if (script_.fromMenu) return first;
    if (!script_.scene.empty()) return script_.scene;
    return options_.fallbackScene.empty() ? first : options_.fallbackScene;
  }

  void loop() {
    const bool scripted = !options_.script.empty();
    std::uint64_t frames = options_.frames;
    if (frames == 0 && !scripted && !options_.untilQuiet && !options_.untilClosed) frames = kFramesWithoutScript;
    while (!stopped_) {
      if (frames && engine_->frameCount() >= frames) {
        if (!scriptDone()) fail("the script had not ended after " + std::to_string(frames) + " frames");
        break;
      }
      beforeFrame();
      if (!options_.frame) {
        engine_->frame();
      } else if (!options_.frame(*engine_)) {
        note("the window was closed");
        break;
      }
      afterFrame();
      if (engine_->quitting()) {
        note("the game quit");
        break;
      }
      // --frames alone runs them all; --until-quiet may end the run sooner.
      if (scriptDone() && !options_.untilClosed && (frames == 0 || options_.untilQuiet)) {
        if (!options_.untilQuiet) break;
        if (engine_->time().realtime() - lastLogAt_ + kTolerance >= kQuietSeconds) break;
        if (engine_->time().realtime() >= kLongestQuietWait) {
          note("still not quiet after " + std::to_string(static_cast<int>(kLongestQuietWait)) + " s");
          break;
        }
      }
    }
  }

  bool scriptDone() const { return next_ >= script_.steps.size() && !waiting_ && held_.empty(); }

  void beforeFrame() {
    double now = engine_->time().realtime();
    for (std::size_t i = 0; i < held_.size();) {
      if (now + kTolerance >= held_[i].until) {
        auto end = std::move(held_[i].end);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
        end();
      } else {
        if (held_[i].every) held_[i].every();
        ++i;
      }
    }
    while (!stopped_ && !waiting_ && next_ < script_.steps.size() &&
           script_.steps[next_].at <= now + kTolerance)
      perform(script_.steps[next_++]);
  }

  void afterFrame() {
    noteScene();
    if (sink_->count() != logCount_) {
      logCount_ = sink_->count();
      lastLogAt_ = engine_->time().realtime();
    }
    if (!waiting_) return;
    const ScriptStep& wait = *waiting_;
    if (waitHolds(wait)) {
      waiting_ = nullptr;
    } else if (engine_->time().realtime() - waitBegan_ + kTolerance >= wait.timeout) {
      fail(wait, "timed out after " + seconds(wait.timeout));
      stopped_ = true;
    }
  }

  bool waitHolds(const ScriptStep& s) const {
    if (s.action == Action::WaitForLog) return sink_->contains(s.text);
    GameObject* o = engine_->findByPath(s.target);
    return o && o->activeInHierarchy();
  }

  void perform(const ScriptStep& s) {
    note("> " + s.name + describeStep(s));
    // A step the scene cannot take (a slider without a rectangle) fails the step, not the run.
    try {
      act(s);
    } catch (const std::exception& e) {
      fail(s, e.what());
    }
  }

  void act(const ScriptStep& s) {
    switch (s.action) {
      case Action::Click:
        if (ui::Rect* rect = find<ui::Rect>(s)) ui::Input::get().click(ui::centreOf(*rect));
        break;
      case Action::PressSlider:
        if (ui::Slider* slider = find<ui::Slider>(s))
          ui::Input::get().pointerDown(slider->screenPointFor(s.value));
        break;
      case Action::ReleaseSlider:
        if (ui::Slider* slider = find<ui::Slider>(s)) {
          Vec2 at = slider->screenPointFor(s.value);
          ui::Input::get().pointerMove(at);
          ui::Input::get().pointerUp(at);
        }
        break;
      case Action::HoldSlider:
        if (ui::Slider* slider = find<ui::Slider>(s)) {
          Vec2 at = slider->screenPointFor(s.value);
          ui::Input::get().pointerDown(at);
          hold(s.duration, nullptr, [at] { ui::Input::get().pointerUp(at); });
        }
        break;
      case Action::HoldKey: {
        ui::Key key = s.key;
        ui::Input::get().keyDown(key);
        hold(s.duration, nullptr, [key] { ui::Input::get().keyUp(key); });
        break;
      }
      case Action::Back:
        ui::Input::get().keyDown(ui::Key::Escape);
        hold(0, nullptr, [] { ui::Input::get().keyUp(ui::Key::Escape); });
        break;
      case Action::SetReachability:
        device::setReachability(s.reachability);
        break;
      case Action::Drive:
        drive(s);
        break;
      case Action::InitAnalytics:
        services::Analytics::initialize();
        break;
      case Action::Screenshot:
        if (options_.screenshot)
          options_.screenshot(s.text);
        else
          note("screenshot \"" + s.text + "\" not taken: a headless run has no window");
        break;
      case Action::ExpectAnalytics:
        if (!analytics_.contains(s.text)) fail(s, "no analytics event \"" + s.text + "\"");
        break;
      case Action::ExpectAnalyticsInOrder:
        expectInOrder(s);
        break;
      case Action::WaitForLog:
      case Action::WaitForActive:
        waiting_ = &s;
        waitBegan_ = engine_->time().realtime();
        if (waitHolds(s)) waiting_ = nullptr;
        break;
      case Action::ExpectLog:
        if (!sink_->contains(s.text)) fail(s, "no log line \"" + s.text + "\"");
        break;
      case Action::ExpectActive:
        if (GameObject* o = engine_->findByPath(s.target); !o) {
          fail(s, "no object \"" + s.target + "\"");
        } else if (o->activeInHierarchy() != s.active) {
          fail(s, "\"" + s.target + "\" is " + (s.active ? "not active" : "active"));
        }
        break;
      case Action::ExpectPref:
        if (int v = device::Prefs::getInt(s.text); v != s.expected)
          fail(s, "preference \"" + s.text + "\" is " + std::to_string(v) + ", expected " +
                      std::to_string(s.expected));
        break;
    }
  }

  static std::string describeStep(const ScriptStep& s) {
    std::string d;
    if (!s.target.empty()) d += " \"" + s.target + "\"";
    if (!s.text.empty()) d += " \"" + s.text + "\"";
    return d;
  }

  template <class T>
  T* find(const ScriptStep& s) {
    GameObject* o = engine_->findByPath(s.target);
    if (!o) {
      fail(s, "no object \"" + s.target + "\"");
      return nullptr;
    }
    T* c = o->getComponent<T>();
    if (!c) fail(s, "\"" + s.target + "\" has no " + refTypeLabel(typeid(T)));
    return c;
  }

  void hold(double duration, std::function<void()> every, std::function<void()> end) {
    held_.push_back(Held{engine_->time().realtime() + duration, std::move(every), std::move(end)});
  }

  // The current vehicle's inputs are set before every frame of the drive, as a player
  // holding the pedals would; they are released at its end.
  void drive(const ScriptStep& s) {
    Ref<vehicle::Vehicle> machine = vehicle::current();
    if (!machine) return fail(s, "there is no vehicle to drive");
    float throttle = s.throttle, brake = s.brake, steer = s.steer;
    auto apply = [machine, throttle, brake, steer] {
      if (machine) machine->setInputs(throttle, brake, steer);
    };
    apply();
    hold(s.duration, apply, [machine] {
      if (machine) machine->setInputs(0, 0, 0);
    });
  }

  void noteScene() {
    Scene* now = &engine_->activeScene();
    if (now == scene_) return;
    scene_ = now;
    note("scene \"" + now->name() + "\"");
  }

  void note(const std::string& text) {
    sink_->note(stamp(engine_ ? engine_->frameCount() : 0, engine_ ? engine_->time().time() : 0) + text);
  }
  void fail(const std::string& message) {
    ++failures_;
    note("FAILED: " + message);
  }
  void fail(const ScriptStep& s, const std::string& message) { fail(s.name + ": " + message); }

  // The events must have been recorded in this order; others may come between them.
  void expectInOrder(const ScriptStep& s) {
    std::vector<std::string> recorded = analytics_.summaries();
    auto at = recorded.begin();
    for (const std::string& event : s.events) {
      at = std::find(at, recorded.end(), event);
      if (at == recorded.end()) {
        fail(s, "no analytics event \"" + event + "\" after the ones before it in the list");
        return;
      }
      ++at;
    }
  }

  static std::string seconds(double s) {
    std::ostringstream out;
    out << s << " s";
    return out.str();
  }

  void finish() {
    char head[128];
    std::snprintf(head, sizeof head, "run ended after %llu frames (%.3f s real, %.3f s game): ",
                  static_cast<unsigned long long>(engine_->frameCount()), engine_->time().realtime(),
                  engine_->time().time());
    std::ostringstream line;
    line << head;
    if (failures_ == 0)
      line << "no failures";
    else
      line << failures_ << " failed";
    if (!options_.script.empty()) line << "; " << next_ << " of " << script_.steps.size() << " steps run";
    // Error lines do not fail a run by themselves, but nobody should miss them.
    if (std::size_t errors = sink_->errors())
      line << "; " << errors << " error line" << (errors == 1 ? "" : "s");
    note(line.str());
  }

  const RunOptions& options_;
  std::ostream& out_;
  services::AnalyticsRecorder analytics_;
  TranscriptSink* sink_ = nullptr;
  Engine* engine_ = nullptr;
  Script script_;
  std::size_t next_ = 0;
  const ScriptStep* waiting_ = nullptr;
  double waitBegan_ = 0;
  std::vector<Held> held_;
  Scene* scene_ = nullptr;
  std::size_t logCount_ = 0;
  double lastLogAt_ = 0;
  int failures_ = 0;
  bool stopped_ = false;
};

}  // namespace

int runHeadless(const RunOptions& options, std::ostream& transcript) {
  return Run(options, transcript).play();
}

}  // namespace engine::content
