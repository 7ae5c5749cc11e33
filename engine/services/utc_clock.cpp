/*
 * Answers with the set time plus the engine real time that has passed since it was set, or with
 * the system clock while no time is set.
 */
#include "engine/services/utc_clock.h"

#include <optional>

#include "engine/core/engine.h"

namespace engine::services {
namespace {

struct SetTime {
  UtcClock::TimePoint at;
  double realtime;  // the engine's real time when it was set
};
std::optional<SetTime> g_set;

double engineRealtime() {
  Engine* e = Engine::currentOrNull();
  return e ? e->time().realtime() : 0.0;
}

}  // namespace

UtcClock::TimePoint UtcClock::now() {
  if (!g_set) return std::chrono::system_clock::now();
  auto since = std::chrono::duration<double>(engineRealtime() - g_set->realtime);
  return g_set->at + std::chrono::duration_cast<Duration>(since);
}

void UtcClock::set(TimePoint t) { g_set = SetTime{t, engineRealtime()}; }

void UtcClock::advance(Duration d) {
  // An unset clock is first fixed at the present, so advancing it also ends its following of the
  // wall clock.
  if (!g_set) set(std::chrono::system_clock::now());
  g_set->at += d;
}

void UtcClock::reset() { g_set.reset(); }

}  // namespace engine::services
