// Machine parts and loads are found through their place in the hierarchy (the bucket above
// the "Stone Picker", the plank lying above its shape). A part without the parent it needs
// ends the step with an error naming the object.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/object.h"

namespace game {

inline engine::GameObject& parentOf(const engine::GameObject& object) {
  if (engine::GameObject* parent = object.parent()) return *parent;
  throw engine::MissingReference("\"" + object.path() + "\" has no parent");
}

}  // namespace game
