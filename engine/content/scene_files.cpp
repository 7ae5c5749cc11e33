/*
 * Turns scene and prefab files into plans that can later be built into a Scene, and connects a
 * content folder to an engine. Each preparation reads or parses a main tree, then the prefabs,
 * through one ReadBatch, and wraps the result in a plan; objectPaths takes the same route but
 * stops short of a plan. Names that become file paths are checked first. Setting up an engine
 * configures the ad network, loads the shared material and sound files, and then installs the
 * build list and scene source.
 */
#include "engine/content/scene_files.h"

#include "engine/audio/sounds.h"
#include "engine/content/detail/read_tree.h"
#include "engine/content/detail/scene_builder.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/services/ad_network.h"

namespace engine::content {
namespace {

// Holds the result of the reading by value, so build() only has to hand it to the scene builder.
class FilePlan : public ScenePlan {
 public:
  explicit FilePlan(detail::PreparedFiles files) : files_(std::move(files)) {}
  void build(Scene& scene) override { detail::buildInto(files_, scene); }

 private:
  detail::PreparedFiles files_;
};

// The main file's bytes count for this much of a load's progress, the prefabs for the rest.
constexpr float kMainFileShare = 0.7f;

// A main tree that failed to read is still returned, with its prefabs skipped, so the failure
// travels on inside the result instead of being thrown here. Progress reaches 1 either way.
detail::PreparedFiles prepared(detail::TreeFile main, bool isPrefab, std::string name,
                               const ContentFolder& folder, detail::ReadBatch& batch,
                               LoadProgress* progress = nullptr) {
  detail::PreparedFiles files;
  files.main = std::move(main);
  files.mainIsPrefab = isPrefab;
  files.mainName = std::move(name);
  std::function<void(float)> prefabsRead;
  // Maps the prefabs' own 0 to 1 onto what is left after the main file: half of them read gives
  // 0.7 + 0.3 * 0.5 = 0.85.
  if (progress) prefabsRead = [progress](float f) { progress->advanceTo(kMainFileShare + (1 - kMainFileShare) * f); };
  if (files.main.ok()) detail::readPrefabs(files, folder.root(), batch, prefabsRead);
  if (progress) progress->advanceTo(1);
  return files;
}

std::unique_ptr<ScenePlan> plan(detail::TreeFile main, bool isPrefab, std::string name,
                                const ContentFolder& folder, detail::ReadBatch& batch,
                                LoadProgress* progress = nullptr) {
  return std::make_unique<FilePlan>(
      prepared(std::move(main), isPrefab, std::move(name), folder, batch, progress));
}

// checkName answers with an empty string for a good name; otherwise its text goes into the
// SceneLoadError, after "scene: " or "prefab: ". Callers run this before they make a path from the
// name.
void requireName(const std::string& name, const std::string& what) {
  if (std::string bad = ContentFolder::checkName(name); !bad.empty()) throw SceneLoadError(what + ": " + bad);
}

}  // namespace

std::unique_ptr<ScenePlan> FileSceneSource::prepare(const std::string& sceneName, LoadProgress& progress) {
  requireName(sceneName, "scene");
  std::string label = ContentFolder::sceneLabel(sceneName);
  // The main file fills the bar only up to 0.7, so half of it read shows as 0.35; prepared()
  // carries on from there.
  auto mainRead = [&progress](float f) { progress.advanceTo(kMainFileShare * f); };
  detail::ReadBatch batch(folder_.root().native());
  return plan(
      detail::readTree(label, folder_.scenePath(sceneName), mainRead, detail::kSettlingSeconds, &batch),
      false, sceneName, folder_, batch, &progress);
}

// For callers that don't watch progress: the values go to a local that is dropped on return.
std::unique_ptr<ScenePlan> FileSceneSource::prepare(const std::string& sceneName) {
  LoadProgress unused;
  return prepare(sceneName, unused);
}

// Reads the scene and its prefabs as prepare() does, but builds nothing and reports no progress.
// Throws SceneLoadError for a bad name.
std::optional<std::vector<std::string>> FileSceneSource::objectPaths(const std::string& sceneName) const {
  requireName(sceneName, "scene");
  std::string label = ContentFolder::sceneLabel(sceneName);
  detail::ReadBatch batch(folder_.root().native());
  return detail::keptObjectPaths(
      prepared(detail::readTree(label, folder_.scenePath(sceneName), {}, detail::kSettlingSeconds, &batch),
               false, sceneName, folder_, batch));
}

std::unique_ptr<ScenePlan> FileSceneSource::preparePrefab(const std::string& prefabName) const {
  requireName(prefabName, "prefab");
  std::string label = ContentFolder::prefabLabel(prefabName);
  detail::ReadBatch batch(folder_.root().native());
  // The `true` marks the main tree as a prefab, which the builder receives as mainIsPrefab.
  return plan(detail::readTree(label, folder_.prefabPath(prefabName), {}, detail::kSettlingSeconds, &batch),
              true, prefabName, folder_, batch);
}

// The main tree comes from memory, but its prefabs are still read from the content folder. The
// label doubles as the main name and isn't checked, as no path is made from it here.
std::unique_ptr<ScenePlan> FileSceneSource::prepareText(const std::string& label,
                                                        const std::string& text) const {
  detail::ReadBatch batch(folder_.root().native());
  return plan(detail::parseTree(label, text), false, label, folder_, batch);
}

std::vector<std::string> loadSharedFiles(const ContentFolder& folder) {
  std::vector<std::string> problems;
  auto load = [&](const char* name, auto read) {
    std::filesystem::path file = folder.root() / name;
    std::error_code ec;
    // Both files are optional: a missing one is no problem. With the error code, a failed check
    // doesn't throw and counts as missing too.
    if (!std::filesystem::exists(file, ec)) return;
    try {
      read(file);
    } catch (const render::MaterialFileError& e) {
      problems.insert(problems.end(), e.errors().begin(), e.errors().end());
    } catch (const audio::SoundFileError& e) {
      problems.insert(problems.end(), e.errors().begin(), e.errors().end());
    } catch (const std::exception& e) {
      // Other exceptions carry a single message, so the file's name is put in front of it; the two
      // types above bring their own lists of errors.
      problems.push_back(std::string(name) + ": " + e.what());
    }
  };
  load("materials.json", [](const std::filesystem::path& f) { render::Materials::load(f); });
  load("sounds.json", [](const std::filesystem::path& f) { audio::Sounds::load(f); });
  return problems;
}

void useContentFolder(Engine& engine, const ContentFolder& folder) {
  // The ad network behaves as the content says; a run may set another file and its seed.
  try {
    // A missing ads.json gives nullopt and leaves the network's configuration as it was. The 1 is
    // the default seed.
    if (auto settings = readAdSettings(folder.root() / "ads.json", "ads.json", false))
      engine.system<services::AdNetwork>().configure(std::move(*settings), 1);
  } catch (const services::AdSettingsError& e) {
    for (auto& problem : e.errors()) log::error(problem);
  }
  // Reached even when the ad settings were rejected, since those errors are only logged.
  useContentScenes(engine, folder);
}

// Gives nullopt only for a missing file that isn't required; settings that can't be used are
// reported by AdSettingsError.
std::optional<services::AdSettings> readAdSettings(const std::filesystem::path& file, const std::string& label,
                                                   bool required) {
  FileRead kept = detail::readKeptText(label, file, file.parent_path().native());
  if (kept.ok) return services::AdSettings::fromFileText(file, label, std::move(kept.text));
  // Not kept: read as before, so that what is said of a missing or unreadable file stays.
  if (std::error_code ec; !required && !std::filesystem::exists(file, ec)) return std::nullopt;
  return services::AdSettings::read(file, label);
}

// Problems in the shared files are logged and don't stop the build list and source from being set.
void useContentScenes(Engine& engine, const ContentFolder& folder) {
  for (auto& problem : loadSharedFiles(folder)) log::error(problem);
  engine.scenes().setBuildList(folder.buildList());
  engine.scenes().setSource(std::make_shared<FileSceneSource>(folder));
}

}  // namespace engine::content
