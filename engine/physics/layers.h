// Collision layers: a small fixed table, written by name in scene files ("layer": "Load").
// Each world keeps a matrix of layer pairs it ignores; an ignored pair neither collides nor
// reports. Queries take a mask of the layers they look at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/describe.h"

namespace engine::physics {

enum class Layer : std::uint8_t {
  Default,  // anything not placed otherwise
  Ground,   // terrain, roads and the scenery machines stand on
  Machine,  // machine bodies and their parts: chassis, arms, buckets, forks
  Wheel,    // machine wheels
  Load,     // loads lying about: stones, planks, blocks, containers
  Carried,  // a load while a machine carries it
  Zone,     // task and material trigger volumes
};
inline constexpr int kLayerCount = 7;

using LayerMask = std::uint32_t;
constexpr LayerMask maskOf(Layer layer) { return LayerMask{1} << static_cast<unsigned>(layer); }
template <class... L>
constexpr LayerMask maskOf(Layer first, L... rest) {
  return (maskOf(first) | ... | maskOf(rest));
}
inline constexpr LayerMask kAllLayers = (LayerMask{1} << kLayerCount) - 1;

// Pairs every new world ignores: wheels never hit their own chassis, and a carried load
// does not push its carrier.
inline constexpr std::pair<Layer, Layer> kIgnoredByDefault[] = {
    {Layer::Wheel, Layer::Machine},
    {Layer::Carried, Layer::Machine},
};

std::string_view layerName(Layer layer);
std::optional<Layer> layerNamed(std::string_view name);

}  // namespace engine::physics

namespace engine {
template <>
struct ValueTraits<physics::Layer> {
  static std::string label();
  static std::string from(const Value& v, physics::Layer& out);
  static Value to(physics::Layer layer) { return Value::makeString(std::string(physics::layerName(layer))); }
};
}  // namespace engine
