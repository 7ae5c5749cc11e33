// Content validation without running anything: what `groundwork check` reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/content/content_folder.h"
#include "engine/core/scene.h"

namespace engine {
class Engine;
}

namespace engine::content {

// Builds `plan` into a scene off to the side, where no hook runs, then removes it again.
// Returns "" or the load error (every problem, a line each).
std::string tryBuild(Engine& engine, ScenePlan& plan, const std::string& sceneName);

// A game's own rules for its content (what its components' fields must hold), each problem
// a line naming file and object. Registered once, by name; checkContent runs them last.
using ContentRule = std::function<std::vector<std::string>(Engine&, const ContentFolder&)>;
void addContentRule(const std::string& name, ContentRule rule);

// The shared files (materials, sounds), every scene of the build list and every other
// scene file, every prefab file (built and removed again), every input script, and the
// rules added with addContentRule; each problem one line. Empty when all of it loads.
std::vector<std::string> checkContent(Engine& engine, const ContentFolder& folder);

}  // namespace engine::content
