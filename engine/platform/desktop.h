// The desktop front end of one engine: its window, the OpenGL renderer drawing in the
// render phase, sound through the audio device, and the window's input turned into the
// engine's pointer and key input.
//
// Input: the mouse is pointer 0 and each touch finger a pointer of its own (1 and up), so a
// pedal and a slider can be held at once. Arrows and WASD drive, Space brakes, Escape is the
// back key, F11 switches full screen. A gamepad (SDL's game controller mapping) drives with
// the left stick and the triggers (A brakes), moves the selected slider with the right
// stick (the shoulder buttons select the previous or next slider on the screen), clicks
// the pause button with Start, and is the back key with B. The gamepad's slider moves are
// pointer gestures of their own (pointer 9), so they reach the game as a finger's would.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/platform/window.h"
#include "engine/render/gl_renderer.h"
#include "engine/ui/input.h"

namespace engine {
class Engine;
}
namespace engine::ui {
class Slider;
}

namespace engine::platform {

class SessionRecorder;

struct DesktopOptions {
  WindowOptions window;
  std::filesystem::path pictures;  // folder of the canvases' and materials' PNG pictures
  bool sound = true;
};

class Desktop {
 public:
  // Fingers are pointers 1 to kLastFinger; Start's click is pointer 8.
  static constexpr int kLastFinger = 7;
  static constexpr int kGamepadPointer = 9;

  // Throws NoDisplay, OpenGlTooOld or render::RenderError.
  Desktop(Engine& engine, DesktopOptions options);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Hands the window's events to the engine's input for the next frame; false once the
  // player has closed the window.
  bool pollEvents();
  // Frames draw in the render phase while this is on; off skips drawing (catching up).
  void setDrawing(bool drawing) { drawing_ = drawing; }
  // Keeps a picture of the next frame drawn; with a file, also writes it there as PNG.
  void captureNextFrame(std::optional<std::filesystem::path> file = std::nullopt);
  // The same for the first frame drawn at or after `seconds` of game time.
  void captureAtGameTime(double seconds, std::filesystem::path file);
  // The picture kept by the last capture, once that frame has been drawn.
  const std::optional<render::Picture>& captured() const { return captured_; }
  // The session's input also goes to `recorder` (nullptr: to none); the screen keeps its
  // size from then on, so the recorded points stay in one screen.
  void record(SessionRecorder* recorder);
  // Keeps the engine's screen at its size whatever the window's (the canvases stretch to
  // the window): for scripts, whose points are in their own screen's pixels.
  void holdScreenSize() { screenHeld_ = true; }

  Window& window() { return *window_; }
  render::GlRenderer& renderer() { return *renderer_; }
  // The window point (window coordinates, origin top-left) that shows screen pixel `screen`.
  Vec2 windowPoint(Vec2 screen) const;

 private:
  void draw();
  void syncScreenSize();
  Vec2 screenPoint(float windowX, float windowY) const;
  void down(int pointer, Vec2 at);
  void move(int pointer, Vec2 at);
  void up(int pointer, Vec2 at);
  void key(ui::Key key, bool down);
  void gamepadFrame();
  void gamepadButton(int button);
  void selectSlider(int step);
  int fingerPointer(long long finger, bool pressing);

  Engine& engine_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<render::GlRenderer> renderer_;
  SessionRecorder* recorder_ = nullptr;
  bool drawing_ = true;
  bool capturePending_ = false;
  std::optional<std::filesystem::path> captureFile_;
  std::optional<render::Picture> captured_;
  std::optional<double> captureAt_;
  std::map<long long, int> fingers_;  // touch finger -> pointer
  bool mouseDown_ = false;
  bool screenHeld_ = false;

  void* gamepad_ = nullptr;  // SDL_GameController
  bool gamepadReady_ = false;
  bool gamepadDrove_ = false;
  Ref<ui::Slider> selected_;
  bool gamepadSliding_ = false;
  float gamepadValue_ = 0;
};

}  // namespace engine::platform
