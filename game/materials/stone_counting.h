// On the place where stones are to be put: every contact begin with a shape tagged "Stone"
// counts (a stone that touches twice counts twice), and the count reaching `stoneReq`
// reports the task once; later contacts count on without reporting.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/describe.h"

namespace game {

class stoneCounting : public engine::Component {
 public:
  std::int32_t stoneReq = 3;    // stone contacts that complete the task
  std::int32_t stoneCount = 0;  // stone contacts counted so far

  void onContactBegin(const engine::physics::Contact& contact) override;
  static void describe(engine::TypeBuilder<stoneCounting>& t) {
    t.field("stoneReq", &stoneCounting::stoneReq).field("stoneCount", &stoneCounting::stoneCount);
  }
};

}  // namespace game
