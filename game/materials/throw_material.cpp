/*
 * Makes a piece appear after a wheel touches it: the trigger callback switches the collider off
 * and starts a routine that waits, counts the piece, shows it and stretches its Y scale frame by
 * frame. The static count and flag are shared by all pieces, and a piece tests them only once its
 * own growth is over.
 */
#include "game/materials/throw_material.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "game/level/level.h"

namespace game {

int throwMaterial::count = 0;
bool throwMaterial::reported = false;

namespace {
constexpr float kAppearDelay = 1.15f;
constexpr float kGrowStep = 0.005f;
constexpr int kPiecesForTask = 25;
}  // namespace

void throwMaterial::onStart() {
  count = 0;
  reported = false;
}

void throwMaterial::switchOffVolume() {
  engine::Ref<engine::physics::Collider>(gameObject().getComponent<engine::physics::Collider>())->setEnabled(false);
}

void throwMaterial::onTriggerEnter(engine::physics::Collider& other) {
  if (!other.gameObject().compareTag("Wheel")) return;
  // Each piece reacts once.
  switchOffVolume();
  startRoutine(delay());
}

engine::Routine throwMaterial::delay() {
  co_await engine::seconds(kAppearDelay);
  ++count;
  engine::Ref<engine::render::MeshRenderer>(gameObject().getComponent<engine::render::MeshRenderer>())->setEnabled(true);
  engine::Transform& t = transform();
  // Growth goes by frames, not seconds: from a Y scale of 0, the default maxScale of 0.15 takes
  // about 30 frames.
  while (t.localScale().y <= maxScale) {
    engine::Vec3 s = t.localScale();
    t.setLocalScale({s.x, s.y + kGrowStep, s.z});
    co_await engine::nextFrame();
  }
  // The shared count is read after growing, so the piece that appeared 24th can report if the 25th
  // has appeared meanwhile.
  if (count < kPiecesForTask) co_return;
  if (reported) {
    engine::log::info("throwMaterial: the zone's task is already reported (", count, " pieces)");
    co_return;
  }
  reported = true;
  Level::instance->taskComplete();
  switchOffVolume();
}

void throwMaterial::describe(engine::TypeBuilder<throwMaterial>& t) { t.field("maxScale", &throwMaterial::maxScale); }

}  // namespace game
