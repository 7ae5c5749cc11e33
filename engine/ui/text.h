// A text label. Labels let the pointer through unless marked as raycast targets, so the
// caption of a button never gets in the button's way.
#pragma once

#include <string>

#include "engine/core/describe.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

class Text final : public Graphic {
 public:
  Text() { raycastTarget = false; }

  std::string text;
  int fontSize = 32;  // pixels at canvas scale 1

  static void describe(TypeBuilder<Text>& t);
};

}  // namespace engine::ui
