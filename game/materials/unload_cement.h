// Tips a dumper body full of cement at a site: the body steps up to 310°, the gate opens,
// the load in the body shrinks while a pile 1.3 units ahead of the body grows, and the
// grown pile reports the task. The body's child 1 is the load and child 2 the pouring
// effect; this object's own child 0 is the pile, inactive until unloading.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class unloadCement : public engine::Component {
 public:
  engine::Ref<engine::GameObject> dumper;

  // The unload button.
  void unload();

  static void describe(engine::TypeBuilder<unloadCement>& t);

 private:
  void gateOpen();
  engine::Routine press(engine::Ref<engine::GameObject> load);
  engine::Routine unPress(engine::Ref<engine::GameObject> pile);
};

}  // namespace game
