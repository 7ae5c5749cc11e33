// Content validation without running anything: what `groundwork check` reports.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/content_folder.h"
#include "engine/core/scene.h"

namespace engine {
class Engine;
}

namespace engine::content {

// Scenes built off to the side, where no hook runs; removed again when this goes.
class ScenesAside {
 public:
  explicit ScenesAside(Engine& engine) : engine_(engine) {}
  ~ScenesAside();
  ScenesAside(const ScenesAside&) = delete;
  ScenesAside& operator=(const ScenesAside&) = delete;

  // Returns "" or the load error (every problem, a line each); a scene that fails to build
  // is removed at once and not kept.
  std::string build(ScenePlan& plan, const std::string& sceneName);
  std::vector<const Scene*> scenes() const;

 private:
  void remove(Scene& scene);
  Engine& engine_;
  std::vector<std::unique_ptr<Scene>> scenes_;
};

// Builds `plan` into a scene off to the side, then removes it again.
// Returns "" or the load error (every problem, a line each).
std::string tryBuild(Engine& engine, ScenePlan& plan, const std::string& sceneName);

// A game's own rules for its content (what its components' fields must hold), each problem
// a line naming file and object. Registered once, by name; checkContent runs them last.
using ContentRule = std::function<std::vector<std::string>(Engine&, const ContentFolder&)>;
void addContentRule(const std::string& name, ContentRule rule);

// The shared files (materials, sounds), every scene of the build list and every other
// scene file, every prefab file (built and removed again), every input script, whose
// targets must be in those scenes when a scene has their root object, and the rules added
// with addContentRule; each problem one line. Empty when all of it loads.
std::vector<std::string> checkContent(Engine& engine, const ContentFolder& folder);

}  // namespace engine::content
