// A fixed scene, timed frame by frame, so the engine can be compared with others running
// the same one:
//   --n=N      objects at (i mod 100, 0, i div 100), each turning 0.01 rad about Y and
//              counting its frames
//   --areas=A  static 1 m trigger cubes at x = 2i
//   one kinematic 0.5 m box from x = -2 moving +X at 8 m/s in the physics step, wrapping
//   back to -2 once past x = 2A, counting the trigger volumes it enters
//   physics at 50 Hz, a fixed frame step of 1/50 s; --warmup=W frames, then --frames=F
//   timed ones.
// Prints exactly:
//   RESULT n=N areas=A frames=F mean_us=... p50_us=... min_us=...
//   CHECK body_entered=... counter_sum=...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bench/support/options.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigidbody.h"

using namespace engine;

namespace {

class Spinner : public Component {
 public:
  long long counter = 0;
  void onUpdate() override {
    ++counter;
    transform().setLocalRotation(transform().localRotation() * turn_);
  }

 private:
  Quat turn_ = Quat::axisAngle(Vec3::up(), 0.01f);
};

class Mover : public Component {
 public:
  explicit Mover(float wrapAt) : wrapAt_(wrapAt) {}
  long long entered = 0;
  void onPhysicsStep() override {
    Vec3 p = transform().position();
    p.x += 8.0f * static_cast<float>(Time::deltaTime());
    if (p.x > wrapAt_) p.x = -2;
    transform().setPosition(p);
  }
  void onTriggerEnter(physics::Collider&) override { ++entered; }

 private:
  float wrapAt_;
};

}  // namespace

int main(int argc, char** argv) {
  const long n = bench::option(argc, argv, "n", 2000);
  const long areas = bench::option(argc, argv, "areas", 200);
  const long frames = bench::option(argc, argv, "frames", 3000);
  const long warmup = bench::option(argc, argv, "warmup", 100);
  if (n < 0 || areas < 0 || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: synthetic_scene [--n=N] [--areas=A] [--frames=F] [--warmup=W]\n");
    return 2;
  }

  Engine engine({.frameStep = 1.0 / 50, .fixedStep = 1.0 / 50});
  std::vector<Spinner*> spinners;
  spinners.reserve(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    GameObject& o = engine.createObject("Object");
    o.transform().setPosition({static_cast<float>(i % 100), 0, static_cast<float>(i / 100)});
    spinners.push_back(&o.addComponent<Spinner>());
  }
  for (long i = 0; i < areas; ++i) {
    GameObject& o = engine.createObject("Area");
    o.transform().setPosition({2.0f * static_cast<float>(i), 0, 0});
    o.addComponent<physics::BoxCollider>().setTrigger(true);
  }
  GameObject& body = engine.createObject("Body");
  body.transform().setPosition({-2, 0, 0});
  body.addComponent<physics::BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
  body.addComponent<physics::Rigidbody>().setKinematic(true);
  Mover& mover = body.addComponent<Mover>(2.0f * static_cast<float>(areas));

  for (long f = 0; f < warmup; ++f) engine.frame();
  std::vector<double> times(static_cast<std::size_t>(frames));
  for (auto& t : times) {
    auto start = std::chrono::steady_clock::now();
    engine.frame();
    t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }

  long long counterSum = 0;
  for (Spinner* s : spinners) counterSum += s->counter;
  double mean = std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
  std::vector<double> sorted = times;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  double p50 = sorted[sorted.size() / 2];
  double least = *std::min_element(times.begin(), times.end());
  std::printf("RESULT n=%ld areas=%ld frames=%ld mean_us=%.2f p50_us=%.2f min_us=%.2f\n", n, areas, frames,
              mean, p50, least);
  std::printf("CHECK body_entered=%lld counter_sum=%lld\n", mover.entered, counterSum);
  return 0;
}
