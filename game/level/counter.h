// Start countdown "3", "2", "1", "Go" that holds a scene's controls and mini-map back
// until it has finished.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/ui/text.h"

namespace game {

class Counter : public engine::Component {
 public:
  engine::Ref<engine::GameObject> Controlls;
  engine::Ref<engine::GameObject> MiniMap;
  // Brought to life, in order, when the countdown ends.
  std::vector<engine::Ref<engine::GameObject>> HorseAI;
  engine::Ref<engine::ui::Text> CounterText;
  // Visuals of the four steps, in the order "3", "2", "1", "Go".
  std::vector<engine::Ref<engine::GameObject>> Counting;

  void onStart() override;
  void onUpdate() override;

  static void describe(engine::TypeBuilder<Counter>& t);

 private:
  float time = 0;  // seconds of game time since the countdown started
};

}  // namespace game
