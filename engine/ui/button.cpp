/*
 * Turns a press and its release into one onClick, provided the button was interactable at both
 * moments and nothing cleared held_ in between.
 */
#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/ui/detail/enabled_field.h"

namespace engine::ui {

void Button::onCreate() {
  if (!image) image = gameObject().getComponent<Image>();
}

void Button::pointerPressed(const PointerEvent&) { held_ = interactable; }

void Button::pointerReleased(const PointerEvent&, bool over) {
  bool wasHeld = held_;
  // Cleared before onClick runs, so its handlers see held() as false.
  held_ = false;
  if (wasHeld && over && interactable) onClick.invoke();
}

void Button::describe(TypeBuilder<Button>& t) {
  detail::enabledField(t);
  t.field("interactable", &Button::interactable)
      .field("image", &Button::image)
      .field("onClick", &Button::onClick);
}

}  // namespace engine::ui
