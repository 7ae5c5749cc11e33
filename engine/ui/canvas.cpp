#include "engine/ui/canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/detail/enabled_field.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"

namespace engine::ui {

// A new canvas can change which canvas is the root of the rects below it.
Canvas::Canvas() { detail::layoutChanged(); }

float Canvas::scaleFactor() const {
  if (referenceSize.x <= 0 || referenceSize.y <= 0) return 1;
  const Screen& shown = Screen::get();
  const ScaledFor now{std::bit_cast<std::uint32_t>(referenceSize.x), std::bit_cast<std::uint32_t>(referenceSize.y),
                      std::bit_cast<std::uint32_t>(match), shown.width(), shown.height()};
  if (now == scaledFor_) return scale_;
  Vec2 screen = shown.size();
  // Blend in log space so that matching halfway between a wide and a tall screen scales
  // both by the same factor.
  float byWidth = std::log2(screen.x / referenceSize.x);
  float byHeight = std::log2(screen.y / referenceSize.y);
  float m = std::clamp(match, 0.0f, 1.0f);
  scale_ = std::exp2(byWidth + (byHeight - byWidth) * m);
  scaledFor_ = now;
  return scale_;
}

bool Canvas::isRoot() const {
  GameObject* parent = gameObject().parent();
  return !parent || !parent->getComponentInParent<Canvas>();
}

void Canvas::attachToSystems() { Input::get().addCanvas(*this); }
void Canvas::detachFromSystems() { Input::get().removeCanvas(*this); }

void Canvas::describe(TypeBuilder<Canvas>& t) {
  detail::enabledField(t);
  t.field("sortOrder", &Canvas::sortOrder)
      .field("referenceSize", &Canvas::referenceSize)
      // [0, 0] means screen pixels; a single zero side would quietly mean the same.
      .check([](const Value& v) {
        bool bothZero = v.kind == Value::Kind::Array && v.items.size() == 2 &&
                        v.items[0].kind == Value::Kind::Number && v.items[0].number == 0 &&
                        v.items[1].kind == Value::Kind::Number && v.items[1].number == 0;
        std::string err = bothZero ? "" : positiveNumbers(v);
        return err.empty() ? err : err + " (write [0, 0] for a canvas laid out in screen pixels)";
      })
      .field("match", &Canvas::match);
}

}  // namespace engine::ui
