// groundwork: the game's executable: `play` in a window; `run`, `replay`, `check` and `monkey`
// headless. Without a command it plays in a window where there is a display.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demo.h"
#include "app/monkey.h"
#include "app/play.h"
#include "app/scratch_folder.h"
#include "engine/content/check.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/content/script_hooks.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/data_dir.h"
#include "game/panels/register.h"

namespace {

// The build list's gameplay scene plays the level chosen in level selection.
constexpr std::string_view kGameplayScene = "gameplay";
// The highest level that --level accepts. The run usage text spells the range out as 1 to 5, so
// the two change together.
constexpr int kLevels = 5;

const char* const kUsage =
    "usage: groundwork <command> [options]   (no command: play in a window, where there is a display)\n"
    "\n"
    "commands:\n"
    "  run     play headless, printing a transcript (see groundwork run --help)\n"
    "  replay  play a level's recorded solution (see groundwork replay --help)\n"
    "  check   load every scene and prefab and report every problem\n"
    "  play    play in a window (see groundwork play --help)\n"
    "  monkey  a seeded random-input soak (see groundwork monkey --help)\n"
    "\n"
    "common options:\n"
    "  --data-dir DIR   where preferences and analytics are kept (default\n"
    "                   $XDG_DATA_HOME/groundwork, else ~/.local/share/groundwork)\n"
    "  --content DIR    the content folder (default: the repository's content/)\n"
    "  --offline        start without a network connection\n"
    "  --seed N         seed the random number generator and the ad network's draws\n"
    "  --ads FILE       the ad network's behaviour per ad unit (default content/ads.json)\n"
    "  --help           this text, or a command's own\n";

const char* const kRunUsage =
    "usage: groundwork run [--scene NAME [--level N] | --from-menu] [--script FILE]\n"
    "                      [--frames N] [--until-quiet] [common options]\n"
    "\n"
    "Loads a scene and plays it headless on the virtual clock (60 frames per second),\n"
    "printing every log line with its frame number and game time, scene switches, the\n"
    "script's steps and failed expectations.\n"
    "\n"
    "  --scene NAME    start in this scene (a file in content/scenes)\n"
    "  --level N       the level (1 to 5) the gameplay scene plays, as level selection\n"
    "                  would choose it; the gameplay scene needs one, here or in the script\n"
    "  --from-menu     start at the build list's first scene, as the game does\n"
    "  --script FILE   play an input script: set-up, timed steps, waits, expectations;\n"
    "                  without --data-dir it runs on a scratch data folder, so its\n"
    "                  seeded preferences never touch the player's own progress\n"
    "  --frames N      run N frames (default: until the script ends; 600 without one)\n"
    "  --until-quiet   after the script, go on until the log has been quiet for 2 s\n"
    "\n"
    "Without --scene, --from-menu or a scene in the script, plays the built-in demo.\n"
    "Without a script or --data-dir, the run keeps its preferences in the player's data\n"
    "folder, as the game does.\n"
    "Exit status: 0 when everything held, 1 when an expectation failed, a wait timed out,\n"
    "an error line was written that the script does not expect or the scene did not load,\n"
    "2 for bad options or an unusable script.\n"
    "\n"
    "common options: --data-dir DIR, --content DIR, --offline, --seed N, --ads FILE, --help\n";

const char* const kReplayUsage =
    "usage: groundwork replay NAME [--frames N] [common options]\n"
    "\n"
    "Plays content/solutions/NAME.json, a level's recorded solution, as groundwork run\n"
    "--script would, on a scratch data folder unless --data-dir is given. Without NAME,\n"
    "lists the solutions there are (exit status 1 when there are none).\n";

const char* const kCheckUsage =
    "usage: groundwork check [--content DIR] [--help]\n"
    "\n"
    "Loads the materials and sounds, every prefab, every scene (those of the build list,\n"
    "content/build.json, first) without running them, reads every input script, applies the\n"
    "game's content rules (loading-screen targets, level slots, cards, level timings), and\n"
    "prints every problem, each naming file, object, component and field. Exit status 0\n"
    "only when all of it loads.\n";

const char* const kMonkeyUsage =
    "usage: groundwork monkey [--seed N] [--minutes M] [--content DIR] [--offline]\n"
    "\n"
    "Starts the game from the main menu on a scratch data folder and, for M minutes of\n"
    "game clock (default 5), presses random widgets that can take a press, holds random\n"
    "sliders and keys, drives, waits and goes back, as fast as the machine runs. The same\n"
    "seed (default 1) plays the same soak. Fails (exit status 1) on an error line, an\n"
    "exception, a flow stuck for two minutes, or memory that keeps growing, and then lists\n"
    "the actions that led there.\n";

// What parse gathers for the command handlers. An empty string, level 0 or frames 0 means "not
// given"; parse refuses a typed 0 for both numbers, so the handlers can test them directly. The
// seed is an optional because 0 is a seed a player may ask for.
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
  int level = 0;
  bool fromMenu = false;
  std::string script;
  bool untilQuiet = false;
  std::string solution;  // replay
  double minutes = 5;    // monkey
};

