/*
 * Owns the SDL window and its OpenGL context. The constructor starts SDL's video, makes the
 * window, then the context, and throws NoDisplay or OpenGlTooOld when a stage fails; a constructed
 * Window therefore has both. The other methods ask SDL for sizes, switch full screen and show the
 * finished frame.
 */
#include "engine/platform/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace engine::platform {

Window::Window(const WindowOptions& options) {
  // Touch screens report fingers as pointers of their own; SDL's made-up mouse events would
  // press everything twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The same in the other direction: a mouse click must not arrive as a finger as well.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw NoDisplay();
  // Without a display SDL falls back to drawing off screen, where nobody could play; that
  // only counts when asked for by name.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // With SDL_VIDEODRIVER=offscreen the offscreen driver is accepted; with the variable unset it
  // counts as having no display.
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw NoDisplay();
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, flags);
  if (!window_) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw OpenGlTooOld("the window cannot open with OpenGL 3.3 core (" + why +
                       "); update the graphics driver, or use `groundwork run` for headless play");
  }
  context_ = SDL_GL_CreateContext(window_);
  // The version is major times 10 plus minor, so 3.3 reads as 33. It needs a current context,
  // which SDL_GL_CreateContext leaves in place.
  int version = context_ ? epoxy_gl_version() : 0;
  if (!context_ || version < 33) {
    std::string why = context_ ? "the driver offers OpenGL " + std::to_string(version / 10) + "." +
                                     std::to_string(version % 10)
                               : std::string(SDL_GetError());
    // The destructor does not run when a constructor throws, so what was made so far is undone
    // here by hand.
    if (context_) SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw OpenGlTooOld("Groundwork needs OpenGL 3.3 core, but " + why +
                       "; update the graphics driver, or use `groundwork run` for headless play");
  }
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
}

Window::~Window() {
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Counts pixels, while width and height count window units. On a high-density display a window 800
// units wide may have 1600 pixels.
int Window::pixelWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int Window::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

int Window::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

void Window::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  // Takes the desktop's own resolution and leaves the display mode alone.
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::swap() { SDL_GL_SwapWindow(window_); }

}  // namespace engine::platform
