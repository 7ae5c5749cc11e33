/*
 * Changes the screen size: a refused size leaves the old one in place, and an accepted one raises
 * the layout epoch, because rects do not compare the screen size themselves.
 */
#include "engine/ui/screen.h"

#include <stdexcept>
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/rect.h"

namespace engine::ui {

Screen& Screen::get() { return Engine::current().system<Screen>(); }

void Screen::setSize(int width, int height) {
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("screen size must be positive, got " + std::to_string(width) + " x " +
                                std::to_string(height));
  width_ = width;
  height_ = height;
  detail::layoutChanged();
}

}  // namespace engine::ui
