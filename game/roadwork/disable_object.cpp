/*
 * Starts a timed routine at every activation that deactivates the group when the wait ends.
 */
#include "game/roadwork/disable_object.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"

namespace game {

void disableObject::onEnable() {
  if (roadPatches) startRoutine(hideLater());
}

engine::Routine disableObject::hideLater() {
  co_await engine::seconds(time);
  // Tested again because the reference may have become empty during the wait.
  if (roadPatches) roadPatches->setActive(false);
}

void disableObject::describe(engine::TypeBuilder<disableObject>& t) {
  t.field("roadPatches", &disableObject::roadPatches).field("time", &disableObject::time);
}

}  // namespace game
