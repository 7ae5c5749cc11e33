// Slides a panel in from one edge of the screen each time it is shown, on the real clock,
// so it comes in while the game is frozen behind it. The panel's place in the scene is
// where it comes to rest; it starts just outside the chosen edge.
#pragma once

#include <optional>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"
#include "engine/tween/tween.h"

namespace game {

class SlideInPanel : public engine::Component {
 public:
  enum class Edge { Left, Right, Top, Bottom };
  Edge edge = Edge::Bottom;
  float seconds = 0.35f;  // real time

  void onEnable() override;

  static void describe(engine::TypeBuilder<SlideInPanel>& t);

 private:
  // The panel's resting position, taken when it is first shown.
  std::optional<engine::Vec2> home_;
  engine::tween::Tween slide_;
};

}  // namespace game

namespace engine {
// Written by name in scene files: "left", "right", "top" or "bottom".
template <>
struct ValueTraits<game::SlideInPanel::Edge> {
  static std::string label();
  static std::string from(const Value& v, game::SlideInPanel::Edge& out);
  static Value to(game::SlideInPanel::Edge edge);
};
}  // namespace engine
