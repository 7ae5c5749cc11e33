// groundwork: the game's executable. Headless for now: `run` and `check`.
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/demo.h"
#include "engine/content/check.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/data_dir.h"
#include "game/panels/register.h"

namespace {

const char* const kUsage =
    "usage: groundwork <command> [options]\n"
    "\n"
    "commands:\n"
    "  run     play headless, printing a transcript (see groundwork run --help)\n"
    "  replay  play a level's recorded solution (see groundwork replay --help)\n"
    "  check   load every scene and prefab and report every problem\n"
    "\n"
    "common options:\n"
    "  --data-dir DIR   where preferences and analytics are kept\n"
    "                   (default $XDG_DATA_HOME/groundwork)\n"
    "  --content DIR    the content folder (default: the repository's content/)\n"
    "  --offline        start without a network connection\n"
    "  --seed N         seed the random number generator and the ad network's draws\n"
    "  --ads FILE       the ad network's behaviour per ad unit (default content/ads.json)\n"
    "  --frames N       stop after N frames\n"
    "  --help           this text, or a command's own\n";

const char* const kRunUsage =
    "usage: groundwork run [--scene NAME | --from-menu] [--script FILE] [--frames N]\n"
    "                      [--until-quiet] [common options]\n"
    "\n"
    "Loads a scene and plays it headless on the virtual clock (60 frames per second),\n"
    "printing every log line with its frame number and game time, scene switches, the\n"
    "script's steps and failed expectations.\n"
    "\n"
    "  --scene NAME    start in this scene (a file in content/scenes)\n"
    "  --from-menu     start at the build list's first scene, as the game does\n"
    "  --script FILE   play an input script: set-up, timed steps, waits, expectations;\n"
    "                  without --data-dir it runs on a scratch data folder, so its\n"
    "                  seeded preferences never touch the player's own progress\n"
    "  --frames N      run N frames (default: until the script ends; 600 without one)\n"
    "  --until-quiet   after the script, go on until the log has been quiet for 2 s\n"
    "\n"
    "Without --scene, --from-menu or a scene in the script, plays the built-in demo.\n"
    "Exit status: 0 when everything held, 1 when an expectation failed, a wait timed out\n"
    "or the scene did not load, 2 for bad options or an unusable script.\n"
    "\n"
    "common options: --data-dir DIR, --content DIR, --offline, --seed N, --ads FILE, --help\n";

const char* const kReplayUsage =
    "usage: groundwork replay NAME [common options]\n"
    "\n"
    "Plays content/solutions/NAME.json, a level's recorded solution, as groundwork run\n"
    "--script would, on a scratch data folder unless --data-dir is given. Without NAME,\n"
    "lists the solutions there are.\n";

const char* const kCheckUsage =
    "usage: groundwork check [--content DIR] [--help]\n"
    "\n"
    "Loads the materials and sounds, every scene (those of the build list, content/build.json,\n"
    "first) and every prefab without running them, reads every input script, and prints\n"
    "every problem, each naming file, object, component and field. Exit status 0 only\n"
    "when all of it loads.\n";

struct Options {
  std::string command;
  bool help = false;
  std::optional<std::string> dataDir;
  std::optional<std::string> content;
  bool offline = false;
  std::optional<unsigned> seed;
  std::optional<std::string> ads;
  std::uint64_t frames = 0;
  std::string scene;
  bool fromMenu = false;
  std::string script;
  bool untilQuiet = false;
  std::string solution;  // replay
};

template <class N>
bool number(const std::string& text, N& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Fills `o` from the arguments after the command; "" or what is wrong.
std::string parse(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    bool runOnly = a == "--scene" || a == "--from-menu" || a == "--script" || a == "--until-quiet";
    if (runOnly && o.command != "run") return a + " belongs to groundwork run";
    if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--offline")
      o.offline = true;
    else if (a == "--from-menu")
      o.fromMenu = true;
    else if (a == "--until-quiet")
      o.untilQuiet = true;
    else if (a == "--data-dir") {
      if (!value(v)) return "--data-dir needs a folder";
      o.dataDir = v;
    } else if (a == "--content") {
      if (!value(v)) return "--content needs a folder";
      o.content = v;
    } else if (a == "--ads") {
      if (!value(v)) return "--ads needs a settings file";
      o.ads = v;
    } else if (a == "--seed") {
      unsigned n = 0;
      if (!value(v) || !number(v, n)) return "--seed needs a whole number";
      o.seed = n;
    } else if (a == "--frames") {
      if (!value(v) || !number(v, o.frames) || o.frames == 0) return "--frames needs a whole number above 0";
    } else if (a == "--scene") {
      if (!value(v)) return "--scene needs a scene name";
      o.scene = v;
    } else if (a == "--script") {
      if (!value(v)) return "--script needs a file";
      o.script = v;
    } else if (o.command == "replay" && o.solution.empty() && !a.starts_with("-")) {
      o.solution = a;
    } else {
      return "unknown option " + a;
    }
  }
  if (!o.scene.empty() && o.fromMenu) return "give --scene or --from-menu, not both";
  return {};
}

// The folder given with --content, else the repository's own.
engine::content::ContentFolder contentFolder(const Options& o) {
  return engine::content::ContentFolder(o.content ? std::filesystem::path(*o.content)
                                                  : engine::content::ContentFolder::defaultRoot());
}

int check(const Options& o) {
  engine::Engine engine;
  engine::content::ContentFolder folder = contentFolder(o);
  std::vector<std::string> problems = engine::content::checkContent(engine, folder);
  for (auto& p : problems) std::cout << p << '\n';
  std::cout << (problems.empty() ? "all content loads" : std::to_string(problems.size()) + " problems")
            << " (" << folder.root().string() << ")\n";
  return problems.empty() ? 0 : 1;
}

// A data folder of the run's own, removed afterwards.
class ScratchDataFolder {
 public:
  ScratchDataFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "groundwork-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch data folder");
    path_ = pattern;
    engine::device::DataDir::set(path_);
  }
  ~ScratchDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDataFolder(const ScratchDataFolder&) = delete;
  ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;

 private:
  std::filesystem::path path_;
};

