// Keeps an on-screen icon pointing at the place this object marks: the icon follows the
// place's projection, stays inside the screen's margins, jumps to the opposite edge when
// the place is behind the reference, and a label shows the distance in whole metres.
#pragma once

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace game {

class LocationMarker : public engine::Component {
 public:
  engine::Ref<engine::ui::Image> img;
  // Distances are measured from it, and its facing decides what is behind.
  engine::Ref<engine::GameObject> targets;
  engine::Ref<engine::ui::Text> Meter;
  // Pixels added to the projected point; x and y only.
  engine::Vec3 offSet{};

  void onStart() override;
  void onUpdate() override;

  // Where the icon goes for a projected point (before the offset), given the icon's size,
  // the screen's and whether the place is behind.
  static engine::Vec2 iconPosition(engine::Vec2 projected, engine::Vec2 iconSize, int screenWidth, int screenHeight,
                                   bool behind);

  static void describe(engine::TypeBuilder<LocationMarker>& t);
};

}  // namespace game
