/*
 * Converts layers to and from their scene-file names through one table, where a name's index is
 * the layer's numeric value. The ValueTraits functions build on the two lookups, so error text and
 * parsing share the same names.
 */
#include "engine/physics/layers.h"

#include <array>

namespace engine::physics {
namespace {
// Must stay in the order of the Layer enum: index 4 is both "Load" and Layer::Load.
constexpr std::array<std::string_view, kLayerCount> kNames = {"Default", "Ground", "Machine", "Wheel",
                                                              "Load",    "Carried", "Zone"};
}

std::string_view layerName(Layer layer) { return kNames.at(static_cast<std::size_t>(layer)); }

std::optional<Layer> layerNamed(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Layer>(i);
  return std::nullopt;
}

}  // namespace engine::physics

namespace engine {

std::string ValueTraits<physics::Layer>::label() {
  std::string label = "a layer, one of";
  for (int i = 0; i < physics::kLayerCount; ++i)
    label += std::string(i ? ", \"" : " \"") + std::string(physics::layerName(static_cast<physics::Layer>(i))) + "\"";
  return label;
}

// An empty string means success; on a mismatch `out` is left untouched.
std::string ValueTraits<physics::Layer>::from(const Value& v, physics::Layer& out) {
  if (v.kind == Value::Kind::String)
    if (auto layer = physics::layerNamed(v.text)) {
      out = *layer;
      return {};
    }
  return v.mismatch(label());
}

}  // namespace engine
