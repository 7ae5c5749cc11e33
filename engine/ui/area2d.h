// A user-interface object's rectangle (its Rect on the screen) taking part in overlap
// tests. After each physics step, two areas that began to overlap get onAreaEnter2D and
// two that stopped get onAreaExit2D: every component of each area's object hears about
// the other area. Switching an area off, or deactivating or destroying its object, ends
// its overlaps without exit events.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/ui/rect.h"

namespace engine::ui {

class Area2D final : public Component {
 public:
  // The object's rectangle on the screen; an object without a Rect has no area.
  bool hasShape() const { return rectOf(gameObject()) != nullptr; }
  ScreenRect shape() const;
  bool overlaps(const Area2D& other) const;

  static void describe(TypeBuilder<Area2D>& t);

 private:
  void attachToSystems() final;
  void detachFromSystems() final;
};

}  // namespace engine::ui
