// One piece of material in a throw zone: it appears and grows once a wheel has rolled over
// it, and the zone's task is done once 25 pieces have appeared. The count is shared by all
// pieces and starts again whenever a piece starts (a zone coming to life).
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/routine.h"

namespace game {

class throwMaterial : public engine::Component {
 public:
  // Local Y scale at which the piece stops growing.
  float maxScale = 0.15f;
  // Pieces that have appeared since the last start of a piece.
  static int count;

  void onStart() override;
  void onTriggerEnter(engine::physics::Collider& other) override;

  static void describe(engine::TypeBuilder<throwMaterial>& t);

 private:
  engine::Routine delay();
  void switchOffVolume();

  // Every piece that finishes growing past the 25th would report again; the zone's task is
  // reported once, until a piece's start begins a new count.
  static bool reported;
};

}  // namespace game
