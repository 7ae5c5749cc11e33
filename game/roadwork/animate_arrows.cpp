/*
 * Runs the highlight along a row of arrows. onStart() collects the children and starts one endless
 * routine, which paints the arrow at `count` white, waits, paints it green and moves on.
 */
#include "game/roadwork/animate_arrows.h"

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/render/mesh_renderer.h"

namespace game {

namespace {
constexpr double kHighlightSeconds = 2;
}

void animateArrows::onStart() {
  // Only children present now join the row; ones added later are not seen.
  arrows.clear();
  for (std::size_t i = 0; i < gameObject().childCount(); ++i) arrows.emplace_back(&gameObject().child(i));
  startRoutine(arrowAnimation());
}

bool animateArrows::paint(int index, const engine::render::Material& material) {
  if (index < 0 || index >= static_cast<int>(arrows.size()) || !arrows[index]) return false;
  auto* surface = arrows[index]->getComponent<engine::render::MeshRenderer>();
  if (!surface) return false;
  surface->material = material;
  return true;
}

engine::Routine animateArrows::arrowAnimation() {
  while (true) {
    paint(count, whiteMat);
    co_await engine::seconds(kHighlightSeconds);
    // `count` advances only if the repaint to green worked. With 3 arrows it goes 0, 1, 2, then
    // reaches 3 and falls through to the reset.
    if (paint(count, greenMat) && ++count != static_cast<int>(arrows.size())) continue;
    count = 0;
  }
}

void animateArrows::describe(engine::TypeBuilder<animateArrows>& t) {
  t.field("greenMat", &animateArrows::greenMat).field("whiteMat", &animateArrows::whiteMat);
}

}  // namespace game
