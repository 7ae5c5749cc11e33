// The content folder: the build list (build.json), scenes/<name>.json, prefabs/<name>.json,
// and input scripts for headless runs in scripts/<name>.json.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine::content {

class ContentFolder {
 public:
  explicit ContentFolder(std::filesystem::path root) : root_(std::move(root)) {}
  // The repository's content folder, as known when the program was built.
  static std::filesystem::path defaultRoot();

  const std::filesystem::path& root() const { return root_; }
  // How messages name the files: "scenes/Demo.json", "prefabs/Crate.json".
  static std::string sceneLabel(const std::string& name) { return "scenes/" + name + ".json"; }
  static std::string prefabLabel(const std::string& name) { return "prefabs/" + name + ".json"; }
  std::filesystem::path scenePath(const std::string& name) const { return root_ / sceneLabel(name); }
  std::filesystem::path prefabPath(const std::string& name) const { return root_ / prefabLabel(name); }

  // The scene names of build.json (a JSON array of names, null for a place kept for a scene
  // not built yet, which reads as an empty name) in order. Throws SceneLoadError
  // naming the file and every problem.
  std::vector<std::string> buildList() const;
  // The names of the files in scenes/, prefabs/, scripts/ and solutions/ (the levels'
  // recorded solutions) and their subfolders, sorted.
  std::vector<std::string> sceneNames() const { return namesIn("scenes"); }
  std::vector<std::string> prefabNames() const { return namesIn("prefabs"); }
  std::vector<std::string> scriptNames() const { return namesIn("scripts"); }
  std::vector<std::string> solutionNames() const { return namesIn("solutions"); }
  std::filesystem::path scriptPath(const std::string& name) const {
    return root_ / "scripts" / (name + ".json");
  }
  std::filesystem::path solutionPath(const std::string& name) const {
    return root_ / "solutions" / (name + ".json");
  }

  // Scene and prefab names become file names: they may name subfolders ("machines/Loader")
  // but never climb out of the folder. An empty string when `name` is usable, else what is
  // wrong with it.
  static std::string checkName(const std::string& name);

 private:
  std::vector<std::string> namesIn(const char* subfolder) const;
  std::filesystem::path root_;
};

}  // namespace engine::content
