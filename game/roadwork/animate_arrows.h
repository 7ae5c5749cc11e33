// A row of guidance arrows (this object's children when it starts) on which a highlight
// steps every 2 s of game time, back to the first after the last. Arrows that cannot take
// a surface are skipped; a failed step back to green starts the row again.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/render/material.h"

namespace game {

class animateArrows : public engine::Component {
 public:
  engine::render::Material greenMat;  // an arrow the highlight has left
  engine::render::Material whiteMat;  // the highlighted arrow
  std::vector<engine::Ref<engine::GameObject>> arrows;

  void onStart() override;

  static void describe(engine::TypeBuilder<animateArrows>& t);

 private:
  engine::Routine arrowAnimation();
  // False when there is no such arrow or it has no surface to take the material.
  bool paint(int index, const engine::render::Material& material);

  int count = 0;
};

}  // namespace game
