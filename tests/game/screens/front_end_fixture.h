// The game's own front-end scenes from the content folder, loaded into a headless engine.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/services/analytics.h"
#include "tests/support/engine_fixture.h"

namespace front_end_test {

class FrontEndTest : public testing_support::EngineTest {
 protected:
  FrontEndTest();
  ~FrontEndTest() override;

  // Loads the scene and runs its first frame.
  void open(const std::string& scene);
  engine::GameObject& object(const std::string& path);
  bool active(const std::string& path) { return object(path).activeInHierarchy(); }
  template <class T>
  T& component(const std::string& path) {
    T* c = object(path).getComponent<T>();
    if (!c) throw std::runtime_error(path + " has no such component");
    return *c;
  }
  std::string scene();

  engine::services::AnalyticsRecorder analytics;
};

}  // namespace front_end_test
