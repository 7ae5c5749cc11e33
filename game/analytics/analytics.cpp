/*
 * Turns the game's moments into calls on the analytics service. Level and rewarded-video reports
 * go through LogEvent, which joins category, name and value into one colon-separated text, and
 * some of them also send a typed progression or ad event. No state is kept between calls.
 */
#include "game/analytics/analytics.h"

#include <charconv>
#include <string>

#include "engine/services/analytics.h"

namespace game {

namespace {

namespace service = engine::services;

// The shortest text that reads back as the same float: whole numbers have no point.
std::string numberText(float value) {
  // The longest shortest-form float, such as "-1.1754944e-38", takes well under 32 characters, so
  // the conversion always fits and its error code is not looked at.
  char buffer[32];
  // to_chars writes no terminating zero, so the string is built from the range up to the returned
  // end. 3.0f gives "3" and 0.5f gives "0.5".
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

void Analytics::initialize(bool /*val*/) { service::Analytics::initialize(); }

void Analytics::LogEvent(const std::string& eventCategory, const std::string& eventName, float value) {
  service::Analytics::designEvent(eventCategory + ":" + eventName + ":" + numberText(value));
}

void Analytics::LogScreen(const std::string& screenName) {
  service::Analytics::designEvent("screenName:" + screenName);
}

void Analytics::LogLevelStart(int levelNo) {
  service::Analytics::progressionEvent(service::ProgressionStatus::Start, "GamePlay", "Level", levelNo);
  LogEvent("GamePlay", "LevelStart", static_cast<float>(levelNo));
}

void Analytics::LogLevelComplete(int levelNo) { LogEvent("GamePlay", "LevelComplete", static_cast<float>(levelNo)); }

void Analytics::LogLevelFail(int levelNo) {
  service::Analytics::progressionEvent(service::ProgressionStatus::Fail, "GamePlay", "Level", levelNo);
  LogEvent("GamePlay", "LevelFailed", static_cast<float>(levelNo));
}

void Analytics::rewardedVideoFailed(const std::string& scene, int value) {
  LogEvent(scene, "RewardFailed", static_cast<float>(value));
  // The value travels here as integer text, not through the float conversion LogEvent uses.
  service::Analytics::adEvent(service::AdAction::FailedToShow, service::AdType::RewardedVideo, scene,
                              std::to_string(value));
}

void Analytics::rewardGivenToUser(const std::string& scene, int value) {
  LogEvent(scene, "RewardGiven", static_cast<float>(value));
  service::Analytics::adEvent(service::AdAction::RewardReceived, service::AdType::RewardedVideo, scene,
                              std::to_string(value));
}

void Analytics::GameOver() { service::Analytics::endSession(); }

}  // namespace game
