/*
 * Plays the game with seeded random input until the requested game time is used up or something
 * goes wrong. A run is a chain of sessions, each with a fresh engine; every frame first renews or
 * ends held inputs, may start one new action, advances the engine and then looks for faults.
 * Faults are an error line in the log, an exception from the frame, a long spell without visible
 * change and growing memory. The first one is reported with the latest actions and stops the run.
 * Random choices come from one generator, so their order decides what a seed plays.
 */
#include "app/monkey.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/scratch_folder.h"
#include "engine/content/held_inputs.h"
#include "engine/content/scene_files.h"
#include "engine/content/script_hooks.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/prefs.h"
#include "engine/device/reachability.h"
#include "engine/services/analytics.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/slider.h"
#include "engine/vehicle/vehicle.h"

namespace app {
namespace {

using engine::GameObject;
namespace ui = engine::ui;

// A flow that shows no change for this long (unscaled seconds) is stuck: no scene switch,
// no log line, no change in what can be pressed, no vehicle moving.
constexpr double kStuckSeconds = 120;
// Memory is measured from the end of the warm-up (a fifth of the run, at least this long),
// when every scene on the way has been loaded once.
constexpr double kWarmUpSeconds = 30;
// Growth allowed over the warmed-up size: allocator caches and fragmentation, not leaks.
constexpr double kGrowthFraction = 0.25;
// Both limits have to be passed before growth counts. From 40 MiB the fraction allows 50 MiB but
// this floor 56, so 56 decides; from 100 MiB the floor allows 116 but the fraction 125, so 125
// decides. They meet at a baseline of 64 MiB.
constexpr double kGrowthFloorBytes = 16.0 * 1024 * 1024;
// The action list is cut to this length from the old end, so a failure shows what came just before
// it.
constexpr std::size_t kActionsShown = 12;

// Keys that holdKey may pick. Escape is left out because back() presses it, as an action with its
// own share of the draws.
const ui::Key kHeldKeys[] = {ui::Key::Left, ui::Key::Right, ui::Key::Up, ui::Key::Down, ui::Key::W,
                             ui::Key::A,    ui::Key::S,     ui::Key::D,  ui::Key::Space, ui::Key::Enter};

// Sanitizer builds keep freed memory in quarantine, so their size says nothing about leaks
// (and their leak checker covers that).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

// The second number in statm is the resident size in pages; the first, the total size, is read
// just to get past it. If the file cannot be read the result is 0, which watch() takes as "no
// baseline yet".
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

std::string mib(double bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / (1024 * 1024));
  return buf;
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

// Keeps error lines (the first one ends the soak) and counts all lines as signs of life.
class WatchSink : public engine::LogSink {
 public:
  // The lock lets lines arrive from one thread while the soak reads from another. Later errors do
  // not replace the first, which is the one closest to the cause.
  void write(const engine::LogRecord& record) override {
    std::lock_guard lock(mutex_);
    ++lines_;
    if (record.level == engine::LogLevel::Error && firstError_.empty()) firstError_ = record.text;
  }
  std::size_t lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string firstError() const {
    std::lock_guard lock(mutex_);
    return firstError_;
  }

 private:
  mutable std::mutex mutex_;
  std::size_t lines_ = 0;
  std::string firstError_;
};

// Holds what outlasts a session: the generator, the log sink, the totals and the recent actions.
// `played_` runs on across sessions, and the stuck, look and memory timers are measured on it.
// `nextActionAt_` and the ends of held inputs use the session engine's own clock instead, so the
// two kinds of time must not be mixed.
class Monkey {
 public:
  Monkey(const MonkeyOptions& options, std::ostream& out)
      : options_(options), out_(out), random_(options.seed), sink_(std::make_shared<WatchSink>()) {}

