#include "engine/content/headless_run.h"

#include <algorithm>
#include <chrono>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/content/check.h"
#include "engine/content/detail/script_text.h"
#include "engine/content/held_inputs.h"
#include "engine/content/scene_files.h"
#include "engine/content/script.h"
#include "engine/content/script_hooks.h"
#include "engine/core/describe.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/device/link_opener.h"
#include "engine/device/prefs.h"
#include "engine/device/quit.h"
#include "engine/device/reachability.h"
#include "engine/device/vibration.h"
#include "engine/services/ad_network.h"
#include "engine/services/analytics.h"
#include "engine/services/utc_clock.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/pointer_target.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/vehicle/vehicle.h"

namespace engine::content {
namespace {

using detail::inQuotes;
using detail::number;
using detail::vector3;
using detail::written;
using Action = ScriptStep::Action;

// Applies only when there is neither a script, a frame limit nor an open-ended mode; at 1/60 s a
// frame it makes 10 seconds.
constexpr std::uint64_t kFramesWithoutScript = 600;
// How long the log must stay without a new line, once the script is done, before an --until-quiet
// run ends.
constexpr double kQuietSeconds = 2.0;
constexpr double kLongestQuietWait = 600.0;  // real seconds an --until-quiet run may take
// Real seconds of a frozen game after which an "after" step gives up.
constexpr double kFrozenSeconds = 10.0;
// Frame steps of 1/60 s do not add up to round seconds exactly; times this close count as
// reached.
constexpr double kTolerance = 1e-9;
// Wider than kTolerance and used only when a step compares the time scale.
constexpr double kTimeScaleTolerance = 1e-6;

// Frame 12 at 0.2 s gives "[frame 12 | 0.200 s] ", with the trailing space callers rely on.
// snprintf cuts off anything longer than the buffer instead of overrunning it.
std::string stamp(std::uint64_t frame, double gameTime) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[frame %llu | %.3f s] ", static_cast<unsigned long long>(frame), gameTime);
  return buf;
}

// Only 1 takes the singular, so zero reads "0 times".
std::string times(std::size_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

// Writes log lines to the transcript as they come and keeps them for the expectations.
class TranscriptSink : public LogSink {
 public:
  explicit TranscriptSink(std::ostream& out) : out_(out) {}
  void write(const LogRecord& record) override {
    std::lock_guard lock(mutex_);
    out_ << stamp(record.frame, record.gameTime) << formatLogLine(record) << '\n';
    texts_.push_back(record.text);
    if (record.level == LogLevel::Error) errors_.push_back(record.text);
    count_.store(texts_.size(), std::memory_order_release);
  }
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  std::size_t occurrences(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(texts_.begin(), texts_.end(), text));
  }
  bool contains(const std::string& text) const { return occurrences(text) > 0; }
  // Asked after every frame: read without the lock.
  std::size_t count() const { return count_.load(std::memory_order_acquire); }
  // For the runner's own lines, so they interleave with the log in order.
  void note(const std::string& line) {
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
  }

 private:
  mutable std::mutex mutex_;
  std::ostream& out_;
  std::vector<std::string> texts_;
  std::vector<std::string> errors_;
  std::atomic<std::size_t> count_{0};  // texts_.size()
};

// A step found it cannot be taken; perform() reports it as the step's failure.
struct StepFailed {
  std::string why;
};

// The nearest widget at or above `object`, as a press there would reach it.
ui::PointerTarget* widgetOf(const GameObject& object) {
  // A press on a label inside a button finds the button this way. Inactive or disabled targets are
  // passed over and the climb goes on to the parent.
  for (const GameObject* o = &object; o; o = o->parent())
    for (ui::PointerTarget* t : o->getComponents<ui::PointerTarget>())
      if (t->isActiveAndEnabled()) return t;
  return nullptr;
}

// Why a press of `object` at `at` would do nothing, or "" when it would reach it.
std::string whyNotPressable(const GameObject& object, Vec2 at, bool mustBeOnTop) {
  // The checks run from the most basic cause to the most specific, so the message names the first
  // thing that has to change.
  const std::string name = inQuotes(object.path());
  if (!object.activeInHierarchy()) {
    // Climbs to the nearest object whose own switch is off. If "Menu/Panel" is off and
    // "Menu/Panel/Ok" is pressed, the message names the panel as the cause.
    const GameObject* off = &object;
    while (off->activeSelf() && off->parent()) off = off->parent();
    return name + " is inactive" + (off == &object ? "" : " (" + inQuotes(off->path()) + " is switched off)");
  }
  ui::PointerTarget* widget = widgetOf(object);
  if (!widget) return name + " has no widget to press (no Button, Slider or other control at or above it)";
  // Only buttons and sliders are asked whether they are interactable; other kinds of target go on
  // to the canvas checks.
  if (auto* b = dynamic_cast<ui::Button*>(widget); b && !b->interactable)
    return "the Button on " + inQuotes(b->gameObject().path()) + " is not interactable";
  if (auto* sl = dynamic_cast<ui::Slider*>(widget); sl && !sl->interactable)
    return "the Slider on " + inQuotes(sl->gameObject().path()) + " is not interactable";
  // The nearest canvas at or above the object decides; canvases further up are not looked at.
  const ui::Canvas* canvas = nullptr;
  for (const GameObject* o = &object; o && !canvas; o = o->parent()) canvas = o->getComponent<ui::Canvas>();
  if (!canvas) return name + " is on no canvas, so nothing on the screen shows it";
  if (!canvas->enabled()) return "its canvas " + inQuotes(canvas->gameObject().path()) + " is switched off";
  // ReleaseSlider passes false here, so something lying over the release point does not stop it.
  if (!mustBeOnTop) return {};
  ui::Input& input = ui::Input::get();
  // Widgets are compared rather than objects, so a button's label passes when the button is what
  // takes the pointer at that point.
  if (input.targetAt(at) == widget) return {};
  std::string place = "[" + number(at.x) + ", " + number(at.y) + "]";
  // Tells an object that covers the point apart from a point where nothing is hit at all.
  if (GameObject* hit = input.hitTest(at)) return inQuotes(hit->path()) + " lies over it at " + place;
  return "nothing takes the pointer at " + place + " (is it off the screen or behind a switched-off canvas?)";
}

// Whether a field's value is the expected one: numbers within `tolerance`, references by
// their "@Path" or "@Path:Type", everything else exactly.
bool sameValue(const Value& found, const Value& expected, double tolerance) {
  // The expected text carries the "@" itself. A component is written with its type, so "@Path"
  // alone matches a reference to the object but not one to a component on it.
  if (found.kind == Value::Kind::Ref) return expected.kind == Value::Kind::String && written(found) == inQuotes(expected.text);
  // There is no conversion between kinds: true does not equal 1, and "1" does not equal 1.
  if (found.kind != expected.kind) return false;
  switch (found.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Bool: return found.boolean == expected.boolean;
    // The limit itself passes. With a tolerance of 0.1, 9.95 matches 10 and 9.5 does not; NaN
    // matches nothing, since comparing with it is false.
    case Value::Kind::Number: return std::abs(found.number - expected.number) <= tolerance;
    case Value::Kind::String: return found.text == expected.text;
    case Value::Kind::Array:
      // Lengths must agree before items are compared, which also keeps the index below in range.
      // The tolerance then applies to each item separately, so [1.05, 2.05] matches [1, 2] within
      // 0.1.
      if (found.items.size() != expected.items.size()) return false;
      for (std::size_t i = 0; i < found.items.size(); ++i)
        if (!sameValue(found.items[i], expected.items[i], tolerance)) return false;
      return true;
    default: return false;
  }
}

// Steps that judge what is on the screen: they run only once earlier pointer events have
// been delivered, so a click that opens a panel counts before the next step looks at it.
bool pressesWidget(Action a) {
  return a == Action::Click || a == Action::PressSlider || a == Action::HoldSlider || a == Action::Press;
}

class Run {
 public:
  Run(const RunOptions& options, std::ostream& out) : options_(options), out_(out) {}

