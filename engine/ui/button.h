// A pressable widget: a press and a release over it, while it is interactable, is a click.
#pragma once

#include "engine/core/describe.h"
#include "engine/core/event.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer_target.h"

namespace engine::ui {

class Button final : public PointerTarget {
 public:
  // A button that is not interactable still takes the pointer (it is not see-through);
  // it just does nothing.
  bool interactable = true;
  // The button's picture; when none is set by the time the button is created, the Image
  // on its own object.
  Ref<Image> image;
  Event<> onClick{this, "onClick"};

  // A pointer pressed it and has not let go or moved off to a scroll list.
  bool held() const { return held_; }

  void onCreate() override;
  void onDisable() override { held_ = false; }
  void pointerPressed(const PointerEvent& e) override;
  void pointerReleased(const PointerEvent& e, bool over) override;
  void pointerCancelled() override { held_ = false; }

  static void describe(TypeBuilder<Button>& t);

 private:
  bool held_ = false;
};

}  // namespace engine::ui
