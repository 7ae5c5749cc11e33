// Frame times of the desktop window: level 1 of the loader played from its recorded
// solution at 1280x720, every frame drawn and shown, unpaced. Run it under a virtual display
// with Mesa's software renderer (it starts one through xvfb-run when there is no display):
//
//   build-release/bench/desktop_frame
//
// Prints the median and 99th-percentile frame times (events, the frame, drawing and the
// swap) and the median CPU time the renderer takes to hand a frame to the driver, then
//   RESULT width=1280 height=720 p50_ms=... p99_ms=... cpu_submit_ms=...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/content_folder.h"
#include "engine/content/headless_run.h"
#include "engine/content/register_types.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/desktop.h"
#include "game/panels/register.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr std::uint64_t kWarmUp = 30;  // frames before measuring: first pictures, first shaders
constexpr std::uint64_t kFrames = 630;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("GROUNDWORK_BENCH_NO_XVFB")) {
    // Under a virtual display of its own, with the software renderer.
    setenv("GROUNDWORK_BENCH_NO_XVFB", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1280x720x24 -noreset")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("desktop_frame: xvfb-run (install xvfb, or run with a display)");
    return 1;
  }
  engine::content::registerEngineTypes();
  game::registerTypes();
  engine::Log::clearSinks();

  std::vector<double> frameMs, submitMs;
  std::unique_ptr<engine::platform::Desktop> desktop;
  auto last = std::chrono::steady_clock::now();
  engine::content::RunOptions r;
  r.script = engine::content::ContentFolder::defaultRoot() / "solutions" / "loader_level1.json";
  r.frames = kFrames;
  r.untilClosed = true;
  r.prepare = [&](engine::Engine& e) {
    engine::platform::DesktopOptions d;
    d.window.width = kWidth;
    d.window.height = kHeight;
    d.window.vsync = false;
    d.sound = false;
    d.pictures = engine::content::ContentFolder::defaultRoot() / "pictures";
    desktop = std::make_unique<engine::platform::Desktop>(e, d);
  };
  r.frame = [&](engine::Engine& e) {
    if (!desktop->pollEvents()) return false;
    e.frame();
    auto now = std::chrono::steady_clock::now();
    if (e.frameCount() > kWarmUp) {
      frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      submitMs.push_back(desktop->renderer().lastSubmitSeconds() * 1000);
    }
    last = now;
    return true;
  };
  r.finish = [&](engine::Engine&) { desktop.reset(); };
  std::ostringstream transcript;
  int status = 0;
  try {
    status = engine::content::runHeadless(r, transcript);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "desktop_frame: %s\n", e.what());
    return 1;
  }
  if (frameMs.empty()) {
    std::fprintf(stderr, "desktop_frame: no frames were drawn (status %d)\n%s", status, transcript.str().c_str());
    return 1;
  }
  double p50 = percentile(frameMs, 0.5), p99 = percentile(frameMs, 0.99), submit = percentile(submitMs, 0.5);
  std::printf("%zu frames of loader level 1 at %dx%d: frame p50 %.2f ms, p99 %.2f ms; render submission p50 %.3f ms\n",
              frameMs.size(), kWidth, kHeight, p50, p99, submit);
  std::printf("RESULT width=%d height=%d p50_ms=%.2f p99_ms=%.2f cpu_submit_ms=%.3f\n", kWidth, kHeight, p50, p99,
              submit);
  return 0;
}
