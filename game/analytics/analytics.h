// The one place the game reports its events to the analytics service.
#pragma once

#include <string>

namespace game {

// Stateless: every operation turns into one or two calls on the service, in the order
// given. Nothing here checks whether the service was started; the service itself drops
// what arrives before the player consented and the game initialised it.
class Analytics {
 public:
  // The flag is not consulted; callers pass true.
  static void initialize(bool val);
  // One design event named "category:name:value", the value written as the shortest
  // decimal text (whole numbers without a point): "GamePlay:LevelStart:3".
  static void LogEvent(const std::string& eventCategory, const std::string& eventName, float value);
  static void LogScreen(const std::string& screenName);
  // A progression start (dimensions "GamePlay", "Level", score levelNo), then the design event.
  static void LogLevelStart(int levelNo);
  // Only the design event: completion sends no progression event.
  static void LogLevelComplete(int levelNo);
  // A progression fail, then the design event "GamePlay:LevelFailed:n".
  static void LogLevelFail(int levelNo);
  // The design event "<scene>:RewardFailed:<value>", then an ad event "failed to show".
  static void rewardedVideoFailed(const std::string& scene, int value);
  // The design event "<scene>:RewardGiven:<value>", then an ad event "reward received".
  static void rewardGivenToUser(const std::string& scene, int value);
  // Ends the service's session.
  static void GameOver();
};

}  // namespace game
