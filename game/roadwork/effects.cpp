/*
 * Four independent components that turn engine callbacks, or a call from the scene, into sounds
 * and particles. The splash follows trigger entry and exit, the contact sound follows collisions,
 * the hammer waits to be called, and the shovel runs on its own timer from the start.
 */
#include "game/roadwork/effects.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"

namespace game {

namespace {
bool isWater(const engine::physics::Collider& other) { return other.gameObject().compareTag("Water"); }
}  // namespace

void waterEffect::onTriggerEnter(engine::physics::Collider& other) {
  if (isWater(other)) waterSplash->setActive(true);
}

// Leaving either of two overlapping volumes ends the splash.
void waterEffect::onTriggerExit(engine::physics::Collider& other) {
  if (isWater(other)) waterSplash->setActive(false);
}

void waterEffect::describe(engine::TypeBuilder<waterEffect>& t) { t.field("waterSplash", &waterEffect::waterSplash); }

void HitEffect::onStart() { hammerSound = gameObject().getComponent<engine::audio::Source>(); }

// Needs onStart() to have run, since that is where the sound source is found.
void HitEffect::hitEffect() {
  hammerSound->play();
  // Without the rewind, a blow during a running burst would not restart the sparks.
  sparkPart->rewind();
  sparkPart->play();
}

void HitEffect::describe(engine::TypeBuilder<HitEffect>& t) {
  t.field("sparkPart", &HitEffect::sparkPart).method("hitEffect", &HitEffect::hitEffect);
}

void playSound::onContactBegin(const engine::physics::Contact&) { collisionSound->play(); }

void playSound::describe(engine::TypeBuilder<playSound>& t) { t.field("collisionSound", &playSound::collisionSound); }

void shovelSound::onStart() { startRoutine(shovel()); }

engine::Routine shovelSound::shovel() {
  co_await engine::seconds(1);
  pickingSound->play();
  co_await engine::seconds(1);
  dropingSound->play();
  // The routine ends by starting a fresh copy of itself, giving a cycle of 2 s.
  startRoutine(shovel());
}

void shovelSound::describe(engine::TypeBuilder<shovelSound>& t) {
  t.field("pickingSound", &shovelSound::pickingSound).field("dropingSound", &shovelSound::dropingSound);
}

}  // namespace game
