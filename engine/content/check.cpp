/*
 * Checks a game's content by loading and building it, gathering problems from each stage into one
 * list of lines. Scenes are built into a ScenesAside, which destroys their root objects when it
 * goes. The order of stages matters: prefabs come before scenes so that their faults can be
 * filtered out of the scene reports, and the scenes stay built until the script targets have been
 * looked up in them. Registered rules run last, and repeated lines are then dropped.
 */
#include "engine/content/check.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "engine/content/scene_files.h"
#include "engine/content/script.h"
#include "engine/core/engine.h"
#include "engine/services/ad_settings.h"

namespace engine::content {
namespace {
std::map<std::string, ContentRule>& rules() {
  static std::map<std::string, ContentRule> registered;
  return registered;
}

// Empty text adds no line, so the "" returned by a successful build leaves the list as it was.
void addLines(std::vector<std::string>& out, const std::string& text) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
}
}  // namespace

// The objects are destroyed through the engine, so it must outlive this.
ScenesAside::~ScenesAside() {
  for (auto& scene : scenes_) remove(*scene);
}

std::string ScenesAside::build(ScenePlan& plan, const std::string& sceneName) {
  auto scene = std::make_unique<Scene>(sceneName, -1);
  try {
    plan.build(*scene);
  } catch (const std::exception& e) {
    // A build that throws may already have created some objects, and this scene is not kept for
    // the destructor to remove.
    remove(*scene);
    return e.what();
  }
  scenes_.push_back(std::move(scene));
  return {};
}

std::vector<const Scene*> ScenesAside::scenes() const {
  std::vector<const Scene*> out;
  for (auto& scene : scenes_) out.push_back(scene.get());
  return out;
}

void ScenesAside::remove(Scene& scene) {
  for (GameObject* root : scene.roots()) engine_.destroy(*root);
}

std::string tryBuild(Engine& engine, ScenePlan& plan, const std::string& sceneName) {
  // The temporary lives to the end of this statement, so the scene is removed once the result has
  // been formed.
  return ScenesAside(engine).build(plan, sceneName);
}

// A second rule under the same name replaces the first, so registering again does not run it
// twice.
void addContentRule(const std::string& name, ContentRule rule) { rules()[name] = std::move(rule); }

std::vector<std::string> checkContent(Engine& engine, const ContentFolder& folder) {
  std::vector<std::string> problems = loadSharedFiles(folder);
  FileSceneSource source(folder);
  std::vector<std::string> scenes;
  try {
    scenes = folder.buildList();
  } catch (const std::exception& e) {
    // When the build list cannot be read, the scene files found in the folder are still checked
    // below.
    addLines(problems, e.what());
  }
  auto check = [&](const std::string& name, auto prepare) {
    try {
      auto plan = prepare(name);
      addLines(problems, tryBuild(engine, *plan, name));
    } catch (const std::exception& e) {
      addLines(problems, e.what());
    }
  };
  // Scenes outside the build list can still be loaded by name, so they are checked too.
  for (auto& name : folder.sceneNames())
    if (std::find(scenes.begin(), scenes.end(), name) == scenes.end()) scenes.push_back(name);
  std::erase(scenes, std::string());  // places kept for scenes to come
  // Prefabs first, so a broken one is reported as itself; the scenes that use it would
  // only repeat its lines under each copy's path.
  std::vector<std::string> brokenPrefabs;
  for (auto& name : folder.prefabNames()) {
    std::size_t before = problems.size();
    check(name, [&](const std::string& n) { return source.preparePrefab(n); });
    if (problems.size() != before) brokenPrefabs.push_back(ContentFolder::prefabLabel(name) + ": ");
  }
  // The scenes stay built until the scripts are read: their targets are checked against them.
  ScenesAside built(engine);
  for (auto& name : scenes) {
    std::vector<std::string> lines;
    // The earlier problems are set aside so that the filter below sees this scene's lines alone;
    // otherwise it would also erase the prefabs' own reports that start with the same labels. They
    // go back in front afterwards.
    std::swap(lines, problems);
    try {
      addLines(problems, built.build(*source.prepare(name), name));
    } catch (const std::exception& e) {
      addLines(problems, e.what());
    }
    std::erase_if(problems, [&](const std::string& line) {
      return std::any_of(brokenPrefabs.begin(), brokenPrefabs.end(),
                         [&](const std::string& label) { return line.starts_with(label); });
    });
    lines.insert(lines.end(), problems.begin(), problems.end());
    problems = std::move(lines);
  }
  // A missing ads.json is no problem. The error_code form returns false instead of throwing when
  // the path cannot be examined.
  if (std::error_code ec; std::filesystem::exists(folder.root() / "ads.json", ec)) {
    try {
      services::AdSettings::read(folder.root() / "ads.json", "ads.json");
    } catch (const services::AdSettingsError& e) {
      problems.insert(problems.end(), e.errors().begin(), e.errors().end());
    }
  }
  auto checkScript = [&](const std::filesystem::path& file, const std::string& label) {
    try {
      for (auto& line : unknownTargets(readScript(file, label), built.scenes())) problems.push_back(line);
    } catch (const ScriptError& e) {
      addLines(problems, e.what());
    }
  };
  for (auto& name : folder.scriptNames()) checkScript(folder.scriptPath(name), "scripts/" + name + ".json");
  for (auto& name : folder.solutionNames())
    checkScript(folder.solutionPath(name), "solutions/" + name + ".json");
  for (auto& [name, rule] : rules()) {
    try {
      for (auto& p : rule(engine, folder)) problems.push_back(p);
    } catch (const std::exception& e) {
      problems.push_back("content rule \"" + name + "\" could not run: " + e.what());
    }
  }
  // A prefab's own problems show up again with each scene that uses it.
  std::vector<std::string> unique;
  // Searching the lines kept so far preserves the order of first appearance, which sorting would
  // lose.
  for (auto& p : problems)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
  return unique;
}

}  // namespace engine::content
