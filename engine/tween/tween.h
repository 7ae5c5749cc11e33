// Timed rotations and uniform scaling of scene objects, and slides of user-interface
// rectangles, advanced after the late update. Rotations and scaling count game time, so
// they stand still while the time scale is 0; a slide counts the clock it is given, so a
// panel can slide in over a frozen game.
//
//   tween::scale(card, 1.2f, 0.2f).onComplete([&] { button.interactable = true; });
//   tween::slide(panelRect, {0, -1080}, {0, 0}, 0.4f, tween::Clock::Real);
//
// The duration counts from the moment the tween is made. A tween ends at its duration with
// its target at exactly the end value, then runs its completion callback once. A new tween
// of the same kind (rotation or scale) on the same object replaces the one running there,
// which ends without its callback; so does kill(). A tween whose object is destroyed ends
// silently.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine::ui {
class Rect;
}

namespace engine::tween {

enum class Ease { Linear, OutQuad, InQuad, InOutQuad };
// Game time stands still at time scale 0; real time runs on.
enum class Clock { Game, Real };

namespace detail {
struct TweenState;
}

// Handle to a running tween; harmless once the tween is over.
class Tween {
 public:
  Tween() = default;
  // Runs `callback` when the tween reaches its end; errors in it are written to the log.
  Tween& onComplete(std::function<void()> callback);
  // Ease-out quad unless set.
  Tween& setEase(Ease ease);
  // Stops where it is, without the completion callback.
  void kill();
  bool isActive() const;

 private:
  friend class Tweens;
  explicit Tween(std::shared_ptr<detail::TweenState> state) : state_(std::move(state)) {}
  std::weak_ptr<detail::TweenState> state_;
};

// Local rotation to `eulerDegrees` (Y-X-Z order) the shortest way, over `seconds` of game time.
Tween rotateLocal(GameObject& target, Vec3 eulerDegrees, float seconds);
// Local scale to (s, s, s) over `seconds` of game time.
Tween scale(GameObject& target, float uniformScale, float seconds);
// The rectangle's anchored position (Rect::position) from `from` to `to` over `seconds` of
// `clock`; it is at `from` at once.
Tween slide(ui::Rect& rect, Vec2 from, Vec2 to, float seconds, Clock clock = Clock::Game);

}  // namespace engine::tween
