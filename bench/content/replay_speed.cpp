// Every level solution in the content folder replayed back to back in one process, as the
// replay command plays them; prints how many game seconds pass per wall second in total.
//   RESULT solutions=N game_s=... wall_s=... game_s_per_wall_s=...
// and where the wall time went, so a change can be placed:
//   PARTS frames=N frame_s=... frame_us=... switch_frames=N switch_s=... other_s=...
// (frame_s: frames that stayed in their scene; switch_s: frames that ended in a scene
// switch, which loads the next scene; other_s: the rest, chiefly each run's first load.
// A frame's time runs from the end of the one before it in the same run, so the runner's
// steps between frames count with the frame they lead to: one clock read a frame, as a
// second would cost more than some frames' work. That read is the processor's time-stamp
// counter where there is one: the system clock costs about 30 ns a read in a virtual
// machine, a tenth of some frames, and the counter a third of that. Its ticks are turned
// into seconds against the steady clock over the whole run.)
// A solution that fails is named on stderr with its transcript, and makes it exit 1.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "app/scratch_folder.h"
#include "engine/content/content_folder.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/panels/register.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {
// A count that grows at a steady rate, cheap to read.
std::uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}
}  // namespace

int main() {
  engine::Log::clearSinks();
  engine::content::registerEngineTypes();
  game::registerTypes();
  engine::content::ContentFolder folder(engine::content::ContentFolder::defaultRoot());
  double game = 0;
  int count = 0, failed = 0;
  using Clock = std::chrono::steady_clock;
  std::uint64_t frameTicks = 0, switchTicks = 0;
  long frames = 0, switches = 0;
  const auto start = Clock::now();
  const std::uint64_t startTicks = ticks();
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
    std::optional<std::uint64_t> lastEnd;  // of this run's last frame
    run.frame = [&](engine::Engine& engine) {
      const engine::Scene* before = &engine.activeScene();
      const std::uint64_t began = lastEnd ? *lastEnd : ticks();
      engine.frame();
      lastEnd = ticks();
      const std::uint64_t took = *lastEnd - began;
      if (&engine.activeScene() == before) {
        frameTicks += took;
        ++frames;
      } else {
        switchTicks += took;
        ++switches;
      }
      return true;
    };
    std::ostringstream transcript;
    int status = engine::content::runHeadless(run, transcript);
    // The closing line: "run ended after N frames (R s unscaled, G s game): ...".
    const std::string text = transcript.str();
    const std::size_t line = text.rfind("run ended after ");
    const std::size_t at = line == std::string::npos ? line : text.find(" s unscaled, ", line);
    if (at == std::string::npos) {
      std::fprintf(stderr, "solution %s did not run\n", name.c_str());
      ++failed;
      continue;
    }
    if (status != 0) {
      std::fprintf(stderr, "solution %s ended with status %d:\n%s", name.c_str(), status, text.c_str());
      ++failed;
    }
    game += std::strtod(text.c_str() + at + 13, nullptr);
    ++count;
  }
  const std::uint64_t endTicks = ticks();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double secondsPerTick = endTicks > startTicks ? wall / static_cast<double>(endTicks - startTicks) : 0.0;
  const double frameSeconds = static_cast<double>(frameTicks) * secondsPerTick;
  const double switchSeconds = static_cast<double>(switchTicks) * secondsPerTick;
  // A folder without solutions measures nothing; a zero speed must not pass for a result.
  if (count == 0 && failed == 0) {
    std::fprintf(stderr, "no level solutions in %s\n", (folder.root() / "solutions").c_str());
    return 1;
  }
  std::printf("RESULT solutions=%d game_s=%.1f wall_s=%.3f game_s_per_wall_s=%.0f\n", count, game, wall, game / wall);
  std::printf("PARTS frames=%ld frame_s=%.3f frame_us=%.2f switch_frames=%ld switch_s=%.3f other_s=%.3f\n", frames,
              frameSeconds, frames ? frameSeconds / static_cast<double>(frames) * 1e6 : 0.0, switches, switchSeconds,
              wall - frameSeconds - switchSeconds);
  return failed ? 1 : 0;
}
