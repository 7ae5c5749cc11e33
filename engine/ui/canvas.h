// Root of a user-interface tree; a root canvas covers the whole screen. Switching a canvas
// off hides its widgets and takes them out of pointer input; canvases with a higher sort
// order lie above the others. A canvas inside another only groups widgets that can be
// switched off together; it is drawn in its place in the outer canvas.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::ui {

class Canvas final : public Component {
 public:
  Canvas();

  int sortOrder = 0;
  // Layout size the widgets were placed for, in canvas units; {0, 0} places them in screen
  // pixels. Otherwise the canvas scales to the screen, matching width (match 0), height
  // (match 1) or a blend between them.
  Vec2 referenceSize{};
  float match = 0;

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // Nested canvases group their widgets; only a canvas with no canvas above it is a root.
  bool isRoot() const;

  static void describe(TypeBuilder<Canvas>& t);

 private:
  void attachToSystems() final;
  void detachFromSystems() final;

  // The last factor worked out and what it was worked out from, as bits: a rect placed on
  // the canvas reads it whenever it moves, and it takes three calls into the maths library.
  // No screen is 0 pixels wide, so the first read always works it out.
  struct ScaledFor {
    std::uint32_t referenceX = 0, referenceY = 0, match = 0;
    int screenWidth = 0, screenHeight = 0;
    friend bool operator==(const ScaledFor&, const ScaledFor&) = default;
  };
  mutable ScaledFor scaledFor_;
  mutable float scale_ = 1;
};

}  // namespace engine::ui
