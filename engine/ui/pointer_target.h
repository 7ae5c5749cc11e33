// Base of widgets that take pointer presses and drags (buttons, sliders, scroll lists, and
// other modules' own controls). Input calls these inside the engine's error containment.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine::ui {

struct PointerEvent {
  int pointer = 0;
  Vec2 position{};       // screen pixels
  Vec2 delta{};          // since the previous event of this gesture
  Vec2 pressPosition{};  // where the gesture began
};

class PointerTarget : public Component {
 public:
  // True for widgets that follow the pointer from the press on (sliders, scroll lists).
  // Other widgets hand a drag that goes past the threshold to a dragging widget above them.
  virtual bool takesDrag() const { return false; }

  virtual void pointerPressed(const PointerEvent& /*e*/) {}
  virtual void pointerDragged(const PointerEvent& /*e*/) {}
  // `over`: the release happened over this widget.
  virtual void pointerReleased(const PointerEvent& /*e*/, bool /*over*/) {}
  // A scroll list above took the gesture; no release follows.
  virtual void pointerCancelled() {}
};

}  // namespace engine::ui
