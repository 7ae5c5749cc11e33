#include "engine/ui/slider.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/detail/enabled_field.h"
#include "engine/ui/rect.h"

namespace engine::ui {
namespace {

// The slider's rectangle along its direction: where the range starts and ends on screen.
struct Track {
  float start, end, across;
};

Track trackOf(const Slider& s) {
  const Rect* rect = rectOf(s.gameObject());
  if (!rect) throw MissingReference("the slider on \"" + s.gameObject().path() + "\" has no Rect");
  ScreenRect r = rect->screenRect();
  if (s.direction == Slider::Direction::LeftToRight) return {r.x, r.right(), r.centre().y};
  return {r.y, r.top(), r.centre().x};
}

}  // namespace

float Slider::value() const { return std::clamp(value_, low(), high()); }

void Slider::setValueWithoutNotify(float v) {
  if (v != v) return;  // NaN
  // Held within the range when read, so a scene may give the value before the range.
  value_ = v;
}

void Slider::setValue(float v) {
  float before = value();
  setValueWithoutNotify(v);
  if (value() != before) onValueChanged.invoke(value());
}

float Slider::valueAt(Vec2 screen) const {
  Track t = trackOf(*this);
  float along = direction == Direction::LeftToRight ? screen.x : screen.y;
  // The ends report their values exactly: controls compare against them for equality.
  if (along <= t.start) return minValue;
  if (along >= t.end) return maxValue;
  return minValue + (maxValue - minValue) * ((along - t.start) / (t.end - t.start));
}

Vec2 Slider::screenPointFor(float v) const {
  Track t = trackOf(*this);
  float fraction = maxValue == minValue ? 0 : std::clamp((v - minValue) / (maxValue - minValue), 0.0f, 1.0f);
  float along = fraction >= 1 ? t.end : t.start + (t.end - t.start) * fraction;
  return direction == Direction::LeftToRight ? Vec2{along, t.across} : Vec2{t.across, along};
}

void Slider::pointerPressed(const PointerEvent& e) {
  if (!interactable) return;
  held_ = true;
  onPointerDown.invoke();
  setValue(valueAt(e.position));
}

void Slider::pointerDragged(const PointerEvent& e) {
  if (held_ && interactable) setValue(valueAt(e.position));
}

void Slider::pointerReleased(const PointerEvent&, bool) {
  // Reported even if the slider stopped being interactable mid-drag, so nothing that
  // listens stays held.
  if (!held_) return;
  held_ = false;
  onPointerUp.invoke();
}

void Slider::describe(TypeBuilder<Slider>& t) {
  detail::enabledField(t);
  t.field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .property("value", &Slider::value, &Slider::setValueWithoutNotify)
      .field("direction", &Slider::direction,
             {{"LeftToRight", Direction::LeftToRight}, {"BottomToTop", Direction::BottomToTop}})
      .field("interactable", &Slider::interactable)
      .field("onPointerDown", &Slider::onPointerDown)
      .field("onPointerUp", &Slider::onPointerUp)
      .field("onValueChanged", &Slider::onValueChanged);
}

}  // namespace engine::ui
