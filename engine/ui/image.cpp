#include "engine/ui/image.h"

#include <algorithm>

#include "engine/ui/detail/enabled_field.h"
#include "engine/ui/text.h"

namespace engine::ui {
namespace {
// The fields every graphic shares; the member pointers name the derived type for the builder.
template <class T>
void graphicFields(TypeBuilder<T>& t) {
  t.field("color", static_cast<Color T::*>(&Graphic::color))
      .field("raycastTarget", static_cast<bool T::*>(&Graphic::raycastTarget));
}
}  // namespace

void Image::setFillAmount(float amount) {
  // NaN fails both comparisons of clamp; keep the bar's last sensible value instead.
  if (amount != amount) return;
  fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Image::describe(TypeBuilder<Image>& t) {
  detail::enabledField(t);
  graphicFields(t);
  t.field("picture", &Image::picture).property("fillAmount", &Image::fillAmount, &Image::setFillAmount);
}

void Text::describe(TypeBuilder<Text>& t) {
  detail::enabledField(t);
  graphicFields(t);
  t.field("text", &Text::text).field("fontSize", &Text::fontSize);
}

}  // namespace engine::ui
