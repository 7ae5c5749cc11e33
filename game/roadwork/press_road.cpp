/*
 * Flattens a road patch by lowering its local Y scale a little each frame. Trigger entries choose
 * the routine by wheel name, and the rear wheel's routine also adds to a pass count shared by all
 * patches.
 */
#include "game/roadwork/press_road.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "game/level/game_play_manager.h"

namespace game {

int pressRoad::count = 0;

namespace {
// A patch 1.05 high settles to 1.05 / 1.05 = 1, which takes about 500 frames at 0.0001 each.
constexpr float kSettleRatio = 1.05f;
constexpr float kSettleStep = 0.0001f;
constexpr int kPassesToComplete = 25;
}  // namespace

// The static count outlives a scene, so it is cleared for each new play.
void pressRoad::onStart() { count = 0; }

float pressRoad::height() const { return transform().localScale().y; }

void pressRoad::lower(float by) {
  engine::Vec3 s = transform().localScale();
  transform().setLocalScale({s.x, s.y - by, s.z});
}

void pressRoad::onTriggerEnter(engine::physics::Collider& other) {
  const engine::GameObject& wheel = other.gameObject();
  if (!wheel.compareTag("Player")) return;
  isPressed = true;
  if (wheel.name() == "Wheel FR2") {
    // The settling's first step waits a frame, so the target is in place before it is read.
    startRoutine(press());
    scale = height() / kSettleRatio;
  } else if (wheel.name() == "Wheel RR2") {
    // Ends the settling, or an earlier flattening, so that two routines never lower the patch
    // together.
    stopAllRoutines();
    startRoutine(press1());
  }
}

engine::Routine pressRoad::press() {
  co_await engine::nextFrame();
  while (height() > scale) {
    lower(kSettleStep);
    co_await engine::nextFrame();
  }
}

engine::Routine pressRoad::press1() {
  // Counted before the first wait, so a flattening that a later pass stops has still counted.
  ++count;
  co_await engine::nextFrame();
  while (height() > minValue) {
    lower(pressSpeed);
    co_await engine::nextFrame();
  }
  // Only the first call completes the level; later ones do nothing.
  if (count >= kPassesToComplete) GamePlayManager::instance->LevelComplete();
}

void pressRoad::describe(engine::TypeBuilder<pressRoad>& t) {
  t.field("pressSpeed", &pressRoad::pressSpeed).field("minValue", &pressRoad::minValue).field("isPressed", &pressRoad::isPressed);
}

}  // namespace game
