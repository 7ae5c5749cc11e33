// The screen (or window) size in pixels: origin at the bottom-left corner, y upwards.
#pragma once

#include "engine/core/math.h"
#include "engine/core/system.h"

namespace engine::ui {

class Screen final : public System {
 public:
  // The current engine's screen.
  static Screen& get();

  int width() const { return width_; }
  int height() const { return height_; }
  Vec2 size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  // Throws std::invalid_argument for a size that is not positive.
  void setSize(int width, int height);

 private:
  int width_ = 1920;
  int height_ = 1080;
};

}  // namespace engine::ui
