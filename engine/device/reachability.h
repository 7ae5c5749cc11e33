// How the device reaches the internet. Headless it is a setting: local network unless the
// runner is told otherwise (--offline, a network option) or a test switches it.
#pragma once

#include <optional>
#include <string_view>

namespace engine::device {

enum class Reachability {
  NotReachable,
  ReachableViaMobileData,
  ReachableViaLocalNetwork,
};

Reachability reachability();
void setReachability(Reachability reachability);
// Reachable over mobile data or a local network.
bool hasConnection();

// Setting names: "none", "mobile", "local"; nothing for any other text.
std::optional<Reachability> parseReachability(std::string_view name);
std::string_view reachabilityName(Reachability reachability);

}  // namespace engine::device