  int run() {
    const auto wallStart = std::chrono::steady_clock::now();
    engine::Log::addSink(sink_);
    // Seeded once for the whole run, not per session, so a restarted game goes on with new draws
    // instead of repeating the first session's.
    std::srand(options_.seed);  // game code draws from rand()
    const double total = options_.minutes * 60;
    // Each session is one start of the game; quitting from a menu starts the next.
    while (!failed_ && played_ < total) session(total);
    engine::Log::removeSink(sink_);

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    char line[256];
    // The rate is game hours over real minutes. For example, 300 game seconds in 10 real seconds
    // are 0.083 hours in 0.167 minutes, which prints as 0.50. A wall time of zero prints 0 rather
    // than dividing by it.
    std::snprintf(line, sizeof line,
                  "monkey: seed %u, %.1f game minutes (%llu %s) in %.1f s real time (%.2f game hours per real "
                  "minute): %zu %s, %zu %s, %d %s",
                  options_.seed, played_ / 60, static_cast<unsigned long long>(frames_), frames_ == 1 ? "frame" : "frames", wall,
                  wall > 0 ? played_ / 3600 / (wall / 60) : 0.0, actions_, actions_ == 1 ? "action" : "actions",
                  sceneChanges_, sceneChanges_ == 1 ? "scene change" : "scene changes", sessions_,
                  sessions_ == 1 ? "session" : "sessions");
    out_ << line << (failed_ ? "; FAILED\n" : "; no faults\n");
    return failed_ ? 1 : 0;
  }

 private:
  // One start of the game, from loading the first scene to a quit, a fault or the end of the time.
  // The engine is a local, so `engine_` is meant for use while this method runs. After an early
  // return through fail() the loop in run() stops and no further session begins.
  void session(double total) {
    ++sessions_;
    engine::Engine engine;
    engine_ = &engine;
    // Holds from an earlier session refer to its engine's clock and objects, so none may carry
    // over.
    held_.clear();
    engine::services::Analytics::reset();
    engine::device::Prefs::useDataFolder();
    engine::device::setReachability(options_.offline ? engine::device::Reachability::NotReachable
                                                     : engine::device::Reachability::ReachableViaLocalNetwork);
    try {
      engine::content::useContentFolder(engine, engine::content::ContentFolder(options_.contentRoot));
    } catch (const std::exception& e) {
      return fail(std::string("the content cannot be used: ") + e.what());
    }
    // Has to come before loadNow, since startScene may also choose the level that the scene then
    // plays.
    std::string scene = startScene(engine);
    if (scene.empty()) return fail("the build list names no scene");
    if (!engine.scenes().loadNow(scene)) return fail("the first scene \"" + scene + "\" did not load");
    // Starts the stuck timer afresh, so quiet time at the end of the last session is not held
    // against this one.
    noteChange();
    const double start = played_;
    nextActionAt_ = 0;
    while (!failed_) {
      const double now = engine.time().realtime();
      // The engine's clock counts for this session alone, so the time played before is added. If
      // the first session quit at 80 s, the second one's 20 s mark is 100 s of the run.
      played_ = start + now;
      if (played_ >= total) break;
      // Input is given before the frame so that this very frame reacts to it.
      beforeFrame(now);
      try {
        engine.frame();
      } catch (const std::exception& e) {
        return fail(std::string("exception out of the frame: ") + e.what());
      } catch (...) {
        return fail("exception out of the frame");
      }
      ++frames_;
      // Looked at before the quit test, so an error logged in the frame that quits still fails the
      // run.
      if (std::string error = sink_->firstError(); !error.empty()) return fail("error line: " + error);
      if (engine.quitting()) {
        remember("(the game quit; starting it again)");
        break;
      }
      watch();
    }
    // The callbacks of held inputs may use `engine_`, so holds are ended while it still points to
    // a living engine.
    held_.endAll();
    engine_ = nullptr;
  }

  // The build list's first scene, the main menu. While the front end is not built, the
  // first scene there is, at a random level, as level selection would start it.
  std::string startScene(engine::Engine& engine) {
    const auto& list = engine.scenes().buildList();
    if (list.empty()) return {};
    // An empty name in front marks a first scene that does not exist yet; the search below then
    // takes the first entry with a name. A level is drawn on that path alone, which shifts the
    // later draws of the same seed.
    if (!list.front().empty()) return list.front();
    auto built = std::find_if(list.begin(), list.end(), [](const std::string& n) { return !n.empty(); });
    if (built == list.end()) return {};
    int level = std::uniform_int_distribution<int>(1, 5)(random_);
    if (std::string err = engine::content::ScriptHooks::apply("SelectedLevel", engine::Value::makeNumber(level));
        !err.empty())
      remember("(no level could be chosen: " + err + ")");
    else
      remember("(no main menu yet: " + *built + " at level " + std::to_string(level) + ")");
    return *built;
  }

