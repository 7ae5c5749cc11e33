// How the ad network stand-in behaves, per ad-unit identifier, as read from content/ads.json
// (or the file given with --ads):
//
//   {
//     "startLatency": 0.3,            // real seconds from start() to the ready callback
//     "default": {"fill": 1, "latency": 0.5},
//     "units": {
//       "test/interstitial-1": {"fill": 0, "failure": "No fill"},
//       "test/rewarded": {"latency": [0.5, 1.5], "watch": 5, "closeAfter": 6, "reward": true}
//     }
//   }
//
// A unit's entry starts from "default" and changes what it names; identifiers not listed
// behave as "default". Fields of a unit:
//   fill         chance from 0 to 1 that a load fills (drawn from the run's seed)
//   latency      real seconds a load takes: a number, or [min, max] drawn from the seed
//   failure      the message of a load that does not fill
//   showFailure  when not empty, showing the ad fails with this message
//   closeAfter   a shown full-screen ad closes itself after these real seconds; null (the
//                default) leaves it up until its close control is pressed
//   watch        rewarded kinds: real seconds of watching that earn the reward
//   reward       rewarded kinds: whether watching that long earns it
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::services {

struct AdUnitBehaviour {
  double fill = 1;
  double latencyMin = 0.5;
  double latencyMax = 0.5;
  std::string failure = "No fill";
  std::string showFailure;
  std::optional<double> closeAfter;
  double watch = 5;
  bool reward = true;
};

struct AdSettings {
  double startLatency = 0.3;
  AdUnitBehaviour defaults;
  std::map<std::string, AdUnitBehaviour, std::less<>> units;

  const AdUnitBehaviour& unit(std::string_view id) const;

  // Every problem at once, each naming the file, the unit and the field.
  static AdSettings parse(const std::string& label, const std::string& text);
  // `label` names the file in messages; its path when empty.
  static AdSettings read(const std::filesystem::path& file, std::string label = {});
  // What read() makes of `file` when it holds `text`.
  static AdSettings fromFileText(const std::filesystem::path& file, const std::string& label, std::string text);
};

class AdSettingsError : public std::runtime_error {
 public:
  explicit AdSettingsError(std::vector<std::string> errors);
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

}  // namespace engine::services
