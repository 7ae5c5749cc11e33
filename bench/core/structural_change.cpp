// What structural changes cost a frame: a scene of --objects=N objects in groups of 100,
// each with a component that updates every frame, timed frame by frame while steady and
// then while --changes=C objects are made and C destroyed every frame (pieces that appear
// under a container in the middle of the scene, and go again five frames later, as material
// pieces and road patches do).
// Prints:
//   RESULT objects=N changes=C steady_us=... changing_us=... added_us=... make_destroy_us=...
// steady_us and changing_us are the p50 of the frame itself (the engine's own work, list
// upkeep, start phase, reclaiming); added_us is their difference; make_destroy_us is the
// p50 of the calls that made and destroyed the objects, which game code pays in its hooks.
// The steady frames are timed with the changing phase's 5*C pieces already alive, in runs
// taking turns with the changing ones, so the difference is what the changes cost, not what
// more live pieces or a busier machine cost; --steady-pieces=0 times them all first, before
// any piece is made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

#include "bench/support/options.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

struct Counter : Component {
  long count = 0;
  void onUpdate() override { ++count; }
};

double p50(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

using Wall = std::chrono::steady_clock;
// Frames a piece lives.
constexpr long kLifetime = 5;
// Frames timed in one go before the other kind takes over.
constexpr long kRun = 25;
double micros(Wall::time_point a, Wall::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  const long objects = bench::option(argc, argv, "objects", 10000);
  const long changes = bench::option(argc, argv, "changes", 100);
  const long frames = bench::option(argc, argv, "frames", 1000);
  const long steadyPieces = bench::option(argc, argv, "steady-pieces", 1);
  if (objects < 100 || changes < 0 || frames <= 0 || (steadyPieces != 0 && steadyPieces != 1)) {
    std::fprintf(stderr,
                 "usage: structural_change [--objects=N>=100] [--changes=C] [--frames=F] [--steady-pieces=0|1]\n");
    return 2;
  }
  Log::clearSinks();
  Engine engine;
  engine.time().setFixedDeltaTime(0);  // physics is measured elsewhere
  const long groups = objects / 100;
  GameObject* pieces = nullptr;
  for (long g = 0; g < groups; ++g) {
    GameObject& group = engine.createObject("Group");
    group.addComponent<Counter>();
    for (int i = 1; i < 100; ++i) engine.createObject("Item", &group).addComponent<Counter>();
    if (g == groups / 2) pieces = &engine.createObject("Pieces", &group);
  }
  for (int f = 0; f < 10; ++f) engine.frame();

  std::vector<double> steady, changing, calls;
  for (auto* v : {&steady, &changing, &calls}) v->reserve(static_cast<std::size_t>(frames));
  auto timeSteady = [&](long n) {
    for (long f = 0; f < n; ++f) {
      auto a = Wall::now();
      engine.frame();
      steady.push_back(micros(a, Wall::now()));
    }
  };
  if (!steadyPieces) timeSteady(frames);

  std::deque<GameObject*> alive;
  auto change = [&] {
    for (long i = 0; i < changes; ++i) {
      GameObject& o = engine.createObject("Piece", pieces);
      o.addComponent<Counter>();
      alive.push_back(&o);
    }
    while (static_cast<long>(alive.size()) > changes * kLifetime) {
      engine.destroy(*alive.front());
      alive.pop_front();
    }
  };
  // Fill up to the steady number of live pieces first, so every timed frame both makes and
  // destroys.
  while (static_cast<long>(alive.size()) < changes * kLifetime) {
    change();
    engine.frame();
  }
  // Steady and changing frames take turns in runs of kRun, so both see the same load of a
  // shared machine.
  for (long done = 0; done < frames; done += kRun) {
    const long n = std::min(kRun, frames - done);
    if (steadyPieces) timeSteady(n);
    for (long f = 0; f < n; ++f) {
      auto a = Wall::now();
      change();
      auto b = Wall::now();
      engine.frame();
      auto c = Wall::now();
      calls.push_back(micros(a, b));
      changing.push_back(micros(b, c));
    }
  }
  double s = p50(steady), c = p50(changing);
  std::printf("RESULT objects=%ld changes=%ld steady_us=%.2f changing_us=%.2f added_us=%.2f make_destroy_us=%.2f\n",
              groups * 100, changes, s, c, c - s, p50(calls));
  return 0;
}
