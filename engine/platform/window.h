// The desktop window: an SDL2 window with an OpenGL 3.3 core context.
#pragma once

#include <stdexcept>
#include <string>

struct SDL_Window;

namespace engine::platform {

// There is no display to open a window on.
class NoDisplay : public std::runtime_error {
 public:
  NoDisplay() : std::runtime_error("no display: use `groundwork run` for headless play") {}
};

// The window opened but OpenGL 3.3 core is not to be had; the message says what there is.
class OpenGlTooOld : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WindowOptions {
  std::string title = "Groundwork";
  int width = 1280;  // window size in screen coordinates
  int height = 720;
  bool hidden = false;  // benchmarks and tests under a virtual display
  bool vsync = true;
};

class Window {
 public:
  explicit Window(const WindowOptions& options = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The drawable's size in pixels (larger than the window's on a high-density screen).
  int pixelWidth() const;
  int pixelHeight() const;
  // The window's size in the coordinates its mouse and touch events come in.
  int width() const;
  int height() const;

  void toggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  // Shows what was drawn since the last swap.
  void swap();

  SDL_Window* handle() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
};

}  // namespace engine::platform
