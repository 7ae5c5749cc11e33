/*
 * On each enable the panel is put at its resting place, measured there against the screen, moved
 * just outside the chosen edge and tweened back. The ValueTraits functions share kEdgeNames, so
 * reading and writing an edge use the same spelling.
 */
#include "game/utilities/slide_in_panel.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"

namespace game {

namespace {
constexpr std::array<std::pair<std::string_view, SlideInPanel::Edge>, 4> kEdgeNames = {{
    {"left", SlideInPanel::Edge::Left},
    {"right", SlideInPanel::Edge::Right},
    {"top", SlideInPanel::Edge::Top},
    {"bottom", SlideInPanel::Edge::Bottom},
}};

// How far, in the panel's own units, it must move to lie just past `edge` of the screen.
engine::Vec2 outsideBy(const engine::ui::Rect& panel, SlideInPanel::Edge edge) {
  engine::ui::ScreenRect r = panel.screenRect();
  engine::Vec2 screen = engine::ui::Screen::get().size();
  const engine::GameObject* parent = panel.gameObject().parent();
  engine::Vec2 perUnit = parent ? engine::ui::pixelsPerUnitOf(*parent) : engine::Vec2{1, 1};
  switch (edge) {
    case SlideInPanel::Edge::Left:
      // With the right side at 300 pixels and 2 pixels per unit, the shift is -150 units.
      return {-r.right() / perUnit.x, 0};
    case SlideInPanel::Edge::Right:
      return {(screen.x - r.x) / perUnit.x, 0};
    case SlideInPanel::Edge::Top:
      // y grows upward here, so r.y is the panel's lower side, which must reach the screen's top.
      return {0, (screen.y - r.y) / perUnit.y};
    case SlideInPanel::Edge::Bottom:
      break;
  }
  return {0, -r.top() / perUnit.y};
}
}  // namespace

void SlideInPanel::onEnable() {
  engine::ui::Rect& panel = *engine::Ref<engine::ui::Rect>(engine::ui::rectOf(gameObject()));
  slide_.kill();
  if (!home_) home_ = panel.position;
  // An earlier slide may have been cut short midway; outsideBy measures the panel where it stands,
  // so it must be home first or the start would be off.
  panel.position = *home_;
  engine::Vec2 start = *home_ + outsideBy(panel, edge);
  panel.position = start;
  slide_ = engine::tween::slide(panel, start, *home_, seconds, engine::tween::Clock::Real);
}

void SlideInPanel::describe(engine::TypeBuilder<SlideInPanel>& t) {
  t.field("edge", &SlideInPanel::edge).field("seconds", &SlideInPanel::seconds);
}

}  // namespace game

namespace engine {

std::string ValueTraits<game::SlideInPanel::Edge>::label() { return "an edge: \"left\", \"right\", \"top\" or \"bottom\""; }

std::string ValueTraits<game::SlideInPanel::Edge>::from(const Value& v, game::SlideInPanel::Edge& out) {
  if (v.kind == Value::Kind::String)
    for (const auto& [name, edge] : game::kEdgeNames)
      if (v.text == name) {
        out = edge;
        return {};
      }
  // An empty result means success, so an unknown name returns the mismatch text and leaves out
  // untouched.
  return v.mismatch(label());
}

Value ValueTraits<game::SlideInPanel::Edge>::to(game::SlideInPanel::Edge edge) {
  for (const auto& [name, e] : game::kEdgeNames)
    if (e == edge) return Value::makeString(std::string(name));
  return {};
}

}  // namespace engine
