/*
 * Tips a truck's dumper while the truck is in a throw zone and lowers it afterwards. Entering
 * raises the drag and starts the upward routine; leaving stops the sound, restores the low drag
 * and starts the downward one. Both routines read the body's angle afresh each frame, so they
 * share the scene object's pose rather than a stored state.
 */
#include "game/materials/throw_effect.h"

#include "engine/audio/source.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/audio/sound_controller.h"
#include "game/materials/dumper_body.h"

namespace game {

namespace {
// The higher drag makes the truck lose speed while it is in the zone.
constexpr float kZoneDrag = 3;
constexpr float kOpenRoadDrag = 0.01f;
constexpr float kThrowStep = 0.25f;
constexpr float kTippedPitch = 310;
constexpr float kRestPitch = 270;

bool isThrowZone(const engine::physics::Collider& other) { return other.gameObject().compareTag("ThrowMat"); }

engine::physics::Rigidbody& truckBody(engine::GameObject& truck) {
  return *engine::Ref<engine::physics::Rigidbody>(truck.getComponent<engine::physics::Rigidbody>());
}
}  // namespace

void throwEffect::onTriggerEnter(engine::physics::Collider& other) {
  if (!isThrowZone(other)) return;
  truckBody(gameObject()).setDrag(kZoneDrag);
  startRoutine(smoothRotationUp());
}

void throwEffect::onTriggerExit(engine::physics::Collider& other) {
  if (!isThrowZone(other)) return;
  SoundController::instance->concretePickingSound->stop();
  truckBody(gameObject()).setDrag(kOpenRoadDrag);
  startRoutine(smoothRotationDown());
}

engine::Routine throwEffect::smoothRotationUp() {
  engine::Ref<engine::GameObject> pour = particleEffect;
  // The gate swings while the body tips; the effect and its sound wait for the gate to be fully
  // open.
  dumper::openGate(*dumper).onComplete([pour] {
    pour->setActive(true);
    SoundController::instance->concretePickingSound->play();
  });
  // From 270 to 310 in steps of 0.25 takes 160 frames, so the time depends on the frame rate.
  while (dumper::pitch(*dumper) < kTippedPitch) {
    dumper::step(*dumper, kThrowStep);
    co_await engine::nextFrame();
  }
}

engine::Routine throwEffect::smoothRotationDown() {
  particleEffect->setActive(false);
  while (dumper::pitch(*dumper) > kRestPitch) {
    dumper::step(*dumper, -kThrowStep);
    co_await engine::nextFrame();
  }
  // Reached only after the body is back at rest, so the gate stays open while it lowers.
  dumper::closeGate(*dumper);
}

void throwEffect::describe(engine::TypeBuilder<throwEffect>& t) {
  t.field("dumper", &throwEffect::dumper).field("particleEffect", &throwEffect::particleEffect);
}

}  // namespace game
