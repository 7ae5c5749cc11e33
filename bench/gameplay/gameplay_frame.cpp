// The whole gameplay scene (every level slot, one active) timed frame by frame while the
// busiest level of each machine is played by its recorded solution: driving with the
// joints moving, material pieces growing, road patches pressing. Only frames in which the
// game clock moves count (the story panel's frozen frames are not play). One line a machine:
//   RESULT machine=NAME p50_us=... p99_us=... rss_mb=... load_ms=...
// rss_mb is the process's peak resident size so far; load_ms the gameplay scene's load
// (parse, build, activate) for that level, in an engine of its own. Exit status 1 when a
// solution does not pass, since its frames would not be the level's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/scratch_folder.h"
#include "engine/content/content_folder.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/content/scene_files.h"
#include "engine/content/script.h"
#include "engine/content/script_hooks.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scenes.h"
#include "engine/device/prefs.h"
#include "game/panels/register.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Machine {
  const char* name;
  const char* solution;  // its busiest level
};

// Loader: the most marked places; Excavator: scooping and dropping cement; Crane: the
// most loads on the hook; Forklift: the most planks; Dumper: the thrown material growing;
// Road roller: the most road patches.
constexpr Machine kMachines[] = {
    {"Loader", "loader_level5"},       {"Excavator", "excavator_level3"}, {"Crane", "crane_level4"},
    {"Forklift", "forklift_level5"},   {"Dumper", "dumper_level5"},       {"Road roller", "roller_level5"},
};

double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  auto at = values.begin() + static_cast<std::ptrdiff_t>(p * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// The gameplay scene loaded as the solution's set-up has it (the machine and level chosen).
double loadMs(const engine::content::ContentFolder& folder, const engine::content::Script& script) {
  engine::Engine engine;
  engine::content::useContentFolder(engine, folder);
  for (auto& [key, value] : script.prefs) engine::device::Prefs::setInt(key, value);
  for (auto& [name, value] : script.values) engine::content::ScriptHooks::apply(name, value);
  auto start = Clock::now();
  bool loaded = engine.scenes().loadNow("gameplay");
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return loaded ? ms : -1;
}

}  // namespace

int main() {
  engine::Log::clearSinks();
  engine::content::registerEngineTypes();
  game::registerTypes();
  engine::content::ContentFolder folder(engine::content::ContentFolder::defaultRoot());
  int failed = 0;
  for (const Machine& machine : kMachines) {
    std::filesystem::path path = folder.solutionPath(machine.solution);
    engine::content::Script script = engine::content::readScript(path);
    double load = loadMs(folder, script);

    std::vector<double> frames;
    frames.reserve(1 << 14);
    app::ScratchDataFolder data;
    engine::content::RunOptions run;
    run.contentRoot = folder.root();
    run.script = path;
    run.useDataFolder = true;
    run.frame = [&frames](engine::Engine& engine) {
      double before = engine.time().time();
      auto start = Clock::now();
      engine.frame();
      double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (engine.time().time() != before) frames.push_back(us);
      return true;
    };
    std::ostringstream transcript;
    if (int status = engine::content::runHeadless(run, transcript); status != 0 || load < 0) {
      std::fprintf(stderr, "%s: %s did not pass (status %d):\n%s", machine.name, machine.solution, status,
                   transcript.str().c_str());
      ++failed;
      continue;
    }
    std::printf("RESULT machine=%s p50_us=%.1f p99_us=%.1f rss_mb=%.1f load_ms=%.2f\n", machine.name,
                percentile(frames, 0.50), percentile(frames, 0.99), peakRssMb(), load);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
