// Keeps an on-screen icon pointing at the place this object marks: the icon follows the
// place's projection, stays inside the screen's margins, jumps to the opposite edge when
// the place is behind the reference, and a label shows the distance in whole metres.
#pragma once

#include <cstddef>

#include "engine/core/component.h"
#include "engine/core/describe.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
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

 private:
  // Everything an update reads. The icon's place and label follow from it alone, so an
  // update that reads what the last one read writes what the last one wrote: markers are
  // still for most frames, while the machine works in one place.
  struct Reading {
    engine::ui::detail::LayoutFrame iconFrame;
    engine::Vec2 iconPlacedInScale, iconRectPosition;
    engine::Vec3 cameraPosition;
    engine::Quat cameraRotation;
    float fieldOfView;
    int screenWidth, screenHeight;
    engine::Vec3 place, from;
    engine::Quat fromRotation;
    engine::Vec2 offSet;
  };
  bool readBefore_ = false;
  Reading lastRead_{};
  // What the update after lastRead_ wrote.
  engine::Vec2 placedAt_{};
  char metres_[24] = {};
  std::size_t metresLength_ = 0;
};

}  // namespace game
