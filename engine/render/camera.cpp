#include "engine/render/camera.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/system.h"
#include "engine/ui/screen.h"

namespace engine::render {
namespace {

// The current engine's enabled cameras, in the order they were enabled.
class EnabledCameras final : public System {
 public:
  std::vector<Ref<Camera>> list;
};

// Whether `a` comes before `b` in a search by tag: its object made first, and on one object
// the component added first.
bool foundBefore(const Camera& a, const Camera& b) {
  const GameObject& x = a.gameObject();
  const GameObject& y = b.gameObject();
  if (&x != &y) return x.creationSerial() < y.creationSerial();
  for (const auto& c : x.components()) {
    if (c.get() == &a) return true;
    if (c.get() == &b) return false;
  }
  return false;
}

}  // namespace

Ref<Camera> Camera::main() {
  auto* cameras = Engine::current().findSystem<EnabledCameras>();
  if (!cameras) return {};
  // Every enabled camera is on the list, and there are few: one pass over them is cheaper
  // than a search of the tag index every frame.
  Camera* tagged = nullptr;
  Camera* first = nullptr;
  for (auto& ref : cameras->list) {
    Camera* c = ref.get();
    if (!c) continue;
    if (!first) first = c;
    if (c->isActiveAndEnabled() && c->gameObject().compareTag("MainCamera") && (!tagged || foundBefore(*c, *tagged)))
      tagged = c;
  }
  return Ref<Camera>(tagged ? tagged : first);
}

Vec3 Camera::worldToScreen(Vec3 world) const { return worldToScreen(world, ui::Screen::get().size()); }

Vec3 Camera::worldToScreen(Vec3 world, Vec2 screen) const {
  Vec3 p = transform().rotation().inverse().rotate(world - transform().position());
  double depth = p.z;
  // A point in the camera's own plane has no projection; keep it finite and far off-screen
  // rather than infinite, so callers that clamp to the screen still get an edge.
  constexpr double kMinDepth = 1e-6;
  double d = std::abs(depth) < kMinDepth ? (depth < 0 ? -kMinDepth : kMinDepth) : depth;
  // Markers project every frame through a field of view that rarely changes.
  if (std::bit_cast<std::uint32_t>(fieldOfView) != tanHalfOf_) {
    tanHalfOf_ = std::bit_cast<std::uint32_t>(fieldOfView);
    tanHalf_ = std::tan(fieldOfView * std::numbers::pi / 360.0);
  }
  double tanHalf = tanHalf_;
  double aspect = double(screen.x) / double(screen.y);
  double ndcX = p.x / (d * tanHalf * aspect);
  double ndcY = p.y / (d * tanHalf);
  return {static_cast<float>((ndcX + 1) * 0.5 * screen.x), static_cast<float>((ndcY + 1) * 0.5 * screen.y),
          static_cast<float>(depth)};
}

void Camera::onEnable() { Engine::current().system<EnabledCameras>().list.emplace_back(this); }

void Camera::onDisable() {
  if (auto* cameras = Engine::current().findSystem<EnabledCameras>())
    std::erase_if(cameras->list, [this](const Ref<Camera>& c) { return !c || c.get() == this; });
}

void Camera::describe(TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClip", &Camera::nearClip)
      .field("farClip", &Camera::farClip);
}

}  // namespace engine::render
