/*
 * Moves both clocks forward by one bounded step, and passes each static Time call to the clock of
 * whichever engine is current at that moment.
 */
#include "engine/core/clock.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

void Clock::advance(double realStep) {
  // With the default limit of 0.1, a stall of 0.4 s counts as 0.1 on realtime_ too; at scale 0.5,
  // time_ then gains 0.05.
  unscaledDeltaTime_ = std::clamp(realStep, 0.0, maximumDeltaTime_);
  deltaTime_ = unscaledDeltaTime_ * timeScale_;
  realtime_ += unscaledDeltaTime_;
  time_ += deltaTime_;
}

double Time::time() { return Engine::current().time().time(); }
double Time::realtime() { return Engine::current().time().realtime(); }
double Time::deltaTime() { return Engine::current().time().deltaTime(); }
double Time::unscaledDeltaTime() { return Engine::current().time().unscaledDeltaTime(); }
double Time::fixedDeltaTime() { return Engine::current().time().fixedDeltaTime(); }
double Time::timeScale() { return Engine::current().time().timeScale(); }
void Time::setTimeScale(double s) { Engine::current().time().setTimeScale(s); }

}  // namespace engine
