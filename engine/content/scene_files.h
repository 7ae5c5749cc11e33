// Scenes and prefabs read from files. A scene file is {"objects": [object, ...]}; a prefab
// file is one object. An object:
//
//   { "name": "Crane", "tag": "Player", "active": true,
//     "position": [0, 0, 5], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//     "components": [ {"type": "Spinner", "speed": 90, "target": "@Crane/Arm",
//                      "onPress": {"call": "@Crane:Spinner.Reverse"}} ],
//     "children": [ ... ] }
//
// or a prefab instance, with the prefab root's name, transform and fields overridden:
//
//   { "prefab": "Crate", "name": "Crate 2", "position": [3, 0, 0],
//     "overrides": { "Spinner": {"speed": 10}, "Lid:Hinge": {"open": true} } }
//
// An override names a component of the prefab's root by type, or of an object inside it by
// "Path:Type". An instance may also add components and children of its own.
//
// "@Path/To/Object" and "@Path:Type" refer to objects and components. In a scene file the
// path starts at a root object; in a prefab file it starts inside the prefab ("@" is its
// root, "@:Type" a component of the root), so a prefab's own references stay inside each
// of its copies. Text that should start with "@" is written "@@...".
//
// Loading is all or nothing: every problem in the file and its prefabs is reported in one
// SceneLoadError, a line each naming file, object path, component and field.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/content_folder.h"
#include "engine/core/scene.h"
#include "engine/services/ad_settings.h"

namespace engine {
class Engine;
}

namespace engine::content {

class FileSceneSource : public SceneSource {
 public:
  explicit FileSceneSource(ContentFolder folder) : folder_(std::move(folder)) {}

  // Reads and parses scenes/<name>.json and every prefab it uses; touches no engine state.
  // Problems found here are reported by the plan's build(), with those found there.
  std::unique_ptr<ScenePlan> prepare(const std::string& sceneName, LoadProgress& progress) override;
  std::unique_ptr<ScenePlan> prepare(const std::string& sceneName);
  // The path of every object the scene's files make, read off an earlier build of the same
  // files without building anything; nullopt when none is on record (build it to know).
  std::optional<std::vector<std::string>> objectPaths(const std::string& sceneName) const;
  // A plan whose build() makes prefabs/<name>.json as one root object.
  std::unique_ptr<ScenePlan> preparePrefab(const std::string& prefabName) const override;
  // A scene file given as text; `label` names it in messages. Prefabs come from the folder.
  std::unique_ptr<ScenePlan> prepareText(const std::string& label, const std::string& text) const;

  const ContentFolder& folder() const { return folder_; }

 private:
  ContentFolder folder_;
};

// Loads the files scenes draw on by name, materials.json and sounds.json, where the folder
// has them. Returns every problem, a line each; a file with problems changes nothing.
std::vector<std::string> loadSharedFiles(const ContentFolder& folder);

// Lets `engine` load scenes from `folder`: configures the ad network from ads.json, loads
// the shared files (writing an error line for each problem), sets the file source and
// build.json's list. Throws SceneLoadError when build.json is unusable.
void useContentFolder(Engine& engine, const ContentFolder& folder);
// The ad settings in `file` (`label` in messages), kept between runs as the scene files
// are; nullopt when there is no such file and it is not `required`. Throws AdSettingsError.
std::optional<services::AdSettings> readAdSettings(const std::filesystem::path& file, const std::string& label,
                                                   bool required);
// All of that but the ad network, for a caller that configures it itself.
void useContentScenes(Engine& engine, const ContentFolder& folder);

}  // namespace engine::content
