// A collider's shape before scaling, as the world builds it.
#pragma once

#include "engine/core/math.h"

namespace engine::physics::detail {

struct ShapeDesc {
  enum class Kind { Box, Sphere, Capsule };
  Kind kind = Kind::Box;
  Vec3 size{};       // box: full edge lengths
  float radius = 0;  // sphere, capsule
  float height = 0;  // capsule: full length along local Y, caps included
};

}  // namespace engine::physics::detail
