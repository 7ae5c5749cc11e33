// The date and time in UTC that the advertising services read (an app-open ad expires some
// hours after it loaded). It is the wall clock until a test or a headless run sets it; from
// then on it counts from the time set with the engine's real time, so a replay reads the
// same times and a test can step across an expiry exactly. Main thread only.
#pragma once

#include <chrono>

namespace engine::services {

class UtcClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using Duration = std::chrono::system_clock::duration;

  static TimePoint now();
  static void set(TimePoint t);
  static void advance(Duration d);
  // Back to the wall clock (tests).
  static void reset();
};

}  // namespace engine::services