  void beforeFrame(double now) {
    // Held inputs come first, so one whose time is up can be let go before a new action starts.
    held_.beforeFrame(now);
    if (now < nextActionAt_) return;
    // Set before act() because pause() overwrites it with a later time; the other way round each
    // pause would be cut to 1.5 s at most. Holds can last up to 5 s, so several may overlap.
    nextActionAt_ = now + uniform(0.1, 1.5);
    act(now);
  }

  void act(double now) {
    ++actions_;
    const double roll = uniform(0, 1);
    // The limits are running totals: 45% press, 20% hold a key, 17% drive, 8% go back and 10%
    // wait. A roll of 0.70 drives. Without a widget press() waits instead, and without a vehicle
    // drive() holds a key.
    if (roll < 0.45) return press(now);
    if (roll < 0.65) return holdKey(now);
    if (roll < 0.82) return drive(now);
    if (roll < 0.90) return back(now);
    pause(now);
  }

  // Every widget a tap at its centre would reach: active, on an enabled canvas,
  // interactable and on top.
  std::vector<engine::Ref<ui::PointerTarget>> pressable() const {
    std::vector<engine::Ref<ui::PointerTarget>> out;
    ui::Input& input = ui::Input::get();
    // Both scenes are searched, because widgets in the persistent scene stay usable whichever
    // scene is active.
    std::vector<GameObject*> stack = engine_->persistentScene().roots();
    for (GameObject* root : engine_->activeScene().roots()) stack.push_back(root);
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      // Skipping an inactive object also skips its children, which cannot be active in the
      // hierarchy either.
      if (!o->activeInHierarchy()) continue;
      for (GameObject* child : o->children()) stack.push_back(child);
      ui::Rect* rect = o->getComponent<ui::Rect>();
      if (!rect) continue;
      ui::PointerTarget* target = nullptr;
      if (auto* b = o->getComponent<ui::Button>(); b && b->isActiveAndEnabled() && b->interactable) target = b;
      if (auto* s = o->getComponent<ui::Slider>(); s && s->isActiveAndEnabled() && s->interactable) target = s;
      // Asking the input system what lies at the centre leaves out widgets covered by something
      // else there. An object with both a usable button and a usable slider counts as the slider.
      if (target && input.targetAt(ui::centreOf(*rect)) == target) out.emplace_back(target);
    }
    // Walk order depends on the stack; sort by path so a seed replays the same choices.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return a->gameObject().path() < b->gameObject().path();
    });
    return out;
  }

  void press(double now) {
    auto widgets = pressable();
    if (widgets.empty()) return pause(now);
    // The list is not empty here, which pick() relies on.
    ui::PointerTarget& target = *widgets[pick(widgets.size())];
    const std::string path = target.gameObject().path();
    if (auto* slider = dynamic_cast<ui::Slider*>(&target)) {
      const float from = static_cast<float>(uniform(0, 1)), to = static_cast<float>(uniform(0, 1));
      const double hold = uniform(0.2, 3);
      remember("hold slider \"" + path + "\" from " + fraction(from) + " to " + fraction(to) + " for " + seconds(hold));
      engine::Ref<ui::Slider> ref(slider);
      // Maps 0 to 1 onto the slider's own range: with limits 0 and 10, 0.25 becomes 2.5. The
      // callbacks below call this on later frames, when the slider may be gone, so the reference
      // is tested on each call and a zero point stands in.
      auto pointAt = [ref](float v) {
        return ref ? ref->screenPointFor(ref->minValue + (ref->maxValue - ref->minValue) * v) : engine::Vec2{};
      };
      const engine::Vec2 down = pointAt(from);
      ui::Input::get().pointerDown(down);
      const double began = now;
      keep(now + hold,
            [this, pointAt, began, hold, from, to] {
              // The share of the hold that has passed, capped at 1 because a frame can land beyond
              // the end. Half a second into a 2 s hold from 0.20 to 0.60, t is 0.25 and the
              // pointer stands at 0.30.
              double t = std::min(1.0, (engine_->time().realtime() - began) / hold);
              ui::Input::get().pointerMove(pointAt(static_cast<float>(from + (to - from) * t)));
            },
            [pointAt, to] { ui::Input::get().pointerUp(pointAt(to)); });
      return;
    }
    remember("click \"" + path + "\"");
    ui::Input::get().click(ui::centreOf(*target.gameObject().getComponent<ui::Rect>()));
  }

  void holdKey(double now) {
    const ui::Key key = kHeldKeys[pick(std::size(kHeldKeys))];
    const double hold = uniform(0.2, 4);
    remember("hold key " + std::string(ui::keyName(key)) + " for " + seconds(hold));
    ui::Input::get().keyDown(key);
    // The key goes down once and stays down, so there is nothing to repeat each frame; the end
    // callback lets it up.
    keep(now + hold, nullptr, [key] { ui::Input::get().keyUp(key); });
  }

  void drive(double now) {
    engine::Ref<engine::vehicle::Vehicle> machine = engine::vehicle::current();
    if (!machine) return holdKey(now);
    const float throttle = static_cast<float>(uniform(-1, 1)), steer = static_cast<float>(uniform(-1, 1));
    // One drive in five has the brake fully on, whatever the throttle.
    const float brake = uniform(0, 1) < 0.2 ? 1.0f : 0.0f;
    const double hold = uniform(0.5, 5);
    remember("drive throttle " + fraction(throttle) + ", brake " + fraction(brake) + ", steer " + fraction(steer) +
             " for " + seconds(hold));
    auto apply = [machine, throttle, brake, steer] {
      if (machine) machine->setInputs(throttle, brake, steer);
    };
    // Held inputs have already been handled for this frame, so without this call the vehicle would
    // get its inputs a frame late.
    apply();
    // Puts throttle, brake and steering back to zero, or the vehicle would keep the last inputs.
    // It may have been destroyed meanwhile, hence the test.
    keep(now + hold, apply, [machine] {
      if (machine) machine->setInputs(0, 0, 0);
    });
  }

  void back(double now) {
    remember("back");
    ui::Input::get().keyDown(ui::Key::Escape);
    // The hold ends at the current time, but held inputs were already handled before this action.
    // The coming frame therefore sees Escape down, and the release waits for a later one.
    keep(now, nullptr, [] { ui::Input::get().keyUp(ui::Key::Escape); });
  }

  void pause(double now) {
    const double wait = uniform(1, 5);
    remember("wait " + seconds(wait));
    // Replaces the shorter delay that beforeFrame has just set. Inputs already held go on during
    // the wait.
    nextActionAt_ = now + wait;
  }

  void keep(double until, std::function<void()> every, std::function<void()> end) {
    held_.hold(until, std::move(every), std::move(end));
  }

  // Scene switches, log lines, what can be pressed and a moving vehicle are signs of life.
  void watch() {
    std::string scene = engine_->activeScene().name();
    if (scene != scene_) {
      ++sceneChanges_;
      scene_ = scene;
      remember("(scene \"" + scene + "\")");
      noteChange();
    }
    if (std::size_t lines = sink_->lines(); lines != logLines_) {
      logLines_ = lines;
      noteChange();
    }
    // Listing the widgets walks the object trees, so it is done once per game second rather than
    // on each frame.
    if (played_ - lastLookAt_ >= 1.0) {
      lastLookAt_ = played_;
      std::string widgets;
      for (auto& w : pressable()) widgets += w->gameObject().path() + "\n";
      if (widgets != widgets_) {
        widgets_ = std::move(widgets);
        noteChange();
      }
      if (engine::Ref<engine::vehicle::Vehicle> v = engine::vehicle::current()) {
        engine::Vec3 at = v->gameObject().transform().position();
        engine::Vec3 d{at.x - vehicleAt_.x, at.y - vehicleAt_.y, at.z - vehicleAt_.z};
        // This is a squared distance, so the limit is half a unit. The stored position moves only
        // when the limit is passed, which lets slow travel add up: at 0.1 units per look, the
        // sixth look counts as movement.
        if (d.x * d.x + d.y * d.y + d.z * d.z > 0.25) {
          vehicleAt_ = at;
          noteChange();
        }
      }
    }
    if (played_ - changedAt_ >= kStuckSeconds)
      return fail("stuck: nothing changed for " + seconds(kStuckSeconds) + " in scene \"" + scene_ + "\"");
    if (!kMeasureMemory) return;
    // A 5-minute soak warms up for 60 s. A 1-minute soak would get 12 s, so the 30 s minimum
    // applies.
    const double warm = std::max(kWarmUpSeconds, options_.minutes * 60 / 5);
    // A baseline of 0 means it has not been taken. It is set once and later sizes are compared
    // with it, not with each other, so slow growth over the whole run shows.
    if (baseline_ == 0 && played_ >= warm) baseline_ = residentBytes();
    if (baseline_ > 0 && played_ - lastMemoryAt_ >= 10) {
      lastMemoryAt_ = played_;
      double now_bytes = residentBytes();
      if (now_bytes > baseline_ * (1 + kGrowthFraction) && now_bytes - baseline_ > kGrowthFloorBytes)
        fail("memory grew from " + mib(baseline_) + " after the warm-up to " + mib(now_bytes));
    }
  }

  void noteChange() { changedAt_ = played_; }

  // Actions are noted before their input is sent, so the one that sets off a fault is already in
  // the list.
  void remember(std::string action) {
    char at[48];
    std::snprintf(at, sizeof at, "[%.2f s] ", played_);
    recent_.push_back(at + action);
    if (recent_.size() > kActionsShown) recent_.pop_front();
  }

  void fail(const std::string& why) {
    // Only the first fault is reported; watch() can reach the memory test on several frames, but
    // the run ends after the one in which this is set.
    if (failed_) return;
    failed_ = true;
    char at[96];
    // The frame number comes from the current engine and so counts within the session, while
    // `frames_` in the closing line covers all sessions.
    std::snprintf(at, sizeof at, "monkey: FAILED at %.2f s of game (session %d, frame %llu): ", played_, sessions_,
                  static_cast<unsigned long long>(engine_ ? engine_->frameCount() : 0));
    out_ << at << why << "\nmonkey: the last actions, oldest first:\n";
    for (auto& a : recent_) out_ << "  " << a << '\n';
  }

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
  // Both ends of the distribution are included, hence n - 1. `n` must be above 0, since 0 would
  // wrap round to the largest index.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  static std::string fraction(float v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
  }

  // A reference, so the options passed in have to outlive this object.
  const MonkeyOptions& options_;
  std::ostream& out_;
  std::mt19937 random_;
  std::shared_ptr<WatchSink> sink_;
  engine::Engine* engine_ = nullptr;
  // Inputs kept up until an unscaled time.
  engine::content::HeldInputs held_;
  std::deque<std::string> recent_;
  double played_ = 0;  // unscaled game seconds over all sessions
  double nextActionAt_ = 0;
  double changedAt_ = 0;
  double lastLookAt_ = 0;
  double baseline_ = 0, lastMemoryAt_ = 0;
  engine::Vec3 vehicleAt_{};
  std::string scene_, widgets_;
  std::size_t logLines_ = 0, actions_ = 0, sceneChanges_ = 0;
  std::uint64_t frames_ = 0;
  int sessions_ = 0;
  bool failed_ = false;
};

}  // namespace

// One scratch folder serves the whole run, so what a session saves is there for the next. It is
// declared before the Monkey is made and so goes away after the run is over.
int runMonkey(const MonkeyOptions& options, std::ostream& out) {
  ScratchDataFolder scratch;
  return Monkey(options, out).run();
}

}  // namespace app
