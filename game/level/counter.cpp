/*
 * Adds frame time into one running total and derives the whole countdown from it: nothing in the
 * first second, the four steps up to 4.5 seconds, then a single hand-over that hides the text and
 * step visuals and wakes the controls, mini-map and horses.
 */
#include "game/level/counter.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"

namespace game {

void Counter::onStart() {
  CounterText->gameObject().setActive(true);
  Controlls->setActive(false);
  MiniMap->setActive(false);
}

void Counter::onUpdate() {
  time += static_cast<float>(engine::Time::deltaTime());
  static const char* const kSteps[] = {"3", "2", "1", "Go"};
  if (time < 1) return;
  if (time < 4.5f) {
    // Whole seconds 1, 2, 3 and 4 (up to 4.5) pick the step; earlier steps stay shown.
    int stepIndex = time < 4 ? static_cast<int>(time) - 1 : 3;
    // at() throws if Counting has fewer than four entries, here or in the clean-up loop below.
    Counting.at(stepIndex)->setActive(true);
    CounterText->text = kSteps[stepIndex];
    return;
  }
  CounterText->gameObject().setActive(false);
  Controlls->setActive(true);
  MiniMap->setActive(true);
  for (auto& horse : HorseAI) horse->setActive(true);
  for (int i = 0; i < 4; ++i) Counting.at(i)->setActive(false);
  gameObject().setActive(false);
}

void Counter::describe(engine::TypeBuilder<Counter>& t) {
  t.field("Controlls", &Counter::Controlls)
      .field("MiniMap", &Counter::MiniMap)
      .field("HorseAI", &Counter::HorseAI)
      .field("CounterText", &Counter::CounterText)
      .field("Counting", &Counter::Counting);
}

}  // namespace game
