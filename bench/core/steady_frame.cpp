// Allocations in a steady frame with events flowing: components updating and raising an
// event, routines waiting frame by frame, a finger held on a slider dragging it to and fro,
// 2D areas sliding in and out of each other and a
// kinematic box passing trigger volumes, and dynamic boxes dropped again and again onto
// the ground, each landing a contact that begins and, when it is lifted, ends. Every operator new is counted once the scene has
// warmed up.
// Prints:
//   RESULT frames=F allocations=A per_frame=X events=E   (everything)
//   RESULT part=areas_events_routines allocations=A per_frame=X events=E   (without physics)
// where E counts the area, trigger and contact events heard in the counted frames.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/area2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect.h"
#include "engine/ui/slider.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced new takes its memory from malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace engine;

namespace {

struct Ticker : Component {
  Event<int> onTick{this, "onTick"};
  long heard = 0;
  void onCreate() override { onTick.add([this](int n) { heard += n; }); }
  void onUpdate() override { onTick.invoke(1); }
};

struct Waiter : Component {
  long woke = 0;
  static Routine loop(Waiter& self) {
    for (;;) {
      co_await nextFrame();
      ++self.woke;
    }
  }
  void onStart() override { startRoutine(loop(*this)); }
};

// Slides its rectangle back and forth across the row.
struct Slide : Component {
  float phase = 0;
  void onUpdate() override {
    phase += 0.05f;
    if (phase > 6.2832f) phase -= 6.2832f;
    gameObject().getComponent<ui::Rect>()->position.x = 960 + 600 * std::sin(phase);
  }
};

long g_areaEvents = 0;
struct Heard : Component {
  void onAreaEnter2D(ui::Area2D&) override { ++g_areaEvents; }
  void onAreaExit2D(ui::Area2D&) override { ++g_areaEvents; }
  void onTriggerEnter(physics::Collider&) override { ++g_areaEvents; }
  void onContactBegin(const physics::Contact&) override { ++g_areaEvents; }
  void onContactEnd(const physics::Contact&) override { ++g_areaEvents; }
};

// Lifts its body back above the ground every 40 steps, still, so it lands again.
struct Drop : Component {
  int steps = 0;
  float x = 0;
  void onPhysicsStep() override {
    if (++steps % 40) return;
    transform().setPosition({x, 1.5f, 10});
    gameObject().getComponent<physics::Rigidbody>()->setVelocity({});
  }
};

// Moves the held finger along the slider's track, a pointer move every frame.
struct Finger : Component {
  int frame = 0;
  void onUpdate() override {
    float x = 760 + static_cast<float>((frame++ * 37) % 400);
    ui::Input::get().pointerMove({x, 100});
  }
};

struct Pass : Component {
  void onPhysicsStep() override {
    Vec3 p = transform().position();
    p.x = p.x > 40 ? -2 : p.x + 0.2f;
    transform().setPosition(p);
  }
};

long measure(bool physics, long frames) {
  Engine engine({.frameStep = 0.02, .fixedStep = 0.02});
  for (int i = 0; i < 1000; ++i) {
    GameObject& o = engine.createObject("Ticker");
    o.addComponent<Ticker>();
    if (i % 10 == 0) o.addComponent<Waiter>();
  }
  GameObject& canvas = engine.createObject("Canvas");
  canvas.addComponent<ui::Canvas>();
  for (int i = 0; i < 100; ++i) {
    GameObject& o = engine.createObject("Card", &canvas);
    auto& rect = o.addComponent<ui::Rect>();
    rect.setAnchor({0, 0});
    rect.position = {static_cast<float>(i * 19), static_cast<float>(300 + (i % 5) * 90)};
    rect.size = {80, 80};
    o.addComponent<ui::Area2D>();
    o.addComponent<Heard>();
    if (i % 2) o.addComponent<Slide>().phase = static_cast<float>(i);
  }
  GameObject& track = engine.createObject("Slider", &canvas);
  auto& trackRect = track.addComponent<ui::Rect>();
  trackRect.setAnchor({0, 0});
  trackRect.position = {960, 100};
  trackRect.size = {400, 40};
  track.addComponent<ui::Slider>().onValueChanged.add([](float v) { g_areaEvents += v >= 0; });
  track.addComponent<Finger>();
  ui::Input::get().pointerDown({960, 100});
  if (physics) {
    for (int i = 0; i < 20; ++i) {
      GameObject& o = engine.createObject("Volume");
      o.transform().setPosition({2.0f * static_cast<float>(i), 0, 0});
      o.addComponent<physics::BoxCollider>().setTrigger(true);
    }
    GameObject& box = engine.createObject("Box");
    box.addComponent<physics::BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
    box.addComponent<physics::Rigidbody>().setKinematic(true);
    box.addComponent<Pass>();
    box.addComponent<Heard>();

    GameObject& ground = engine.createObject("Ground");
    ground.transform().setPosition({10, -0.5f, 10});
    ground.addComponent<physics::BoxCollider>().setSize({40, 1, 4});
    ground.addComponent<Heard>();
    for (int i = 0; i < 10; ++i) {
      GameObject& o = engine.createObject("Crate");
      float x = 2.0f * static_cast<float>(i);
      o.transform().setPosition({x, 1.5f, 10});
      o.addComponent<physics::BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
      o.addComponent<physics::Rigidbody>();
      auto& drop = o.addComponent<Drop>();
      drop.x = x;
      drop.steps = i * 4;  // not all in the same step
      o.addComponent<Heard>();
    }
  }
  for (int f = 0; f < 600; ++f) engine.frame();  // buffers grow to their steady size
  long before = g_allocations.load();
  g_areaEvents = 0;
  for (long f = 0; f < frames; ++f) engine.frame();
  return g_allocations.load() - before;
}

}  // namespace

int main() {
  Log::clearSinks();
  const long frames = 1000;
  long all = measure(true, frames);
  std::printf("RESULT frames=%ld allocations=%ld per_frame=%.2f events=%ld\n", frames, all,
              static_cast<double>(all) / frames, g_areaEvents);
  long without = measure(false, frames);
  std::printf("RESULT part=areas_events_routines allocations=%ld per_frame=%.2f events=%ld\n", without,
              static_cast<double>(without) / frames, g_areaEvents);
  return 0;
}
