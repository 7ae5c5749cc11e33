/*
 * Moves a dumper's body and gate for the components that tip it. The body is stepped by hand each
 * frame, while the gate is left to tweens.
 */
#include "game/materials/dumper_body.h"

#include <utility>

#include "engine/core/clock.h"
#include "engine/core/transform.h"

namespace game::dumper {

namespace {
constexpr float kRestYaw = 270;
constexpr float kRestRoll = 90;
constexpr float kTipStep = 0.5f;
constexpr float kGateOpenYaw = 50;
constexpr float kGateOpenSeconds = 2;
constexpr float kGateCloseSeconds = 1;
}  // namespace

float pitch(const engine::GameObject& body) { return body.transform().localEulerAngles().x; }

void step(engine::GameObject& body, float degrees) {
  // Only X is read back; yaw and roll are rewritten as constants, so their read-back values never
  // reach the body.
  body.transform().setLocalEulerAngles({pitch(body) + degrees, kRestYaw, kRestRoll});
}

engine::tween::Tween openGate(engine::GameObject& body) {
  return engine::tween::rotateLocal(body.child(0), {0, kGateOpenYaw, 0}, kGateOpenSeconds);
}

engine::tween::Tween closeGate(engine::GameObject& body) {
  return engine::tween::rotateLocal(body.child(0), {0, 0, 0}, kGateCloseSeconds);
}

engine::Routine tipToLimit(engine::Ref<engine::GameObject> body, float limit, std::function<void()> whenOpen) {
  while (pitch(*body) < limit) {
    step(*body, kTipStep);
    co_await engine::nextFrame();
  }
  // The routine ends once the gate starts to swing; `whenOpen` runs later, from the tween.
  openGate(*body).onComplete(std::move(whenOpen));
}

}  // namespace game::dumper
