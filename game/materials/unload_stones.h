// Tips a dumper body full of stones: the body steps further up, to 340°, and the task is
// done once the gate has opened.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"

namespace game {

class unloadStones : public engine::Component {
 public:
  engine::Ref<engine::GameObject> dumper;

  // The unload button.
  void unload();

  static void describe(engine::TypeBuilder<unloadStones>& t);
};

}  // namespace game
