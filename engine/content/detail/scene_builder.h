// Turns parsed scene and prefab files into objects. Internal to the content module.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/detail/json_tree.h"
#include "engine/content/detail/read_tree.h"
#include "engine/core/describe.h"
#include "engine/core/scene.h"

namespace engine::content::detail {

// Everything one load needs, read off the main thread.
struct PreparedFiles {
  TreeFile main;
  bool mainIsPrefab = false;
  std::string mainName;  // the scene's or prefab's name
  // Every prefab reachable from `main`, read or failed, by name.
  std::map<std::string, TreeFile> prefabs;
};

// Reads the prefabs that `files.main` uses, and theirs, from the content folder, as part
// of `batch`, the load's files; `onProgress` hears the share of the prefabs found so far
// that have been read.
void readPrefabs(PreparedFiles& files, const std::filesystem::path& contentRoot, ReadBatch& batch,
                 const std::function<void(float)>& onProgress = {});

// Builds `files` into `scene`; throws SceneLoadError with every problem found.
void buildInto(const PreparedFiles& files, Scene& scene);

// The path of every object a build of `files` into an empty scene makes, in the order it
// makes them, taken from the steps of an earlier clean build of the same files without
// building anything; nullopt when no such build is on record.
std::optional<std::vector<std::string>> keptObjectPaths(const PreparedFiles& files);

}  // namespace engine::content::detail
