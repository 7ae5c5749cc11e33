// Frame-loop overhead: the engine's per-component cost against a plain loop of virtual
// calls, what inactive objects add to a frame, and the cost of resuming a routine.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

constexpr int kActive = 10000;

struct Counter : engine::Component {
  long count = 0;
  void onUpdate() override { ++count; }
};

void quietLog() { engine::Log::clearSinks(); }

void counters(benchmark::State& state, const char* name, int perIteration) {
  state.counters[name] = benchmark::Counter(static_cast<double>(perIteration),
                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same components called without the engine: one virtual call per object.
void BM_PlainVirtualLoop(benchmark::State& state) {
  quietLog();
  engine::Engine e;
  std::vector<engine::Component*> objects;
  for (int i = 0; i < kActive; ++i) objects.push_back(&e.createObject("Active").addComponent<Counter>());
  for (auto _ : state) {
    for (engine::Component* c : objects) c->onUpdate();
    benchmark::ClobberMemory();
  }
  counters(state, "ns_per_component", kActive);
}

void BM_EngineFrame(benchmark::State& state) {
  quietLog();
  const int inactive = static_cast<int>(state.range(0));
  engine::Engine e;
  e.time().setFixedDeltaTime(0);  // physics is measured elsewhere
  for (int i = 0; i < kActive; ++i) e.createObject("Active").addComponent<Counter>();
  // Inactive level roots holding one child each, as the gameplay scene holds its levels.
  for (int i = 0; i < inactive / 2; ++i) {
    engine::GameObject& root = e.createObject("Inactive");
    root.setActive(false);
    e.createObject("Child", &root).addComponent<Counter>();
  }
  e.frame();  // start phase
  for (auto _ : state) e.frame();
  counters(state, "ns_per_component", kActive);
}

void BM_RoutineResume(benchmark::State& state) {
  quietLog();
  engine::Engine e;
  e.time().setFixedDeltaTime(0);
  auto& host = e.createObject("Host").addComponent<engine::Component>();
  long resumed = 0;
  for (int i = 0; i < kActive; ++i) {
    host.startRoutine([](long& n) -> engine::Routine {
      for (;;) {
        co_await engine::nextFrame();
        ++n;
      }
    }(resumed));
  }
  for (auto _ : state) e.frame();
  benchmark::DoNotOptimize(resumed);
  counters(state, "ns_per_resume", kActive);
}

}  // namespace

BENCHMARK(BM_PlainVirtualLoop);
BENCHMARK(BM_EngineFrame)->Arg(0)->Arg(100000);
BENCHMARK(BM_RoutineResume);
BENCHMARK_MAIN();
