// Timed rotations and uniform scaling of scene objects, advanced in game time after the
// late update, so they stand still while the time scale is 0.
//
//   tween::scale(card, 1.2f, 0.2f).onComplete([&] { button.interactable = true; });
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

namespace engine::tween {

enum class Ease { Linear, OutQuad, InQuad, InOutQuad };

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

}  // namespace engine::tween