// Which command takes which option.
struct OptionSpec {
  std::string_view name;
  std::vector<std::string_view> commands;
};
// parse looks an argument up here before acting on it, so a new option needs both a row and a
// branch in parse: without the row it is unknown, without the branch it is accepted and ignored.
// `play` has no rows because main passes its arguments on before parse runs.
const std::vector<OptionSpec> kOptions = {
    {"--help", {"run", "replay", "check", "monkey"}},    {"--data-dir", {"run", "replay"}},
    {"--content", {"run", "replay", "check", "monkey"}}, {"--offline", {"run", "replay", "monkey"}},
    {"--seed", {"run", "replay", "monkey"}},             {"--frames", {"run", "replay"}},
    {"--ads", {"run", "replay"}},
    {"--scene", {"run"}},                                {"--level", {"run"}},
    {"--from-menu", {"run"}},                            {"--script", {"run"}},
    {"--until-quiet", {"run"}},                          {"--minutes", {"monkey"}},
};

// Accepts the text only if all of it is one number. from_chars stops at the first character it
// cannot use, so "12x" yields 12 but `end` falls short of the text's end and the call returns
// false. Empty text, leading blanks, a plus sign and values out of range for N fail too, as does a
// minus sign when N is unsigned.
template <class N>
bool number(const std::string& text, N& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// What is wrong with a folder given as --data-dir, or "". A folder that cannot be made or
// written is not refused here: the game plays on unsaved and says so, as it does for its
// default folder.
std::string checkDataDir(const std::string& folder) {
  // An unset shell variable gives "", which must not fall back to the player's own folder.
  if (folder.empty()) return "--data-dir needs a folder, got an empty name";
  struct stat info {};
  // A path that stat cannot find passes, so a folder that does not exist yet is accepted.
  // Something that exists but is no directory, such as a plain file, is refused.
  if (::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    return "--data-dir " + folder + " is not a folder";
  return {};
}

// Fills `o` from the arguments after the command; "" or what is wrong.
std::string parse(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Both spellings of help become one here, so the table and the branches below know just
    // `--help`.
    std::string a = args[i] == "-h" ? "--help" : args[i];
    // Takes the next argument as the option's value and moves `i` onto it, so the loop does not
    // read it again as an option. Returns false when the option was the last argument. The text
    // itself is not examined here; each branch decides what it accepts.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    // replay takes one bare word as the solution's name. In `replay a b` the "a" is kept and "b"
    // goes on to be refused as an unknown option. Option values do not end up here, because
    // `value` has already stepped over them.
    if (o.command == "replay" && o.solution.empty() && !a.starts_with("-")) {
      o.solution = a;
      continue;
    }
    auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const OptionSpec& s) { return s.name == a; });
    if (option == kOptions.end()) return "unknown option " + a;
    // The option exists but belongs to other commands, which deserves a different message from a
    // misspelling: `check --seed 3` ends here, `check --sed 3` one step earlier.
    if (std::find(option->commands.begin(), option->commands.end(), o.command) == option->commands.end())
      return "groundwork " + o.command + " does not take " + a;
    std::string v;
    if (a == "--help") {
      o.help = true;
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--from-menu") {
      o.fromMenu = true;
    } else if (a == "--until-quiet") {
      o.untilQuiet = true;
    } else if (a == "--data-dir") {
      if (!value(v)) return "--data-dir needs a folder";
      if (std::string bad = checkDataDir(v); !bad.empty()) return bad;
      o.dataDir = v;
    } else if (a == "--content") {
      if (!value(v) || v.empty()) return "--content needs a folder";
      o.content = v;
    } else if (a == "--ads") {
      if (!value(v)) return "--ads needs a settings file";
      o.ads = v;
    } else if (a == "--seed") {
      unsigned n = 0;
      if (!value(v) || !number(v, n)) return "--seed needs a whole number";
      o.seed = n;
    } else if (a == "--frames") {
      // Zero is refused because `frames` uses it for "not given", which leaves the length of the
      // run to its default.
      if (!value(v) || !number(v, o.frames) || o.frames == 0) return "--frames needs a whole number above 0";
    } else if (a == "--scene") {
      if (!value(v) || v.empty()) return "--scene needs a scene name";
      o.scene = v;
    } else if (a == "--level") {
      if (!value(v) || !number(v, o.level) || o.level < 1 || o.level > kLevels)
        return "--level needs a level from 1 to " + std::to_string(kLevels);
    } else if (a == "--script") {
      if (!value(v) || v.empty()) return "--script needs a file";
      o.script = v;
    } else if (a == "--minutes") {
      // Written as `!(x > 0)` so that "nan", which from_chars reads as a number, is turned away as
      // well. "inf" passes that test and is stopped by the upper limit of 1440.
      if (!value(v) || !number(v, o.minutes) || !(o.minutes > 0) || o.minutes > 24 * 60)
        return "--minutes needs a number of minutes above 0 (at most a day)";
    }
  }
  // Combinations are checked after the loop, once every argument is in, so the order of options
  // does not matter: `--level 3 --scene gameplay` is as good as the reverse.
  if (!o.scene.empty() && o.fromMenu) return "give --scene or --from-menu, not both";
  if (o.level && o.scene != kGameplayScene)
    return "--level chooses the level of --scene " + std::string(kGameplayScene) + "; give both";
  // A script is let through without --level because it may set the level itself; whether it does
  // is not checked here. With neither, the scene would have no chosen level to play.
  if (o.scene == kGameplayScene && !o.level && o.script.empty())
    return "the " + std::string(kGameplayScene) +
           " scene plays the level chosen in level selection; give --level N (1 to " + std::to_string(kLevels) +
           ") or a script that sets SelectedLevel";
  return {};
}

