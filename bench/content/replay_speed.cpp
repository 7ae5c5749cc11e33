// Every level solution in the content folder replayed back to back in one process, as the
// replay command plays them; prints how many game seconds pass per wall second in total.
//   RESULT solutions=N game_s=... wall_s=... game_s_per_wall_s=...
// A solution that fails is named on stderr; one that does not run at all makes it exit 1.
#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "app/scratch_folder.h"
#include "engine/content/content_folder.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/core/log.h"
#include "game/panels/register.h"

int main() {
  engine::Log::clearSinks();
  engine::content::registerEngineTypes();
  game::registerTypes();
  engine::content::ContentFolder folder(engine::content::ContentFolder::defaultRoot());
  const std::regex ended(R"(run ended after \d+ frames \(([0-9.]+) s unscaled, ([0-9.]+) s game\))");
  double game = 0;
  int count = 0, failed = 0;
  auto start = std::chrono::steady_clock::now();
  std::optional<app::ScratchDataFolder> data;
  std::string dataOf;  // the solution whose data folder `data` is
  for (const std::string& name : folder.solutionNames()) {
    // Each solution plays on a fresh data folder, as its test does; one named after another
    // with "_return" is that one's second start and plays on what it left.
    if (!(name.ends_with("_return") && name == dataOf + "_return")) {
      data.reset();
      data.emplace();
      dataOf = name;
    }
    engine::content::RunOptions run;
    run.contentRoot = folder.root();
    run.script = folder.solutionPath(name);
    run.useDataFolder = true;
    std::ostringstream transcript;
    int status = engine::content::runHeadless(run, transcript);
    std::smatch m;
    std::string text = transcript.str();
    if (!std::regex_search(text, m, ended)) {
      std::fprintf(stderr, "solution %s did not run\n", name.c_str());
      ++failed;
      continue;
    }
    if (status != 0) {
      std::fprintf(stderr, "solution %s ended with status %d:\n%s", name.c_str(), status, text.c_str());
      ++failed;
    }
    game += std::stod(m[2].str());
    ++count;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("RESULT solutions=%d game_s=%.1f wall_s=%.3f game_s_per_wall_s=%.0f\n", count, game, wall, game / wall);
  return failed ? 1 : 0;
}
