// A value between `minValue` and `maxValue` set by pressing and dragging along the
// slider's rectangle. The pointer's place maps linearly onto the range; at or beyond an
// end the value is exactly that end's value.
#pragma once

#include "engine/core/describe.h"
#include "engine/core/event.h"
#include "engine/ui/pointer_target.h"

namespace engine::ui {

class Slider final : public PointerTarget {
 public:
  enum class Direction { LeftToRight, BottomToTop };

  float minValue = 0;
  float maxValue = 1;
  Direction direction = Direction::LeftToRight;
  bool interactable = true;

  // Press and release (wherever the pointer is let go) while interactable, and every
  // change of value, whether from the pointer or from setValue.
  Event<> onPointerDown{this, "onPointerDown"};
  Event<> onPointerUp{this, "onPointerUp"};
  Event<float> onValueChanged{this, "onValueChanged"};

  // The value, held within the range.
  float value() const;
  // Holds `v` within the range; reports a change through onValueChanged.
  void setValue(float v);
  // The same without the report (scene loading, resets that must stay silent).
  void setValueWithoutNotify(float v);

  bool held() const { return held_; }
  // The value a pointer at `screen` selects, and the screen point that selects `v`.
  float valueAt(Vec2 screen) const;
  Vec2 screenPointFor(float v) const;

  bool takesDrag() const override { return true; }
  void pointerPressed(const PointerEvent& e) override;
  void pointerDragged(const PointerEvent& e) override;
  void pointerReleased(const PointerEvent& e, bool over) override;
  void onDisable() override { held_ = false; }

  static void describe(TypeBuilder<Slider>& t);

 private:
  float low() const { return minValue < maxValue ? minValue : maxValue; }
  float high() const { return minValue < maxValue ? maxValue : minValue; }
  float value_ = 0;
  bool held_ = false;
};

}  // namespace engine::ui
