/*
 * Unparents the object at most once, from onStart or through the registered Detach method; both
 * paths share the detached_ flag.
 */
#include "game/utilities/camera_detach.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace game {

void CameraDetach::onStart() {
  if (detachOnStart) Detach();
}

void CameraDetach::Detach() {
  // With detachOnStart left true, a later call ends here and only logs.
  if (detached_) {
    engine::log::info(gameObject().path(), " [CameraDetach] Detach: already detached");
    return;
  }
  detached_ = true;
  gameObject().setParent(nullptr, true);
}

void CameraDetach::describe(engine::TypeBuilder<CameraDetach>& t) {
  t.field("detachOnStart", &CameraDetach::detachOnStart).method("Detach", &CameraDetach::Detach);
}

}  // namespace game