int run(const Options& o) {
  std::optional<ScratchDataFolder> scratch;
  if (!o.script.empty() && !o.dataDir) scratch.emplace();
  engine::content::RunOptions r;
  if (o.content) r.contentRoot = *o.content;
  r.scene = o.scene;
  r.fromMenu = o.fromMenu;
  r.fallbackScene = app::kDemoScene;
  r.script = o.script;
  r.frames = o.frames;
  r.untilQuiet = o.untilQuiet;
  r.offline = o.offline;
  r.seed = o.seed;
  if (o.ads) r.adsFile = *o.ads;
  r.useDataFolder = true;
  r.prepare = app::addDemoScene;
  // The transcript carries every log line; stderr would repeat them.
  engine::Log::clearSinks();
  int status = engine::content::runHeadless(r, std::cout);
  engine::Log::addSink(std::make_shared<engine::StderrSink>());
  return status;
}

int replay(Options o) {
  engine::content::ContentFolder folder = contentFolder(o);
  std::vector<std::string> names = folder.solutionNames();
  if (o.solution.empty() || std::find(names.begin(), names.end(), o.solution) == names.end()) {
    if (!o.solution.empty()) std::cerr << "groundwork replay: no solution \"" << o.solution << "\"\n";
    std::cout << "solutions in " << (folder.root() / "solutions").string() << ":\n";
    for (auto& n : names) std::cout << "  " << n << '\n';
    return o.solution.empty() ? 0 : 2;
  }
  o.script = folder.solutionPath(o.solution).string();
  return run(o);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  Options o;
  o.command = args[0];
  if (o.command != "run" && o.command != "replay" && o.command != "check") {
    std::cerr << "groundwork: unknown command \"" << o.command << "\"\n\n" << kUsage;
    return 2;
  }
  if (std::string err = parse({args.begin() + 1, args.end()}, o); !err.empty()) {
    std::cerr << "groundwork " << o.command << ": " << err << " (see groundwork " << o.command
              << " --help)\n";
    return 2;
  }
  if (o.help) {
    std::cout << (o.command == "run" ? kRunUsage : o.command == "replay" ? kReplayUsage : kCheckUsage);
    return 0;
  }
  try {
    if (o.dataDir) engine::device::DataDir::set(*o.dataDir);
    engine::content::registerEngineTypes();
    game::registerTypes();
    app::registerDemoTypes();
    if (o.command == "replay") return replay(o);
    return o.command == "run" ? run(o) : check(o);
  } catch (const std::exception& e) {
    // An unusable data folder and the like: say what it is rather than abort.
    std::cerr << "groundwork " << o.command << ": " << e.what() << '\n';
    return 1;
  }
}
