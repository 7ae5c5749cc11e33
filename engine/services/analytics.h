// Local stand-in for the analytics service: events become JSON lines in analytics.jsonl in
// the data folder, one line per event, written through at once:
//
//   {"time": "2026-05-01T10:00:00.123Z", "session": "9f2c...", "kind": "design",
//    "fields": {"event": "GamePlay:LevelStart:3"}}
//
// Nothing is recorded before initialize() (the game calls it only after the player's
// consent). endSession() closes the session; a later event opens a new one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/value.h"

namespace engine::services {

enum class ProgressionStatus { Start, Complete, Fail };
enum class AdAction { Requested, Loaded, Shown, Clicked, FailedToShow, RewardReceived };
enum class AdType { Banner, Interstitial, RewardedVideo, RewardedInterstitial, AppOpen, Native };

struct AnalyticsEvent {
  std::string time;     // UTC, ISO 8601 with milliseconds
  std::string session;  // changes with every session
  std::string kind;     // "initialize", "design", "progression", "ad" or "endSession"
  std::vector<std::pair<std::string, Value>> fields;  // numbers or texts, in order

  // The field as text ("" when absent): "GamePlay", "5".
  std::string field(std::string_view name) const;
  // The kind and the field values, space-separated: "design GamePlay:LevelStart:5",
  // "progression start GamePlay Level 5", "ad rewardReceived rewardedVideo GamePlay 1".
  std::string summary() const;
};

class Analytics {
 public:
  static void initialize();
  static bool initialized();
  // `eventName` is the whole name, its parts joined by colons.
  static void designEvent(const std::string& eventName);
  static void progressionEvent(ProgressionStatus status, const std::string& progression1,
                               const std::string& progression2, int score);
  static void adEvent(AdAction action, AdType type, const std::string& networkName,
                      const std::string& placement);
  static void endSession();
  // Forgets the initialisation and the session, as at process start (tests).
  static void reset();
};

namespace detail {
struct RecordedEvents;
}

// Keeps every event recorded while it lives, for tests and the script runner.
class AnalyticsRecorder {
 public:
  AnalyticsRecorder();
  ~AnalyticsRecorder();
  AnalyticsRecorder(const AnalyticsRecorder&) = delete;
  AnalyticsRecorder& operator=(const AnalyticsRecorder&) = delete;

  std::vector<AnalyticsEvent> events() const;
  std::vector<std::string> summaries() const;
  bool contains(std::string_view summary) const;
  void clear();

 private:
  std::shared_ptr<detail::RecordedEvents> shared_;
};

}  // namespace engine::services
