// Something drawn on a canvas: an Image or a Text. A graphic marked as a raycast target
// takes the pointer events at its rectangle, so nothing beneath it sees them.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine::ui {

class Graphic : public Component {
 public:
  Color color{};
  bool raycastTarget = true;
};

}  // namespace engine::ui
