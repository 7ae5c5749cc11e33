// A perspective camera and its projection of world points onto the screen.
#pragma once

#include <cstdint>

#include "engine/core/describe.h"
#include "engine/core/math.h"

namespace engine::render {

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;   // metres
  float farClip = 1000;    // metres

  // The enabled camera on an active object tagged "MainCamera" (first made first), else the
  // first camera enabled; empty when there is none.
  static Ref<Camera> main();

  // Pixels from the screen's bottom-left corner (y up) on the current engine's screen; z is
  // the distance in front of the camera in metres, negative for a point behind it.
  Vec3 worldToScreen(Vec3 world) const;
  Vec3 worldToScreen(Vec3 world, Vec2 screenSize) const;

  void onEnable() override;
  void onDisable() override;

  static void describe(TypeBuilder<Camera>& t);

 private:
  // tan of half the field of view, for the field of view with these bits.
  mutable std::uint32_t tanHalfOf_ = 0;
  mutable double tanHalf_ = 0;
};

}  // namespace engine::render
