#include "game/materials/drop_cement.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/audio/sound_controller.h"
#include "game/level/level.h"
#include "game/machines/parent_of.h"
#include "game/materials/pick_cement.h"

namespace game {

void dropCement::onTriggerEnter(engine::physics::Collider& other) {
  if (other.gameObject().name() != "Stone Picker") return;
  engine::GameObject& bucket = parentOf(other.gameObject());
  engine::GameObject& load = bucket.child(0);
  // Only a full bucket drops. An empty one has nothing to drop (a pass over the site on the
  // way to the heap would grow the pile and finish the task), and one already emptying must
  // not start again when the tipped bucket's shape leaves and re-enters the volume.
  if (!load.activeSelf() || load.transform().localScale().y <= pickCement::fullLoad) return;
  // A world rotation, unlike the heap's local scooping pose: the bucket tips the same way
  // whatever the arm's angle.
  bucket.transform().setRotation(engine::Quat::euler({-50, 0, 0}));
  startRoutine(press(load));
  engine::GameObject& pile = gameObject().child(0);
  pile.setActive(true);
  startRoutine(unPress(pile));
  SoundController::instance->concreteDroppingSound->play();
}

engine::Routine dropCement::press(engine::Ref<engine::GameObject> load) {
  co_await engine::nextFrame();
  while (true) {
    engine::Vec3 s = load->transform().localScale();
    if (s.y < 0) {
      load->setActive(false);
      co_return;
    }
    s.y -= 0.01f;
    load->transform().setLocalScale(s);
    co_await engine::nextFrame();
  }
}

engine::Routine dropCement::unPress(engine::Ref<engine::GameObject> pile) {
  co_await engine::nextFrame();
  while (true) {
    engine::Vec3 s = pile->transform().localScale();
    if (s.z > 1) {
      Level::instance->taskComplete();
      co_return;
    }
    s.z += 0.1f;
    pile->transform().setLocalScale(s);
    co_await engine::nextFrame();
  }
}

}  // namespace game
