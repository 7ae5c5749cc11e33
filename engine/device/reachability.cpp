/*
 * Keeps one network state per engine and one table that maps states to setting names in both
 * directions. Nothing here probes a real network: the state starts as local and changes only
 * through setReachability().
 */
#include "engine/device/reachability.h"

#include <array>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine::device {
namespace {
struct ReachabilityState : System {
  Reachability value = Reachability::ReachableViaLocalNetwork;
};

constexpr std::array<std::pair<Reachability, std::string_view>, 3> kNames{{
    {Reachability::NotReachable, "none"},
    {Reachability::ReachableViaMobileData, "mobile"},
    {Reachability::ReachableViaLocalNetwork, "local"},
}};
}  // namespace

Reachability reachability() { return Engine::current().system<ReachabilityState>().value; }

void setReachability(Reachability value) {
  Reachability& current = Engine::current().system<ReachabilityState>().value;
  // Setting the same value again returns before the log line, so the log shows changes only.
  if (current == value) return;
  current = value;
  log::info("device: network ", reachabilityName(value));
}

bool hasConnection() { return reachability() != Reachability::NotReachable; }

std::optional<Reachability> parseReachability(std::string_view name) {
  for (const auto& [value, text] : kNames)
    if (text == name) return value;
  return std::nullopt;
}

std::string_view reachabilityName(Reachability value) {
  for (const auto& [v, text] : kNames)
    if (v == value) return text;
  // Only a value outside the three enumerators gets here, since kNames covers them all.
  return "unknown";
}

}  // namespace engine::device
