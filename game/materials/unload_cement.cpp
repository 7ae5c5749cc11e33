/*
 * Runs the cement unloading as a chain: the button starts the shared tipping routine, whose
 * callback opens the gate, and that starts two routines side by side, one shrinking the load and
 * one growing the pile. Only the pile's routine reports the task, so the load's progress does not
 * affect when the task ends.
 */
#include "game/materials/unload_cement.h"

#include "engine/audio/source.h"
#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"
#include "game/materials/dumper_body.h"

namespace game {

namespace {
constexpr float kCementLimit = 310;
constexpr float kPileDistance = 1.3f;
constexpr float kLoadShrinkStep = 0.0025f;
constexpr float kPileGrowStep = 0.001f;
constexpr float kPileFullScale = 0.5f;
}  // namespace

void unloadCement::unload() {
  SoundController::instance->normalBtnSound->play();
  engine::Ref<unloadCement> self(this);
  // The callback runs frames later, so it holds a Ref to this component rather than a bare this.
  startRoutine(dumper::tipToLimit(dumper, kCementLimit, [self] { self->gateOpen(); }));
}

void unloadCement::gateOpen() {
  SoundController::instance->concreteDroppingSound->play();
  dumper->child(2).setActive(true);
  startRoutine(press(&dumper->child(1)));
  startRoutine(unPress(&gameObject().child(0)));
}

engine::Routine unloadCement::press(engine::Ref<engine::GameObject> load) {
  co_await engine::nextFrame();
  while (true) {
    engine::Vec3 s = load->transform().localScale();
    // The load goes once its Z scale is below zero; from a scale of 1, steps of 0.0025 take about
    // 400 frames.
    if (s.z < 0) break;
    load->transform().setLocalScale({s.x, s.y, s.z - kLoadShrinkStep});
    co_await engine::nextFrame();
  }
  load->setActive(false);
}

engine::Routine unloadCement::unPress(engine::Ref<engine::GameObject> pile) {
  engine::Transform& body = dumper->transform();
  engine::Vec3 ahead = body.position() + body.forward() * kPileDistance;
  // Only X and Z follow the body; the pile keeps its own Y, so the tipped body's height and slope
  // do not lift it.
  pile->transform().setPosition({ahead.x, pile->transform().position().y, ahead.z});
  pile->setActive(true);
  co_await engine::nextFrame();
  while (pile->transform().localScale().z <= kPileFullScale) {
    engine::Vec3 s = pile->transform().localScale();
    pile->transform().setLocalScale({s.x + kPileGrowStep, s.y + kPileGrowStep, s.z + kPileGrowStep});
    co_await engine::nextFrame();
  }
  Level::instance->taskComplete();
}

void unloadCement::describe(engine::TypeBuilder<unloadCement>& t) {
  t.field("dumper", &unloadCement::dumper).method("unload", &unloadCement::unload);
}

}  // namespace game