// The folder given with --content, else the repository's own.
engine::content::ContentFolder contentFolder(const Options& o) {
  return engine::content::ContentFolder(o.content ? std::filesystem::path(*o.content)
                                                  : engine::content::ContentFolder::defaultRoot());
}

// Adds a plain "s" for any count but one: "0 problems", "1 problem", "2 problems". It suits nouns
// with a regular plural.
std::string counted(std::size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Prints the problems in the order checkContent returns them, then a total with the content
// folder's path. The status depends on whether the list is empty, not on its length.
int check(const Options& o) {
  engine::Engine engine;
  engine::content::ContentFolder folder = contentFolder(o);
  std::vector<std::string> problems = engine::content::checkContent(engine, folder);
  for (auto& p : problems) std::cout << p << '\n';
  std::cout << (problems.empty() ? "all content loads" : counted(problems.size(), "problem")) << " ("
            << folder.root().string() << ")\n";
  return problems.empty() ? 0 : 1;
}

// Turns the options into RunOptions and passes on the status of runHeadless. replay ends here as
// well, with the solution's path filled in as the script.
int run(const Options& o) {
  // Declared outside the `if` so that the scratch folder lasts until this function returns, after
  // runHeadless has finished with it.
  std::optional<app::ScratchDataFolder> scratch;
  if (!o.script.empty() && !o.dataDir) scratch.emplace();
  // Level 0 means none was given. The choice is made through the named script hook before
  // runHeadless loads the scene that plays it, and a refusal counts as a bad option, status 2.
  if (o.level) {
    if (std::string err = engine::content::ScriptHooks::apply("SelectedLevel", engine::Value::makeNumber(o.level));
        !err.empty()) {
      std::cerr << "groundwork run: --level: " << err << '\n';
      return 2;
    }
  }
  engine::content::RunOptions r;
  if (o.content) r.contentRoot = *o.content;
  r.scene = o.scene;
  r.fromMenu = o.fromMenu;
  // This is just a name. The scene behind it comes from addDemoScene, given as `prepare` below, so
  // the two settings belong together.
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
  // clearSinks left no sinks, so a stderr sink is put back for whatever is logged after the run.
  engine::Log::addSink(std::make_shared<engine::StderrSink>());
  return status;
}

// Takes its own copy of the options because it writes the solution's path into `script` before
// calling run. From there a replay is an ordinary scripted run, including the scratch folder when
// no --data-dir was given. Scene and level are still unset then, since parse refuses both options
// for replay.
int replay(Options o) {
  engine::content::ContentFolder folder = contentFolder(o);
  std::vector<std::string> names = folder.solutionNames();
  const std::string where = (folder.root() / "solutions").string();
  if (names.empty()) {
    std::cerr << "groundwork replay: no solutions in " << where << '\n';
    return 1;
  }
  // No name and an unknown name both print the list, but the first is a question answered, status
  // 0, and the second a mistake, status 2. The name has to match an entry exactly.
  if (o.solution.empty() || std::find(names.begin(), names.end(), o.solution) == names.end()) {
    if (!o.solution.empty()) std::cerr << "groundwork replay: no solution \"" << o.solution << "\"\n";
    std::cout << "solutions in " << where << ":\n";
    for (auto& n : names) std::cout << "  " << n << '\n';
    return o.solution.empty() ? 0 : 2;
  }
  // The name is known to be in the folder's list by now, so the path is built from an existing
  // solution.
  o.script = folder.solutionPath(o.solution).string();
  return run(o);
}

int monkey(const Options& o) {
  app::MonkeyOptions m;
  // Without --seed the soak uses 1 rather than a random number, so two plain runs make the same
  // draws.
  m.seed = o.seed.value_or(1);
  m.minutes = o.minutes;
  m.contentRoot = contentFolder(o).root();
  m.offline = o.offline;
  // The soak reports the first error line itself; the game's other lines would drown it.
  engine::Log::clearSinks();
  int status = app::runMonkey(m, std::cout);
  engine::Log::addSink(std::make_shared<engine::StderrSink>());
  return status;
}

// The last line needs no test because main lets just four commands through. A new command needs
// its own line here, or its help would print the text for check.
const char* usageOf(const std::string& command) {
  if (command == "run") return kRunUsage;
  if (command == "replay") return kReplayUsage;
  if (command == "monkey") return kMonkeyUsage;
  return kCheckUsage;
}

}  // namespace

