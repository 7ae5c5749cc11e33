#include "engine/vehicle/chase_camera.h"

#include <cmath>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/ui/input.h"
#include "engine/ui/screen.h"
#include "engine/vehicle/vehicle.h"

namespace engine::vehicle {
namespace {
// Bit for bit: the same bits make the same arithmetic, where equal values (0 and -0) may not.
template <typename T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Rotation whose forward axis points along `direction`, with no roll: Ry(heading) *
// Rx(pitch), each half angle's sine and cosine taken from the direction's components
// rather than through the angles themselves.
Quat lookRotation(Vec3 direction) {
  float flat = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  float length = std::sqrt(flat * flat + direction.y * direction.y);
  // Straight up or down the heading is taken as zero.
  float cosHeading = flat > 0 ? direction.z / flat : 1, sinHeading = flat > 0 ? direction.x / flat : 0;
  float cosPitch = flat / length, sinPitch = -direction.y / length;
  // Half angles within ±90°, from whichever of 1 ± cos keeps its digits.
  auto half = [](float cosine, float sine, float& halfCos, float& halfSin) {
    if (cosine >= 0) {
      halfCos = std::sqrt((1 + cosine) * 0.5f);
      halfSin = sine / (2 * halfCos);
    } else {
      halfSin = std::copysign(std::sqrt((1 - cosine) * 0.5f), sine);
      halfCos = sine / (2 * halfSin);
    }
  };
  float cy, sy, cx, sx;
  half(cosHeading, sinHeading, cy, sy);
  half(cosPitch, sinPitch, cx, sx);
  return {cy * sx, sy * cx, -sy * sx, cy * cx};
}
}  // namespace

void ChaseCamera::onLateUpdate() {
  Ref<Vehicle> target = current();
  if (!target) return;
  const Transform& machine = target->transform();
  Transform& rig = transform();
  // A rig at the top of the hierarchy has its local pose for its world pose: reading that
  // spares working the world pose out again after each write.
  const bool atTop = !rig.gameObject().parent();
  const auto rigPosition = [&] { return atTop ? rig.localPosition() : rig.position(); };
  const auto rigRotation = [&] { return atTop ? rig.localRotation() : rig.rotation(); };
  // A new target is picked up at once rather than flown to.
  bool snap = !(following_ == target.get());
  const Inputs now{machine.position(),
                   machine.rotation(),
                   rigPosition(),
                   rigRotation(),
                   static_cast<float>(Time::deltaTime()),
                   distance,
                   height,
                   lookHeight,
                   damping};
  // A still machine with the rig settled behind it (the rig placed in the world itself, not
  // under a parent that may move): this frame would repeat the last one.
  const bool repeats = settled_ && !snap && !swipeToOrbit && atTop && sameBits(now, last_);
  last_ = now;
  if (repeats) return;

  Vec3 behind = machine.forward();
  behind.y = 0;
  behind = behind.length() > 1e-4f ? behind.normalized() : Vec3::forward();
  if (swipeToOrbit) {
    orbit_ = wrapDegrees(orbit_ + ui::Input::get().swipeDelta().x * 180.0f / ui::Screen::get().size().x);
    behind = Quat::euler({0, orbit_, 0}).rotate(behind);
  } else {
    orbit_ = 0;  // back behind the machine once swiping is switched off
  }
  Vec3 spot = machine.position() - behind * distance + Vec3::up() * height;

  following_ = target;
  Vec3 at = spot;
  if (!snap) {
    // The frame time and damping seldom change: the share is kept for the last pair.
    const float exponent = -damping * now.deltaTime;
    if (!sameBits(exponent, shareExponent_)) {
      shareExponent_ = exponent;
      share_ = 1 - std::exp(exponent);
    }
    const float share = share_;
    at = now.rigPosition + (spot - now.rigPosition) * share;
  }
  rig.setPosition(at);
  Vec3 look = machine.position() + Vec3::up() * lookHeight - at;
  if (look.length() > 1e-4f) rig.setRotation(lookRotation(look));
  settled_ = !swipeToOrbit && sameBits(rigPosition(), now.rigPosition) && sameBits(rigRotation(), now.rigRotation);
}

void ChaseCamera::describe(TypeBuilder<ChaseCamera>& t) {
  t.field("distance", &ChaseCamera::distance)
      .field("height", &ChaseCamera::height)
      .field("lookHeight", &ChaseCamera::lookHeight)
      .field("damping", &ChaseCamera::damping)
      .field("swipeToOrbit", &ChaseCamera::swipeToOrbit);
}

}  // namespace engine::vehicle
