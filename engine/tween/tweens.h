// The current engine's running tweens (see tween.h).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/system.h"
#include "engine/tween/tween.h"

namespace engine::tween {

class Tweens final : public System {
 public:
  Tween add(std::shared_ptr<detail::TweenState> state);
  void afterLateUpdate() override;
  std::size_t activeCount() const;

 private:
  std::vector<std::shared_ptr<detail::TweenState>> running_;
};

}  // namespace engine::tween
