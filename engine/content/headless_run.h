// A headless run: load a scene, play an input script on the virtual clock, and write a
// transcript of log lines (with frame number and game time), scene switches, steps and
// failed expectations. What `groundwork run` does, callable from tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "engine/content/content_folder.h"

namespace engine {
class Engine;
}

namespace engine::content {

struct RunOptions {
  std::filesystem::path contentRoot = ContentFolder::defaultRoot();
  std::string scene;             // this scene; else the script's; else `fallbackScene`
  bool fromMenu = false;         // the build list's scene 0, whatever the script says
  std::string fallbackScene;     // empty: the build list's scene 0
  std::filesystem::path script;  // empty: no script
  // Frames to run; 0: until the script has ended (600 frames without a script). With
  // `untilQuiet`, the run may end sooner.
  std::uint64_t frames = 0;
  // After the script, go on until no log line has been written for two seconds.
  bool untilQuiet = false;
  bool offline = false;  // the device starts without a network
  std::optional<unsigned> seed;  // for std::rand and the ad network's draws (1 when not given)
  std::filesystem::path adsFile;  // the ad network's settings; empty: the content's ads.json
  // Preferences in the data folder's file (the game's own); else in memory.
  bool useDataFolder = false;
  // Called with the new engine before anything loads: code scenes and the like.
  std::function<void(Engine&)> prepare;
  // Called with the engine at the end of the run, however it ends, while the engine lives.
  std::function<void(Engine&)> finish;

  // The desktop window's frame in place of Engine::frame() (its events, the frame, drawing,
  // pacing); false once the player has closed the window, which ends the run.
  std::function<bool(Engine&)> frame;
  // Go on after the script until the game quits or the window closes, not 600 frames.
  bool untilClosed = false;
  // Takes a screenshot step's picture; without it (headless) the step is noted and skipped.
  std::function<void(const std::filesystem::path&)> screenshot;
};

// Exit status: 0 when the scene loaded and every step and expectation held; 1 when one
// failed, a wait or the frame limit ran out first, the scene did not load, or an error line
// was written that the script does not wait for or expect; 2 for an unusable script.
int runHeadless(const RunOptions& options, std::ostream& transcript);

}  // namespace engine::content