// Sorts out a bare start, general help and `play` first, then parses the options of the headless
// commands. Exit status 2 stands for a bad command line and 1 for an exception that reached the
// handler below; otherwise the command's own status is returned.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Started with nothing, as a player would: the game's window where there is a display.
  const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  // Like DISPLAY above, the variable has to be set and not empty. The null test comes first
  // because getenv returns null for an unset variable.
  const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
  if (args.empty() && (display || wayland)) return app::play({});
  // A bare start without a display also lands here and prints the usage with status 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return 0;
  }
  // `play` gets its arguments unparsed, `--help` among them, and runs outside the try block below.
  if (args[0] == "play") return app::play({args.begin() + 1, args.end()});
  Options o;
  o.command = args[0];
  if (o.command != "run" && o.command != "replay" && o.command != "check" && o.command != "monkey") {
    std::cerr << "groundwork: unknown command \"" << o.command << "\"\n\n" << kUsage;
    return 2;
  }
  // Parsing comes before the help test, so a bad option is reported even when --help stands beside
  // it. Neither path has touched the data folder or registered a type yet.
  if (std::string err = parse({args.begin() + 1, args.end()}, o); !err.empty()) {
    std::cerr << "groundwork " << o.command << ": " << err << " (see groundwork " << o.command << " --help)\n";
    return 2;
  }
  if (o.help) {
    std::cout << usageOf(o.command);
    return 0;
  }
  try {
    // The data folder is chosen before types are registered and commands start, so that they find
    // the player's choice rather than the default.
    if (o.dataDir) engine::device::DataDir::set(*o.dataDir);
    engine::content::registerEngineTypes();
    game::registerTypes();
    // All three registrations come before the dispatch because each command loads or plays scenes
    // made of these types. The demo's types are needed when run falls back to its built-in scene.
    app::registerDemoTypes();
    if (o.command == "replay") return replay(o);
    if (o.command == "monkey") return monkey(o);
    return o.command == "run" ? run(o) : check(o);
  } catch (const std::exception& e) {
    // Whatever escapes, say what it is rather than abort.
    std::cerr << "groundwork " << o.command << ": " << e.what() << '\n';
    return 1;
  }
}
