#include "game/level/location_marker.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen.h"

namespace game {

namespace {
// A value below its lower bound becomes the lower bound; otherwise one above the upper
// bound becomes the upper bound (so on a screen too narrow for both, the lower wins only
// for values below it).
float clampLowFirst(float v, float low, float high) {
  if (v < low) return low;
  if (v > high) return high;
  return v;
}
}  // namespace

void LocationMarker::onStart() { img->gameObject().setActive(true); }

engine::Vec2 LocationMarker::iconPosition(engine::Vec2 projected, engine::Vec2 iconSize, int screenWidth,
                                          int screenHeight, bool behind) {
  float minX = (iconSize.x + 150) / 2;
  float maxX = static_cast<float>(screenWidth) - minX;
  float minY = iconSize.y / 2;
  // The upper bound of y takes off the width-based margin, as the game always has.
  float maxY = static_cast<float>(screenHeight + 70) - minX;
  float x = projected.x;
  if (behind) x = x < static_cast<float>(screenWidth / 2) ? maxX : minX;
  return {clampLowFirst(x, minX, maxX), clampLowFirst(projected.y, minY, maxY)};
}

void LocationMarker::onUpdate() {
  engine::ui::Rect& icon = *engine::Ref<engine::ui::Rect>(engine::ui::rectOf(img->gameObject()));
  // Nothing here moves a rect but the icon's placing, which reads the layout before it
  // writes: the icon's layout is checked once, not once for each of its reads.
  engine::ui::detail::LayoutReadPass pass;
  const engine::ui::Screen& screen = engine::ui::Screen::get();
  engine::Vec3 place = transform().position();
  const engine::render::Camera& camera = *engine::render::Camera::main();
  const engine::Transform& reference = targets->transform();
  const Reading now{icon.frame(),
                    icon.placedInScale(),
                    icon.position,
                    camera.transform().position(),
                    camera.transform().rotation(),
                    camera.fieldOfView,
                    screen.width(),
                    screen.height(),
                    place,
                    reference.position(),
                    reference.rotation(),
                    {offSet.x, offSet.y}};
  // Compared as bits: equal bits in give equal bits out, a -0 or a NaN included.
  static_assert(sizeof(Reading) == 34 * sizeof(float), "compared as a block of four-byte fields");
  if (readBefore_ && std::memcmp(&now, &lastRead_, sizeof now) == 0) {
    icon.position = placedAt_;
  } else {
    engine::ui::ScreenRect size = icon.pixelAdjustedRect();
    engine::Vec3 onScreen = camera.worldToScreen(place, screen.size());
    bool behind = engine::Vec3::dot(place - now.from, reference.forward()) < 0;
    engine::Vec2 at = iconPosition({onScreen.x + offSet.x, onScreen.y + offSet.y}, {size.width, size.height},
                                   screen.width(), screen.height(), behind);
    icon.setScreenPosition(at);
    char* end = std::to_chars(metres_, std::end(metres_) - 1,
                              static_cast<long>(engine::Vec3::distance(place, now.from)))
                    .ptr;
    *end++ = 'm';
    metresLength_ = static_cast<std::size_t>(end - metres_);
    placedAt_ = icon.position;
    lastRead_ = now;
    readBefore_ = true;
  }
  // Something else may have written the label since.
  std::string& label = Meter->text;
  const std::string_view metres(metres_, metresLength_);
  if (label != metres) label.assign(metres);
}

void LocationMarker::describe(engine::TypeBuilder<LocationMarker>& t) {
  t.field("img", &LocationMarker::img)
      .field("targets", &LocationMarker::targets)
      .field("Meter", &LocationMarker::Meter)
      .field("offSet", &LocationMarker::offSet);
}

}  // namespace game