  // Returns 0 when the run held, 1 when it failed or had no scene to play, and 2 when the script,
  // its setup values or the ad settings cannot be used. The engine lives inside playWithEngine(),
  // so it is gone before the sink is detached, and lines logged while it shuts down still reach
  // the transcript.
  int play() {
    auto sink = std::make_shared<TranscriptSink>(out_);
    // A plain pointer is enough for the helpers, as the shared pointer in this call outlasts their
    // use of it.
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
  // A pointer the script pressed and has not let go.
  struct Pointer {
    bool down = false;
    // The last point used. A drag or release that names neither target nor pixels happens here.
    Vec2 at{};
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
    // A run starts as the game does: before consent, with the game's process-wide counts fresh.
    services::Analytics::reset();
    ScriptHooks::startRun();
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
    // The ad network is configured below, with the run's seed and file.
    try {
      useContentScenes(engine, ContentFolder(options_.contentRoot));
    } catch (const SceneLoadError& e) {
      note(std::string("no build list: ") + e.what());
    }
    if (!configureAds(engine)) return 2;
    device::Prefs::setInts(script_.prefs);
    if (script_.screenWidth > 0) ui::Screen::get().setSize(script_.screenWidth, script_.screenHeight);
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
    if (std::vector<std::string> unknown = checkTargets(); !unknown.empty()) {
      sink_->note("the script cannot be used:\n" + joinLines(unknown));
      return 2;
    }
    noteScene();
    loop();
    return finish() ? 0 : 1;
  }

  // The ad network behaves as the settings file says (the content's, or --ads), with the
  // run's seed, so a run replays the same fills and latencies; its UTC clock counts with
  // the run's real time.
  bool configureAds(Engine& engine) {
    std::filesystem::path file = options_.adsFile.empty() ? options_.contentRoot / "ads.json" : options_.adsFile;
    const std::string label = options_.adsFile.empty() ? "ads.json" : file.string();
    services::AdSettings settings;
    try {
      if (auto read = readAdSettings(file, label, !options_.adsFile.empty())) settings = std::move(*read);
    } catch (const services::AdSettingsError& e) {
      sink_->note(std::string("the ad settings cannot be used:\n") + e.what());
      return false;
    }
    engine.system<services::AdNetwork>().configure(std::move(settings), options_.seed.value_or(1));
    services::UtcClock::set(std::chrono::system_clock::now());
    return true;
  }

  // Paths under a root object of the start scene, of another scene in the build list or of
  // the persistent set must name an object there.
  std::vector<std::string> checkTargets() {
    // The loaded scenes are tried first, as building the others costs time and is needed only when
    // a path is missing.
    std::vector<const Scene*> scenes = {&engine_->activeScene(), &engine_->persistentScene()};
    if (unknownTargets(script_, scenes).empty()) return {};
    // Some path is not in the start scene: the others may have it.
    ScenesAside others(*engine_);
    FileSceneSource files{ContentFolder(options_.contentRoot)};
    for (const std::string& name : engine_->scenes().buildList()) {
      // Blank slots of the build list have nothing to build, and the active scene is in the list
      // of scenes already.
      if (name.empty() || name == engine_->activeScene().name()) continue;
      try {
        // A scene that does not build says so when it loads; it vouches for nothing here.
        others.build(*files.prepare(name), name);
      } catch (const std::exception&) {
      }
    }
    // These pointers come from `others`, so the final check has to happen while it is in scope.
    for (const Scene* scene : others.scenes()) scenes.push_back(scene);
    return unknownTargets(script_, scenes);
  }

  // The order of preference is: the menu by option, the scene by option, the menu by script, the
  // scene by script, the fallback scene, the first in the build list. A scene given in the options
  // thus beats a script that starts from the menu. An empty result means there is nothing to
  // start.
  std::string sceneToStart() const {
    const auto& list = engine_->scenes().buildList();
    std::string first = list.empty() ? "" : list.front();
    if (options_.fromMenu) return first;
    if (!options_.scene.empty()) return options_.scene;
    if (script_.fromMenu) return first;
    if (!script_.scene.empty()) return script_.scene;
    return options_.fallbackScene.empty() ? first : options_.fallbackScene;
  }

  // Runs until a limit, a stop, a closed window, a quit or the end of the script. Steps come
  // before the frame so that their input is there for it; waits are judged after it, on what the
  // frame brought about.
  void loop() {
    const bool scripted = !options_.script.empty();
    std::uint64_t frames = options_.frames;
    // Zero means no limit, so a plain run without any other way to end gets the default one.
    if (frames == 0 && !scripted && !options_.untilQuiet && !options_.untilClosed) frames = kFramesWithoutScript;
    while (!stopped_) {
      // Tested before the next frame, so a limit of 3 ends the run once three frames are counted.
      // Running out of frames is a failure only if the script still has work left.
      if (frames && engine_->frameCount() >= frames) {
        if (!scriptDone()) fail("the script had not ended after " + std::to_string(frames) + " frames");
        break;
      }
      beforeFrame();
      // An "after" step that gave up sets this inside beforeFrame(), and no further frame should
      // run then.
      if (stopped_) break;
      // A host with a window supplies its own frame function, which returns false once the window
      // is closed.
      if (!options_.frame) {
        engine_->frame();
      } else if (!options_.frame(*engine_)) {
        note("the window was closed");
        break;
      }
      afterFrame();
      // Asked after afterFrame(), so the last frame's scene change, log lines and wait are still
      // taken into account.
      if (engine_->quitting()) {
        note("the game quit");
        break;
      }
      // --frames alone runs them all; --until-quiet may end the run sooner.
      if (scriptDone() && !options_.untilClosed && (frames == 0 || options_.untilQuiet)) {
        if (!options_.untilQuiet) break;
        // If the last line came at 3.0 s, the run ends at the first frame whose time reaches 5.0
        // s.
        if (engine_->time().realtime() - lastLogAt_ + kTolerance >= kQuietSeconds) break;
        // A game that never stops logging would keep the run going forever; reaching this limit is
        // noted but is not counted as a failure.
        if (engine_->time().realtime() >= kLongestQuietWait) {
          note("still not quiet after " + std::to_string(static_cast<int>(kLongestQuietWait)) + " s");
          break;
        }
      }
    }
  }

  // Held inputs count as unfinished work. Without that test a run whose last step is a hold would
  // end before the slider, key or pedals are let go.
  bool scriptDone() const { return next_ >= script_.steps.size() && !waiting_ && held_.empty(); }

  void beforeFrame() {
    double now = engine_->time().realtime();
    // Comes before the steps, so a release that is due now is sent ahead of a new press in the
    // same frame.
    held_.beforeFrame(now, kTolerance);
    // Several due steps can run in one frame, in script order, until one is not due or starts a
    // wait. The index moves on before perform() is entered, so a step that fails still counts as
    // run and is not repeated.
    while (!stopped_ && !waiting_ && next_ < script_.steps.size() && due(script_.steps[next_]))
      perform(script_.steps[next_++]);
  }

  // Tells whether the next step may run now. It also ends the run when the step's time can no
  // longer come.
  bool due(const ScriptStep& s) {
    const Clock& time = engine_->time();
    // Held back to a later frame, even when its time has come, while pointer events are still
    // queued.
    if (pressesWidget(s.action) && ui::Input::get().queued() > 0) return false;
    if (!s.after) return s.at <= time.realtime() + kTolerance;
    // "after" counts game time from the step before: if that ran at 2.0 s, an "after" of 1.5 is
    // due at 3.5 s. A paused game therefore holds it back.
    if (time.time() + kTolerance >= lastStepGameTime_ + *s.after) return true;
    // With a time scale of 0 the test above would never pass, so the unscaled clock decides when
    // to give up.
    if (time.realtime() - gameMovedAt_ + kTolerance >= kFrozenSeconds) {
      fail(s, "game time has stood still for " + number(kFrozenSeconds) + " s (time scale " +
                  number(time.timeScale()) + "), so \"after\": " + number(*s.after) + " cannot come");
      stopped_ = true;
    }
    return false;
  }

  void afterFrame() {
    noteScene();
    // A line logged by a step before the frame counts as well, as the comparison is with the total
    // seen after the previous frame.
    if (sink_->count() != logCount_) {
      logCount_ = sink_->count();
      lastLogAt_ = engine_->time().realtime();
    }
    // Notes when game time last changed, which due() needs to recognise a frozen game.
    if (engine_->time().time() != lastGameTime_) {
      lastGameTime_ = engine_->time().time();
      gameMovedAt_ = engine_->time().realtime();
    }
    if (!waiting_) return;
    const ScriptStep& wait = *waiting_;
    // The condition is tested before the timeout, so a wait fulfilled on its very last frame still
    // passes.
    if (waitHolds(wait)) {
      waiting_ = nullptr;
      // A following "after" counts from the moment the wait held, not from when it began.
      lastStepGameTime_ = engine_->time().time();
    } else if (engine_->time().realtime() - waitBegan_ + kTolerance >= wait.timeout) {
      fail(wait, "timed out after " + number(wait.timeout) + " s; " + waitFound(wait));
      // A timed-out wait ends the run, unlike an ordinary failed step, after which the script goes
      // on.
      stopped_ = true;
    }
  }

  bool waitHolds(const ScriptStep& s) const {
    switch (s.action) {
      case Action::WaitForLog: return sink_->contains(s.text);
      case Action::WaitForScene: return engine_->activeScene().name() == s.text;
      case Action::WaitForInactive: {
        // Destroyed counts as inactive: the object was there when the wait began.
        GameObject* o = objectAt(s.target);
        return !o || !o->activeInHierarchy();
      }
      default: {
        GameObject* o = objectAt(s.target);
        return o && o->activeInHierarchy();
      }
    }
  }

  // engine_->findByPath(path), looked up again only when some object was made, renamed or
  // moved since: a wait asks every frame, and a level's search costs more than its frame.
  GameObject* objectAt(const std::string& path) const {
    const std::uint64_t version = GameObject::pathsVersion();
    if (!found_ || found_->version != version || found_->path != path || (found_->hit && !found_->object)) {
      GameObject* o = engine_->findByPath(path);
      found_ = Found{path, Ref<GameObject>(o), o != nullptr, version};
    }
    return found_->object.get();
  }

  // What a wait that timed out saw last.
  std::string waitFound(const ScriptStep& s) const {
    switch (s.action) {
      case Action::WaitForLog: return "no log line " + inQuotes(s.text);
      case Action::WaitForScene: return "the scene is still " + inQuotes(engine_->activeScene().name());
      case Action::WaitForInactive: return inQuotes(s.target) + " is still active";
      default:
        // Separates an object that never became active from a path that leads nowhere.
        return engine_->findByPath(s.target) ? inQuotes(s.target) + " is still inactive"
                                             : "there is no object " + inQuotes(s.target);
    }
  }

  void perform(const ScriptStep& s) {
    // Written before the step acts, so log lines it causes appear beneath it.
    note("> " + s.name + s.summary);
    // Set even if the step then fails, so the next "after" has a starting point. A wait that has
    // to last moves it again when it holds.
    lastStepGameTime_ = engine_->time().time();
    // A step the scene cannot take (a slider without a rectangle) fails the step, not the run.
    try {
      act(s);
    } catch (const StepFailed& f) {
      fail(s, f.why);
    } catch (const std::exception& e) {
      fail(s, e.what());
    }
  }

  void act(const ScriptStep& s) {
    ui::Input& input = ui::Input::get();
    switch (s.action) {
      case Action::Click: {
        GameObject& o = object(s);
        Vec2 at = ui::centreOf(o);
        // Checked before any input is sent, so a click that cannot land leaves the input and the
        // pointer state as they were.
        mustPress(o, at, true);
        mousePress(at);
        input.click(at);
        // The mouse is up again but its place is remembered for a later pointer step without a
        // target.
        pointers_[0] = Pointer{false, at};
        break;
      }
      case Action::PressSlider:
        pressSlider(s);
        break;
      case Action::ReleaseSlider: {
        ui::Slider& slider = component<ui::Slider>(s);
        Vec2 at = slider.screenPointFor(s.value);
        mustPress(slider.gameObject(), at, false);
        // The move comes first, so the slider is dragged to the value before the pointer is let go
        // there.
        input.pointerMove(at);
        input.pointerUp(at);
        pointers_[0] = Pointer{false, at};
        break;
      }
      case Action::HoldSlider: {
        Vec2 at = pressSlider(s);
        // The release is only queued here; held_ sends it when the duration is over, at the same
        // point where the press was made.
        hold(s.duration, nullptr, [this, at] {
          ui::Input::get().pointerUp(at);
          pointers_[0] = Pointer{false, at};
        });
        break;
      }
      case Action::HoldKey: {
        ui::Key key = s.key;
        input.keyDown(key);
        hold(s.duration, nullptr, [key] { ui::Input::get().keyUp(key); });
        break;
      }
      case Action::Back:
        input.keyDown(ui::Key::Escape);
        // With a duration of 0 the release still waits for the next beforeFrame(), as this frame's
        // held inputs have been handled already. The game thus gets one frame with the key down.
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
        // Without a screenshot function the step is noted and passes, so the same script works
        // with and without a window.
        if (options_.screenshot)
          options_.screenshot(s.text);
        else
          note("screenshot \"" + s.text + "\" not taken: a headless run has no window");
        break;
      case Action::Call:
        call(s);
        break;
      case Action::Quit:
        device::quit();
        break;
      case Action::AdFill:
        engine_->system<services::AdNetwork>().setFill(s.text, s.value);
        break;
      case Action::AdClose:
      case Action::AdEarn:
        steerAd(s);
        break;
      case Action::AdvanceUtc:
        // The step gives seconds as a decimal number, which the cast turns into the clock's own
        // unit.
        services::UtcClock::advance(std::chrono::duration_cast<services::UtcClock::Duration>(
            std::chrono::duration<double>(s.number)));
        break;
      case Action::Press:
      case Action::Drag:
      case Action::Release:
        pointer(s);
        break;
      case Action::WaitForLog:
      case Action::WaitForActive:
      case Action::WaitForInactive:
      case Action::WaitForScene:
        // A missing object counts as inactive in waitHolds(), so without this test a misspelt path
        // would pass at once.
        if (s.action == Action::WaitForInactive && !engine_->findByPath(s.target))
          throw StepFailed{"there is no object " + inQuotes(s.target)};
        // Points into script_.steps, which must not change while the run goes on.
        waiting_ = &s;
        waitBegan_ = engine_->time().realtime();
        // A condition that is true already takes no frame, and the next step may follow within the
        // same beforeFrame().
        if (waitHolds(s)) waiting_ = nullptr;
        break;
      default:
        // The remaining actions are expectations.
        expect(s);
        break;
    }
  }

  // The expectations: each failure says what was expected and what was found.
  void expect(const ScriptStep& s) {
    // An empty text means the expectation holds. Lookups inside check() may throw StepFailed
    // instead, which perform() reports in the same way.
    std::string found = check(s);
    if (!found.empty()) fail(s, found);
  }

  std::string check(const ScriptStep& s) {
    switch (s.action) {
      case Action::ExpectAnalytics:
        return analytics_.contains(s.text) ? "" : "no analytics event " + inQuotes(s.text);
      case Action::ExpectAnalyticsInOrder:
        return inOrder(s);
      case Action::ExpectLog:
        return sink_->contains(s.text) ? "" : "no log line " + inQuotes(s.text);
      case Action::ExpectNoLog:
        if (std::size_t n = sink_->occurrences(s.text))
          return "the log has " + inQuotes(s.text) + " " + times(n) + ", expected none";
        return {};
      case Action::ExpectLogCount:
        if (std::size_t n = sink_->occurrences(s.text); n != static_cast<std::size_t>(s.expected))
          return "the log has " + inQuotes(s.text) + " " + times(n) + ", expected " + times(s.expected);
        return {};
      case Action::ExpectActive: {
        // The object has to exist even when it is expected to be inactive; a missing one fails the
        // step, unlike in WaitForInactive.
        GameObject& o = object(s);
        if (o.activeInHierarchy() == s.state) return {};
        return inQuotes(s.target) + " is " + (s.state ? "not active" : "active");
      }
      case Action::ExpectEnabled: {
        Component& c = namedComponent(s);
        if (c.enabled() == s.state) return {};
        return "the " + s.component + " on " + inQuotes(s.target) + " is " + (c.enabled() ? "enabled" : "disabled") +
               ", expected " + (s.state ? "enabled" : "disabled");
      }
      case Action::ExpectText: {
        const std::string& shown = component<ui::Text>(s).text;
        return shown == s.text ? "" : inQuotes(s.target) + " shows " + inQuotes(shown) + ", expected " + inQuotes(s.text);
      }
      case Action::ExpectField:
        return field(s);
      case Action::ExpectPosition: {
        Vec3 at = object(s).transform().position();
        // The straight-line distance, not a limit per axis: being 0.3 off in x and 0.4 in y makes
        // 0.5.
        float off = (at - s.vector).length();
        if (off <= s.tolerance) return {};
        return inQuotes(s.target) + " is at " + vector3(at) + ", expected " + vector3(s.vector) + " within " +
               number(s.tolerance) + " (" + number(off) + " away)";
      }
      case Action::ExpectScale: {
        // The local scale, so a scaled parent does not enter into it, whereas the position check
        // above uses transform().position().
        Vec3 scale = object(s).transform().localScale();
        float off = (scale - s.vector).length();
        if (off <= s.tolerance) return {};
        return inQuotes(s.target) + " is scaled " + vector3(scale) + ", expected " + vector3(s.vector) + " within " +
               number(s.tolerance);
      }
      case Action::ExpectRotation: {
        const Transform& t = object(s).transform();
        // One angle between the two rotations is judged, not three numbers; the Euler angles serve
        // the message only.
        float off = Quat::angleDegrees(t.rotation(), Quat::euler(s.vector));
        if (off <= s.tolerance) return {};
        return inQuotes(s.target) + " is turned " + vector3(t.eulerAngles()) + ", expected " + vector3(s.vector) +
               " within " + number(s.tolerance) + " degrees (" + number(off) + " degrees off)";
      }
      case Action::ExpectTimeScale: {
        double scale = engine_->time().timeScale();
        if (std::abs(scale - s.number) <= kTimeScaleTolerance) return {};
        return "the time scale is " + number(scale) + ", expected " + number(s.number);
      }
      case Action::ExpectScene: {
        const std::string& now = engine_->activeScene().name();
        return now == s.text ? "" : "the scene is " + inQuotes(now) + ", expected " + inQuotes(s.text);
      }
      case Action::ExpectPlaying:
        return playing(s);
      case Action::ExpectListenerPaused:
        if (audio::Listener::paused() == s.state) return {};
        return std::string("the listener is ") + (s.state ? "not paused" : "paused") + ", expected " +
               (s.state ? "paused" : "not paused");
      case Action::ExpectVibrations: {
        int n = device::vibrationCount();
        if (n == s.expected) return {};
        auto vibrations = [](int k) { return std::to_string(k) + (k == 1 ? " vibration" : " vibrations"); };
        return vibrations(n) + " so far, expected " + vibrations(s.expected);
      }
      case Action::ExpectOpened: {
        const auto& opened = device::LinkOpener::opened();
        // Has to come first, as back() may not be called on an empty list. Only the latest address
        // is compared with the expected one.
        if (opened.empty()) return "no address has been opened, expected " + inQuotes(s.text);
        if (opened.back() == s.text) return {};
        return "the last address opened is " + inQuotes(opened.back()) + ", expected " + inQuotes(s.text);
      }
      case Action::ExpectAdsShown:
        return adsShown(s);
      case Action::ExpectPref:
        if (int v = device::Prefs::getInt(s.text); v != s.expected)
          return "preference " + inQuotes(s.text) + " is " + std::to_string(v) + ", expected " + std::to_string(s.expected);
        return {};
      default:
        return "this step has no check (a fault in the runner)";
    }
  }

  std::string field(const ScriptStep& s) {
    Component& c = namedComponent(s);
    // The step's type and member must name a registered field, as neither lookup is tested here.
    const FieldInfo* info = TypeRegistry::find(s.component)->field(s.member);
    Value value = info->get(c);
    if (sameValue(value, s.data, s.tolerance)) return {};
    // Reads like: Car.speed of "Player" is 9.5, expected 10 within 0.1. The tolerance is mentioned
    // for plain numbers only.
    return s.component + "." + s.member + " of " + inQuotes(s.target) + " is " + written(value) + ", expected " +
           written(s.data) + (value.kind == Value::Kind::Number ? " within " + number(s.tolerance) : "");
  }

  std::string playing(const ScriptStep& s) {
    audio::Source* source = nullptr;
    std::string what;
    // A step names either a sound, which the script hooks look up, or an object that carries the
    // source.
    if (!s.text.empty()) {
      std::string error;
      source = ScriptHooks::findSound(s.text, error);
      if (!source) throw StepFailed{"no sound " + inQuotes(s.text) + ": " + error};
      what = "the sound " + inQuotes(s.text) + " (" + inQuotes(source->gameObject().path()) + ")";
    } else {
      source = &component<audio::Source>(s);
      what = "the source on " + inQuotes(s.target);
    }
    if (source->isPlaying() == s.state) return {};
    return what + " is " + (s.state ? "not playing" : "playing") + ", expected " +
           (s.state ? "playing" : "not playing");
  }

  // What the player does to the full-screen ad that is up.
  void steerAd(const ScriptStep& s) {
    auto& network = engine_->system<services::AdNetwork>();
    std::optional<services::ShownAd> up = network.showing();
    if (!up) throw StepFailed{"no full-screen ad is up"};
    // An empty text accepts whichever ad is up; otherwise the unit must match, so a step does not
    // act on the wrong ad.
    if (!s.text.empty() && up->unitId != s.text)
      throw StepFailed{"the ad up is " + inQuotes(up->summary()) + ", not one of " + inQuotes(s.text)};
    if (s.action == Action::AdClose && !network.closeShowing())
      throw StepFailed{"the ad up (" + inQuotes(up->summary()) + ") is already closing"};
    if (s.action == Action::AdEarn && !network.earnShowing())
      throw StepFailed{"the ad up (" + inQuotes(up->summary()) + ") has no reward to earn now (not a rewarded kind, already earned or closing)"};
  }

  std::string adsShown(const ScriptStep& s) {
    std::vector<std::string> shown;
    for (auto& ad : engine_->system<services::AdNetwork>().shown()) shown.push_back(ad.summary());
    // The whole list has to agree, in order and in number, so one extra ad fails it. This is
    // stricter than inOrder().
    if (shown == s.events) return {};
    auto list = [](const std::vector<std::string>& items) {
      std::string out;
      for (auto& i : items) out += (out.empty() ? "" : ", ") + inQuotes(i);
      return "[" + out + "]";
    };
    return "the ads shown so far are " + list(shown) + ", expected " + list(s.events);
  }

  // The events must have been recorded in this order; others may come between them.
  std::string inOrder(const ScriptStep& s) {
    // With a, b, a, c recorded, the list a, c passes: a is found first and c after it. The list c,
    // a fails, because nothing follows c.
    std::vector<std::string> recorded = analytics_.summaries();
    auto at = recorded.begin();
    for (const std::string& event : s.events) {
      at = std::find(at, recorded.end(), event);
      if (at == recorded.end()) return "no analytics event " + inQuotes(event) + " after the ones before it in the list";
      // Steps past the match, so an event listed twice must have been recorded twice.
      ++at;
    }
    return {};
  }

  // Clicks and slider steps use the mouse, pointer 0, which a press step may still hold.
  void mousePress(Vec2 at) {
    // A second press on a pointer that is still down would mix two gestures, so the step fails
    // before any input is sent.
    if (pointers_[0].down)
      throw StepFailed{"pointer 0 is still pressed at [" + number(pointers_[0].at.x) + ", " +
                       number(pointers_[0].at.y) + "] (release it first)"};
    pointers_[0].at = at;
  }

  // Presses the slider of a pressSlider or holdSlider step at the point of its value.
  Vec2 pressSlider(const ScriptStep& s) {
    // Leaves pointer 0 down and returns the point, which HoldSlider needs for its release. The
    // checks come before pointerDown(), so a failure presses nothing.
    ui::Slider& slider = component<ui::Slider>(s);
    Vec2 at = slider.screenPointFor(s.value);
    mustPress(slider.gameObject(), at, true);
    mousePress(at);
    ui::Input::get().pointerDown(at);
    pointers_[0] = Pointer{true, at};
    return at;
  }

  void mustPress(const GameObject& o, Vec2 at, bool mustBeOnTop) {
    if (std::string why = whyNotPressable(o, at, mustBeOnTop); !why.empty()) {
      // A full-screen ad may be what is in the way, so its presence is added to whatever reason
      // was found.
      if (auto up = engine_->system<services::AdNetwork>().showing())
        why += " (the full-screen ad " + inQuotes(up->summary()) + " is up: close it with adClose)";
      throw StepFailed{why};
    }
  }

  // A bindable method called as a button's binding would: errors in it are contained and
  // written to the log, and the step fails.
  void call(const ScriptStep& s) {
    Component& c = namedComponent(s);
    const MethodInfo* method = TypeRegistry::find(s.component)->method(s.member);
    // A step without data calls the method with no argument, so a script cannot pass an explicit
    // null.
    const Value* arg = s.data.kind == Value::Kind::Null ? nullptr : &s.data;
    if (!engine_->guard(&c, s.member, [&] { method->invoke(c, arg); }))
      throw StepFailed{s.component + "." + s.member + " ended with an error (the line above)"};
  }

  // press, drag and release of one pointer at a widget or at pixels.
  void pointer(const ScriptStep& s) {
    // at() checks the range: a number beyond the ten pointers throws, and perform() turns that
    // into a failed step.
    Pointer& p = pointers_.at(static_cast<std::size_t>(s.pointer));
    const std::string which = "pointer " + std::to_string(s.pointer);
    // Starts from the pointer's last place, so a release without target or pixels lets go where
    // the pointer is.
    Vec2 at = p.at;
    if (!s.target.empty()) {
      GameObject& o = object(s);
      at = ui::centreOf(o) + s.offset;
      // Only a press has to reach its widget; a drag or release may end over anything. A press at
      // plain pixels is not checked either, since it names no widget.
      if (s.action == Action::Press) mustPress(o, at, true);
    } else if (s.point) {
      at = *s.point;
    }
    ui::Input& input = ui::Input::get();
    switch (s.action) {
      case Action::Press:
        if (p.down) throw StepFailed{which + " is already pressed (release it first)"};
        input.pointerDown(at, s.pointer);
        p.down = true;
        break;
      case Action::Drag:
        if (!p.down) throw StepFailed{which + " is not pressed (press it first)"};
        input.pointerMove(at, s.pointer);
        break;
      default:
        if (!p.down) throw StepFailed{which + " is not pressed (press it first)"};
        input.pointerUp(at, s.pointer);
        p.down = false;
        break;
    }
    // Reached only if the event was sent, so a failed step leaves the remembered place alone.
    p.at = at;
  }

  GameObject& object(const ScriptStep& s) {
    GameObject* o = engine_->findByPath(s.target);
    if (!o) throw StepFailed{"no object " + inQuotes(s.target)};
    return *o;
  }

  template <class T>
  T& component(const ScriptStep& s) {
    GameObject& o = object(s);
    T* c = o.getComponent<T>();
    if (!c) throw StepFailed{inQuotes(s.target) + " has no " + refTypeLabel(typeid(T))};
    return *c;
  }

  // The component of the step's "@Path:Type" target.
  Component& namedComponent(const ScriptStep& s) {
    GameObject& o = object(s);
    const TypeInfo* info = TypeRegistry::find(s.component);
    for (auto& c : o.components()) {
      Component& candidate = *c;
      // The type must be exactly the named one; a component of a derived type is not accepted in
      // its place.
      if (std::type_index(typeid(candidate)) == info->type) return candidate;
    }
    throw StepFailed{inQuotes(s.target) + " has no " + s.component + " component"};
  }

  // Turns the duration into an end time on the unscaled clock, so a hold runs out even while the
  // game is paused. `every` may be empty for inputs that need no renewal.
  void hold(double duration, std::function<void()> every, std::function<void()> end) {
    held_.hold(engine_->time().realtime() + duration, std::move(every), std::move(end));
  }

  // The current vehicle's inputs are set before every frame of the drive, as a player
  // holding the pedals would; they are released at its end.
  void drive(const ScriptStep& s) {
    Ref<vehicle::Vehicle> machine = vehicle::current();
    if (!machine) throw StepFailed{"there is no vehicle to drive"};
    float throttle = s.throttle, brake = s.brake, steer = s.steer;
    // The vehicle may go away during the drive, so the reference is tested again on each call.
    auto apply = [machine, throttle, brake, steer] {
      if (machine) machine->setInputs(throttle, brake, steer);
    };
    // Applied at once, because held_ has had its turn for this frame and would first set the
    // inputs on the next.
    apply();
    hold(s.duration, apply, [machine] {
      if (machine) machine->setInputs(0, 0, 0);
    });
  }

  void noteScene() {
    Scene* now = &engine_->activeScene();
    // Compared by address rather than by name, so a new scene object with the same name is noted
    // too.
    if (now == scene_) return;
    scene_ = now;
    note("scene \"" + now->name() + "\"");
  }

  void note(const std::string& text) {
    // Before the engine exists the stamp shows frame 0 and time 0.
    sink_->note(stamp(engine_ ? engine_->frameCount() : 0, engine_ ? engine_->time().time() : 0) + text);
  }
  // Counts and reports but does not stop the run; callers that must end it set stopped_
  // themselves.
  void fail(const std::string& message) {
    ++failures_;
    note("FAILED: " + message);
  }
  void fail(const ScriptStep& s, const std::string& message) { fail(s.name + ": " + message); }

  // Writes the closing line; true when the run held: no failed step and no error line
  // other than those the script waits for or expects.
  bool finish() {
    // Holds the texts the script names in its log steps. An error line equal to one of them does
    // not count against the run, whether or not that step was reached.
    std::set<std::string> expected;
    for (const ScriptStep& s : script_.steps)
      if (s.action == Action::WaitForLog || s.action == Action::ExpectLog || s.action == Action::ExpectLogCount)
        expected.insert(s.text);
    std::size_t errors = 0, unexpected = 0;
    // With error lines A, A, B and a script that expects A, there are 3 errors and 1 unexpected,
    // and the run fails because of B.
    for (const std::string& text : sink_->errors()) {
      ++errors;
      if (!expected.count(text)) ++unexpected;
    }
    // "unscaled": the game clock before the time scale, which headless runs step by the
    // fixed frame time; it is not wall-clock time.
    char head[160];
    std::snprintf(head, sizeof head, "run ended after %s (%.3f s unscaled, %.3f s game): ",
                  counted(engine_->frameCount(), "frame").c_str(), engine_->time().realtime(),
                  engine_->time().time());
    std::ostringstream line;
    line << head;
    if (failures_ == 0)
      line << "no failures";
    else
      line << counted(static_cast<std::size_t>(failures_), "failure");
    if (!options_.script.empty()) line << "; " << next_ << " of " << counted(script_.steps.size(), "step") << " run";
    if (errors) line << "; " << counted(errors, "error line");
    // Added only when expected and unexpected errors are mixed; if they are all of one sort, the
    // plain total is written.
    if (errors != unexpected && unexpected) line << " (" << unexpected << " not expected by the script)";
    note(line.str());
    // An unexpected error line fails the run even when the line above says "no failures", as that
    // counts failed steps only.
    return failures_ == 0 && unexpected == 0;
  }

  // Adds a plain "s", so it suits only nouns with a regular plural.
  static std::string counted(std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  }

  const RunOptions& options_;
  std::ostream& out_;
  services::AnalyticsRecorder analytics_;
  TranscriptSink* sink_ = nullptr;
  Engine* engine_ = nullptr;
  Script script_;
  std::size_t next_ = 0;
  const ScriptStep* waiting_ = nullptr;
  // The last object a wait looked up by path (or that there was none), as of a paths version.
  struct Found {
    std::string path;
    Ref<GameObject> object;
    bool hit;
    std::uint64_t version;
  };
  mutable std::optional<Found> found_;
  double waitBegan_ = 0;
  double lastStepGameTime_ = 0;  // when the step before ran (a wait: when it held)
  double lastGameTime_ = 0;
  double gameMovedAt_ = 0;  // real time when game time last advanced
  HeldInputs held_;
  std::array<Pointer, 10> pointers_{};
  Scene* scene_ = nullptr;
  std::size_t logCount_ = 0;
  double lastLogAt_ = 0;
  int failures_ = 0;
  bool stopped_ = false;
};

}  // namespace

// The exit code is play()'s: 0, 1 or 2. The Run is a temporary that lasts until play() returns, so
// its references to the arguments stay valid throughout.
int runHeadless(const RunOptions& options, std::ostream& transcript) {
  return Run(options, transcript).play();
}

}  // namespace engine::content
