// On each loose stone: while it touches the "Stone Picker" it is a child of the picker, so
// the picker carries it; when they stop touching it becomes a root object again. World
// poses are kept both ways.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"

namespace game {

class pickStone : public engine::Component {
 public:
  void onContactBegin(const engine::physics::Contact& contact) override;
  void onContactEnd(const engine::physics::Contact& contact) override;
  static void describe(engine::TypeBuilder<pickStone>&) {}
};

}  // namespace game
