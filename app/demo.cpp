/*
 * Builds a small scene and plays a timed tour through it. The scene builder hangs a clock
 * component on the root object and hands it references to the turntable's spinner and to the lamp.
 * When the clock starts, its routine waits, changes the global time scale and logs after each
 * step, while the spinner turns by game time and so shows the effect.
 */
#include "app/demo.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace app {

void DemoSpinner::onUpdate() {
  // At speed 90 and 60 frames per second this adds 1.5 degrees a frame.
  transform().rotateLocal({0, speed * static_cast<float>(engine::Time::deltaTime()), 0});
}

void DemoClock::onStart() { startRoutine(tour()); }

void DemoClock::SwitchLamp() {
  lamp->setActive(!lamp->activeSelf());
  engine::log::info("demo: lamp ", lamp->activeSelf() ? "on" : "off");
}

void DemoClock::report(const char* stage) {
  char line[160];
  std::snprintf(line, sizeof line,
                "demo: %s (game %.2f s, real %.2f s, time scale %.2f, turntable at %.0f degrees)", stage,
                engine::Time::time(), engine::Time::realtime(), engine::Time::timeScale(),
                spinner->transform().localEulerAngles().y);
  engine::log::info(line);
}

engine::Routine DemoClock::tour() {
  report("start");
  co_await engine::seconds(1);
  report("one game second later");
  engine::Time::setTimeScale(slowScale);
  co_await engine::seconds(1);
  report("one more game second, slowed down");
  engine::Time::setTimeScale(0);
  // A wait in game seconds would not end at time scale 0, so this one counts real time.
  co_await engine::realSeconds(1);
  report("one real second with the game frozen");
  engine::Time::setTimeScale(1);
  co_await engine::nextFrame();
  SwitchLamp();
  co_await engine::seconds(0.5);
  report("done");
}

void registerDemoTypes() {
  engine::TypeRegistry::add<DemoSpinner>("DemoSpinner");
  engine::TypeRegistry::add<DemoClock>("DemoClock");
}

void addDemoScene(engine::Engine& engine) {
  engine.scenes().addCodeScene(kDemoScene, [](engine::Scene& scene) {
    engine::GameObject& root = scene.createObject("Demo");
    engine::GameObject& turntable = scene.createObject("Turntable", &root);
    turntable.transform().setLocalPosition({0, 0, 4});
    auto& spinner = turntable.addComponent<DemoSpinner>();
    engine::GameObject& lamp = scene.createObject("Lamp", &root);
    // SwitchLamp toggles, so the lamp has to start inactive for the tour to end with it on.
    lamp.setActive(false);
    auto& clock = root.addComponent<DemoClock>();
    clock.spinner = &spinner;
    clock.lamp = &lamp;
  });
}

}  // namespace app
