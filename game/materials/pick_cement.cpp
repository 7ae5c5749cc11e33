/*
 * Fills the bucket when the picker enters the heap: the handler poses the bucket and shows the
 * load, then a routine grows it over the following frames.
 */
#include "game/materials/pick_cement.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "game/audio/sound_controller.h"
#include "game/machines/parent_of.h"

namespace game {

void pickCement::onTriggerEnter(engine::physics::Collider& other) {
  if (other.gameObject().name() != "Stone Picker") return;
  engine::GameObject& bucket = parentOf(other.gameObject());
  bucket.transform().setLocalEulerAngles({45, 0, 0});
  engine::GameObject& load = bucket.child(0);
  load.setActive(true);
  startRoutine(press(load));
  SoundController::instance->concretePickingSound->play();
}

engine::Routine pickCement::press(engine::Ref<engine::GameObject> load) {
  co_await engine::nextFrame();
  // Per frame, not per second: the load fills at the frame rate.
  while (true) {
    engine::Vec3 s = load->transform().localScale();
    // Tested before growing, so a load starting at 0 goes from 0.04 to 0.05 and stops there,
    // strictly above the mark as the drop site requires.
    if (s.y > fullLoad) co_return;
    s.y += 0.01f;
    load->transform().setLocalScale(s);
    co_await engine::nextFrame();
  }
}

}  // namespace game
