/*
 * Turns the arguments after "play" into options, then runs the game through runHeadless with
 * callbacks that put a window around it. The data folder is settled first, then types are
 * registered, and only then does the run start, because the prepare callback reads the data
 * folder's path. Prepare builds the desktop on the engine, the frame callback polls, runs and
 * paces one frame at a time, and finish writes the recording and drops the desktop. The callbacks
 * capture play's locals by reference, so they share the desktop, recorder, pacer and failure flag.
 */
#include "app/play.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/demo.h"
#include "app/scratch_folder.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/data_dir.h"
#include "engine/device/file_prefs.h"
#include "engine/device/prefs.h"
#include "engine/platform/desktop.h"
#include "engine/platform/session_recorder.h"
#include "game/panels/register.h"

namespace app {
namespace {

const char* const kPlayUsage =
    "usage: groundwork play [--scene NAME] [--script FILE] [--record FILE]\n"
    "                       [--screenshot FILE --at SECONDS] [--size WxH] [--unpaced]\n"
    "                       [common options]\n"
    "\n"
    "Opens a window (1280x720, resizable; F11 for full screen) at the main menu and plays\n"
    "the game in fixed 1/60 s frames paced to real time.\n"
    "\n"
    "  --scene NAME       start in this scene instead of the main menu\n"
    "  --script FILE      play an input script in the window (as groundwork run does;\n"
    "                     on a scratch data folder unless --data-dir is given)\n"
    "  --record FILE      write the session as an input script that groundwork run\n"
    "                     --script FILE replays headless\n"
    "  --screenshot FILE  write a PNG of the window when the game clock reaches --at\n"
    "  --at SECONDS       game seconds for --screenshot; the window closes after it\n"
    "  --size WxH         the window's size (default 1280x720)\n"
    "  --unpaced          run frames as fast as they draw instead of in real time\n"
    "  --frames N         close the window after N frames\n"
    "\n"
    "Controls: mouse or touch on the buttons and sliders (drag the free screen to look\n"
    "around where the level allows), arrows or WASD drive, Space brakes, Escape is back.\n"
    "Gamepad: left stick and triggers drive, A brakes, right stick moves the highlighted\n"
    "slider, the shoulder buttons pick another, Start pauses, B is back.\n"
    "\n"
    "common options: --data-dir DIR, --content DIR, --offline, --seed N, --help\n"
    "Without a display it says so: use groundwork run for headless play.\n";

// An empty string or empty optional means the option was not given. frames stays 0 without
// --frames, and the parser refuses an explicit 0, so the two cannot be confused.
struct PlayOptions {
  bool help = false;
  std::string scene;
  std::string script;
  std::string record;
  std::string screenshot;
  std::optional<double> at;
  bool unpaced = false;
  int width = 1280, height = 720;
  std::uint64_t frames = 0;
  std::optional<std::string> dataDir;
  std::optional<std::string> content;
  bool offline = false;
  std::optional<unsigned> seed;
};

// True only when the whole text is one number that fits N: "12x", an empty text and, for unsigned
// types, "-1" all fail.
template <class N>
bool number(const std::string& text, N& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Fills o and returns an empty string, or returns a message at the first bad argument with o
// partly filled. A repeated option overwrites the earlier value.
std::string parse(const std::vector<std::string>& args, PlayOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    // Steps i onto the value, so the loop does not read it again as an option. The next argument
    // is taken whatever it looks like, even if it starts with dashes.
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= args.size()) return a + " needs " + what;
      v = args[++i];
      return {};
    };
    std::string err;
    // In the branches using the comma operator the field is assigned even when the value is
    // missing; the error check after the chain returns before that empty value is used.
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--unpaced") o.unpaced = true;
    else if (a == "--offline") o.offline = true;
    else if (a == "--scene") err = value("a scene name"), o.scene = v;
    else if (a == "--script") err = value("a file"), o.script = v;
    else if (a == "--record") err = value("a file"), o.record = v;
    else if (a == "--screenshot") err = value("a file"), o.screenshot = v;
    else if (a == "--data-dir") err = value("a folder"), o.dataDir = v;
    else if (a == "--content") err = value("a folder"), o.content = v;
    else if (a == "--at") {
      double s = 0;
      // from_chars accepts "nan" and "inf", hence the negated comparison, which is also true for
      // NaN, and the finite check.
      if (!value("game seconds").empty() || !number(v, s) || !(s >= 0) || !std::isfinite(s))
        return "--at needs game seconds, 0 or more";
      o.at = s;
    } else if (a == "--size") {
      // For "1600x900" the x is at index 4, giving "1600" and "900". A missing value is turned
      // into npos so it gets the same message as a malformed one.
      auto x = value("a size").empty() ? v.find('x') : std::string::npos;
      if (x == std::string::npos || !number(v.substr(0, x), o.width) || !number(v.substr(x + 1), o.height) ||
          o.width < 64 || o.height < 64 || o.width > 16384 || o.height > 16384)
        return "--size needs a width and height in pixels, 64 to 16384, such as 1600x900";
    } else if (a == "--frames") {
      if (!value("a number").empty() || !number(v, o.frames) || o.frames == 0)
        return "--frames needs a whole number above 0";
    } else if (a == "--seed") {
      unsigned n = 0;
      if (!value("a number").empty() || !number(v, n)) return "--seed needs a whole number";
      o.seed = n;
    } else {
      return "unknown option " + a;
    }
    if (!err.empty()) return err;
  }
  // Both sides are true when neither option is given and false when both are. The optional is
  // tested for presence, so --at 0 counts as given.
  if (o.screenshot.empty() != !o.at) return "--screenshot and --at go together";
  return {};
}

