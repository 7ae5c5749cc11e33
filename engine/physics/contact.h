// What a contact event tells its receivers.
#pragma once

#include "engine/core/math.h"

namespace engine::physics {

class Collider;

struct Contact {
  // The other side's collider: its object carries the name and tag that game code tests.
  Collider& other;
  // This side's collider (on the receiving object, or under its rigidbody).
  Collider& collider;
  // A world-space contact point (metres); on contact end, the last one seen.
  Vec3 point;
  // World-space unit normal pointing from the other side towards this side.
  Vec3 normal;
};

}  // namespace engine::physics
