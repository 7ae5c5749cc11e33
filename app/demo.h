// The built-in demo: a few objects, a routine that logs on game-time and real-time waits,
// and a time-scale change. What `groundwork run` plays until the game's scenes exist.
#pragma once

#include "engine/core/describe.h"

namespace engine {
class Engine;
}

namespace app {

// Turns its object about the vertical axis.
struct DemoSpinner : engine::Component {
  float speed = 90;  // degrees per game second
  void onUpdate() override;
  static void describe(engine::TypeBuilder<DemoSpinner>& t) { t.field("speed", &DemoSpinner::speed); }
};

// Walks through game time, a slowed clock, a frozen one and real time, logging each stage.
struct DemoClock : engine::Component {
  float slowScale = 0.5f;  // time scale of the slowed stage
  engine::Ref<DemoSpinner> spinner;
  engine::Ref<engine::GameObject> lamp;  // switched on at the end
  void onStart() override;
  void SwitchLamp();
  static void describe(engine::TypeBuilder<DemoClock>& t) {
    t.field("slowScale", &DemoClock::slowScale)
        .field("spinner", &DemoClock::spinner)
        .field("lamp", &DemoClock::lamp)
        .method("SwitchLamp", &DemoClock::SwitchLamp);
  }

 private:
  engine::Routine tour();
  void report(const char* stage);
};

void registerDemoTypes();
// Adds the demo as the code scene `kDemoScene`.
inline constexpr const char* kDemoScene = "BuiltInDemo";
void addDemoScene(engine::Engine& engine);

}  // namespace app
