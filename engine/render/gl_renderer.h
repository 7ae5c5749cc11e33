// The desktop's OpenGL 3.3 renderer: draws what the current engine's scenes hold.
//
// Each draw, in this order: the sky; the sun's shadow map from every MeshRenderer that
// casts; the meshes lit by the sun (opaque ones first, then transparent ones far to near);
// particles as camera-facing billboards; then the root canvases from the lowest sort order
// up (equal orders: the canvas made first underneath), each in hierarchy pre-order, as
// pointer input sees them. Pictures are PNG files named after the picture, in the pictures
// folder; one that is missing is reported once, naming the file, and drawn as plain colour.
//
// Needs a current OpenGL 3.3 core context (the platform window makes one). Headless runs
// never make a renderer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class Engine;
}
namespace engine::ui {
class Slider;
}

namespace engine::render {

// The renderer cannot start: a missing font, a shader the driver refuses.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// RGBA, 8 bits a channel, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Writes `picture` as a PNG file; throws std::runtime_error naming the file.
void writePng(const std::filesystem::path& file, const Picture& picture);

struct GlRendererOptions {
  std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::filesystem::path pictures;  // folder of NAME.png files
  int shadowMapSize = 1024;        // texels a side
};

class GlRenderer {
 public:
  explicit GlRenderer(GlRendererOptions options);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws `engine`'s scenes into a viewport of `width` x `height` pixels.
  void draw(Engine& engine, int width, int height);
  // What the last draw left in the frame buffer.
  Picture readPixels(int width, int height) const;
  // CPU seconds the last draw spent on this thread handing its work to the driver (waits
  // for the driver's own threads do not count).
  double lastSubmitSeconds() const;
  // The slider the gamepad moves, drawn with a highlight; empty for none.
  void setHighlighted(Ref<ui::Slider> slider);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace engine::render
