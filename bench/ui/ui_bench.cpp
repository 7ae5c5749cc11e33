// Per-frame costs of the user interface on a widget tree as deep as the game's panels:
//   areas: 100 and 1000 cards with 2D areas in rows under a canvas and 4 nested panels, every
//          other card sliding along its row each frame; one physics step per frame; the
//          whole frame is timed (slides, pair finding, enter and exit events).
//   rects: the same tree without areas; every card's screen rectangle read once per pass,
//          with nothing changed (steady) and after moving the outermost panel (changed).
// Prints:
//   RESULT part=areas areas=N depth=D frames=F p50_us=... mean_us=... events=E
//   RESULT part=rects rects=N depth=D steady_us_per_pass=... changed_us_per_pass=... ns_per_read=...
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/area2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect.h"

using namespace engine;

namespace {

long g_events = 0;

struct Heard : Component {
  void onAreaEnter2D(ui::Area2D&) override { ++g_events; }
  void onAreaExit2D(ui::Area2D&) override { ++g_events; }
};

// Slides its card back and forth along its row.
struct Slide : Component {
  float phase = 0;
  ui::Rect* rect = nullptr;
  void onUpdate() override {
    phase += 0.05f;
    if (phase > 6.2832f) phase -= 6.2832f;
    rect->position.x = 960 + 700 * std::sin(phase);
  }
};

ui::Rect& addRect(GameObject& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 position, Vec2 size) {
  auto& r = o.addComponent<ui::Rect>();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.position = position;
  r.size = size;
  return r;
}

// A canvas, `depth` full-size panels inside each other, and `cards` 30 x 30 cards in rows of
// 50 inside the innermost one. Returns the cards; `outer` is the outermost panel.
std::vector<ui::Rect*> buildTree(Engine& engine, long depth, long cards, ui::Rect*& outer) {
  GameObject& canvas = engine.createObject("Canvas");
  canvas.addComponent<ui::Canvas>().referenceSize = {1920, 1080};
  GameObject* parent = &canvas;
  outer = nullptr;
  for (long d = 0; d < depth; ++d) {
    GameObject& panel = engine.createObject("Panel", parent);
    ui::Rect& r = addRect(panel, {0, 0}, {1, 1}, {0, 0}, {-2, -2});
    if (!outer) outer = &r;
    parent = &panel;
  }
  std::vector<ui::Rect*> out;
  for (long i = 0; i < cards; ++i) {
    GameObject& card = engine.createObject("Card", parent);
    float x = static_cast<float>((i % 50) * 38), y = static_cast<float>(40 + (i / 50) % 25 * 40);
    out.push_back(&addRect(card, {0, 0}, {0, 0}, {x, y}, {30, 30}));
  }
  return out;
}

double percentile50(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void areas(long cards, long depth, long frames) {
  Engine engine({.frameStep = 0.02, .fixedStep = 0.02});
  ui::Rect* outer = nullptr;
  std::vector<ui::Rect*> rects = buildTree(engine, depth, cards, outer);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    GameObject& o = rects[i]->gameObject();
    o.addComponent<ui::Area2D>();
    o.addComponent<Heard>();
    if (i % 2) {
      auto& s = o.addComponent<Slide>();
      s.phase = static_cast<float>(i);
      s.rect = rects[i];
    }
  }
  for (int f = 0; f < 100; ++f) engine.frame();
  g_events = 0;
  std::vector<double> times(static_cast<std::size_t>(frames));
  for (auto& t : times) {
    auto start = std::chrono::steady_clock::now();
    engine.frame();
    t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
  std::printf("RESULT part=areas areas=%ld depth=%ld frames=%ld p50_us=%.2f mean_us=%.2f events=%ld\n", cards,
              depth, frames, percentile50(times), mean, g_events);
}

void rects(long cards, long depth, long passes) {
  Engine engine({.frameStep = 0.02, .fixedStep = 0.02});
  ui::Rect* outer = nullptr;
  std::vector<ui::Rect*> all = buildTree(engine, depth, cards, outer);
  engine.frame();
  double sink = 0;
  auto pass = [&] {
    for (ui::Rect* r : all) sink += r->screenRect().x;
  };
  auto timed = [&](bool change) {
    std::vector<double> times(static_cast<std::size_t>(passes));
    for (std::size_t p = 0; p < times.size(); ++p) {
      if (change) outer->position.x = static_cast<float>(p % 7);
      auto start = std::chrono::steady_clock::now();
      pass();
      times[p] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    return percentile50(times);
  };
  pass();
  double steady = timed(false);
  double changed = timed(true);
  std::printf("RESULT part=rects rects=%ld depth=%ld steady_us_per_pass=%.2f changed_us_per_pass=%.2f "
              "ns_per_read=%.1f\n",
              cards, depth, steady, changed, steady * 1000 / static_cast<double>(cards));
  if (sink == 12345.678) std::puts("");  // keeps the reads from being optimised away
}

}  // namespace

int main() {
  const long depth = 4, frames = 2000;
  Log::clearSinks();
  for (long n : {100L, 1000L}) areas(n, depth, frames);
  for (long n : {100L, 1000L}) rects(n, depth, frames);
  return 0;
}