// Real-time pacing of the fixed frames: each frame waits for its due time; when drawing
// falls behind, frames go on without drawing for a few frames, then the backlog is dropped,
// so the game slows down rather than jumping.
class Pacer {
 public:
  static constexpr int kMostCatchUp = 4;

  explicit Pacer(double step) : step_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step))) {}

  // Whether the coming frame should be drawn.
  bool drawNext() const { return behind_ == 0; }

  // Call once after a frame. With a step of 16.7 ms, a frame ending 50 ms late sets behind_ to 1;
  // undrawn frames of 2 ms then cut the lag to 35.3, 20.6 and 5.9 ms, and the last is within one
  // step, so drawing resumes after three skipped frames. Lag of up to one step is left in due_ for
  // later frames to make up.
  void afterFrame() {
    if (!started_) {
      due_ = Clock::now();
      started_ = true;
    }
    due_ += step_;
    auto now = Clock::now();
    if (now < due_) {
      std::this_thread::sleep_until(due_);
      behind_ = 0;
    } else if (now - due_ > step_ && behind_ < kMostCatchUp) {
      ++behind_;
    } else {
      // Reached with a large lag only after four undrawn frames in a row. Keeping the old due time
      // would leave later frames running without a wait until they had caught up.
      if (now - due_ > step_) due_ = now;  // give up on the backlog
      behind_ = 0;
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::duration step_;
  // Holds a real time only once started_ is true; the first afterFrame sets it.
  Clock::time_point due_;
  bool started_ = false;
  int behind_ = 0;
};

}  // namespace

// Returns 2 for bad arguments, 1 for an exception or a recording that could not be written, and
// otherwise the run's own status.
int play(const std::vector<std::string>& args) {
  PlayOptions o;
  if (std::string err = parse(args, o); !err.empty()) {
    std::cerr << "groundwork play: " << err << " (see groundwork play --help)\n";
    return 2;
  }
  if (o.help) {
    std::cout << kPlayUsage;
    return 0;
  }
  try {
    if (o.dataDir) engine::device::DataDir::set(*o.dataDir);
    std::optional<ScratchDataFolder> scratch;
    // The constructor points DataDir at the new folder. Being declared before the desktop and
    // recorder, it is destroyed after them, so the folder outlasts both.
    if (!o.script.empty() && !o.dataDir) scratch.emplace();
    engine::content::registerEngineTypes();
    game::registerTypes();
    registerDemoTypes();

    engine::content::RunOptions r;
    if (o.content) r.contentRoot = *o.content;
    r.scene = o.scene;
    r.script = o.script;
    r.frames = o.frames;
    r.offline = o.offline;
    r.seed = o.seed;
    r.useDataFolder = true;
    r.untilClosed = true;

    // Stays null until prepare runs, since it needs the engine; the other callbacks dereference it
    // unchecked.
    std::unique_ptr<engine::platform::Desktop> desktop;
    std::optional<engine::platform::SessionRecorder> recorder;
    if (!o.record.empty()) recorder.emplace(o.scene, o.scene.empty());
    Pacer pacer(1.0 / 60.0);
    int failed = 0;

    r.prepare = [&](engine::Engine& engine) {
      addDemoScene(engine);
      engine::platform::DesktopOptions d;
      d.pictures = r.contentRoot / "pictures";
      d.window.width = o.width;
      d.window.height = o.height;
      desktop = std::make_unique<engine::platform::Desktop>(engine, d);
      if (recorder) {
        // The recorder wraps the file-backed preferences, and the wrapper is what gets installed.
        engine::device::Prefs::use(
            recorder->watch(std::make_unique<engine::device::FilePrefs>(engine::device::DataDir::path())));
        desktop->record(&*recorder);
      }
      if (!o.script.empty()) desktop->holdScreenSize();
      if (o.at) desktop->captureAtGameTime(*o.at, o.screenshot);
    };
    r.frame = [&](engine::Engine& engine) {
      if (!desktop->pollEvents()) return false;
      // A skipped frame still goes through engine.frame(), so the game advances even when nothing
      // is drawn.
      desktop->setDrawing(o.unpaced || pacer.drawNext());
      engine.frame();
      if (!o.unpaced) pacer.afterFrame();
      // The screenshot's frame was the last one asked for.
      return !(o.at && desktop->captured());
    };
    r.screenshot = [&](const std::filesystem::path& file) { desktop->captureNextFrame(file); };
    r.finish = [&](engine::Engine& engine) {
      if (recorder) {
        // Caught here so that a failed write still reaches the desktop reset below, while the
        // engine passed in exists.
        try {
          recorder->write(o.record, engine.time().realtime());
          engine::log::info("recorded the session in ", o.record);
        } catch (const std::exception& e) {
          engine::log::error(e.what());
          failed = 1;
        }
      }
      desktop.reset();
    };
    engine::Log::clearSinks();
    int status = engine::content::runHeadless(r, std::cout);
    engine::Log::addSink(std::make_shared<engine::StderrSink>());
    // A failed recording shows only when the run itself returned 0.
    return status ? status : failed;
  } catch (const std::exception& e) {
    std::cerr << "groundwork play: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace app
