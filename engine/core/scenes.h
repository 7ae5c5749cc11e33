// Scene switching by build index or name, at once (end of frame) or in the background.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace engine {

class Engine;

// A background load. progress() goes from 0 towards 0.9 while the files are read, is 0.9
// once the scene is ready and 1 once it is in.
class SceneLoad {
 public:
  SceneLoad() = default;
  ~SceneLoad();
  SceneLoad(const SceneLoad&) = delete;
  SceneLoad& operator=(const SceneLoad&) = delete;
  float progress() const;
  bool isDone() const { return done_; }
  // False holds the switch once the scene is ready.
  bool allowActivation = true;
  // True when loading stopped on an error; the current scene stays.
  bool failed() const { return failed_; }
  // Blocks until the off-thread part is finished (tests and the runner only).
  void waitUntilPrepared();

 private:
  friend class Scenes;
  std::string name_;
  int buildIndex_ = -1;
  std::future<std::unique_ptr<ScenePlan>> plan_;
  std::shared_ptr<LoadProgress> prepared_ = std::make_shared<LoadProgress>();
  std::unique_ptr<Scene> built_;
  bool done_ = false;
  bool failed_ = false;
};

class Scenes {
 public:
  explicit Scenes(Engine& engine) : engine_(engine) {}

  void setBuildList(std::vector<std::string> sceneNames) { buildList_ = std::move(sceneNames); }
  const std::vector<std::string>& buildList() const { return buildList_; }
  // Throws std::out_of_range naming the index when it is not in the list.
  const std::string& nameOf(int buildIndex) const;
  int indexOf(const std::string& name) const;  // -1 when absent

  void setSource(std::shared_ptr<SceneSource> source) { source_ = std::move(source); }
  // A scene made in code; found before the source is asked.
  void addCodeScene(std::string name, std::function<void(Scene&)> build);

  // Switches at the end of the current frame; the last request of a frame wins.
  void load(int buildIndex);
  void load(const std::string& name);
  // Builds the scene now and makes it current; for start-up and tests, outside a frame.
  // Returns false (with the error logged) when the scene could not be loaded.
  bool loadNow(const std::string& name);
  std::shared_ptr<SceneLoad> loadInBackground(int buildIndex);

  // Makes a copy of the prefab in the active scene, or under `parent` (its position,
  // rotation and scale then count from the parent), and returns its root. Like a scene
  // load, every object of the copy is in place and active before its first hook runs.
  // The prefab's file is read once and kept. Throws SceneLoadError for a bad prefab.
  GameObject& instantiate(const std::string& prefabName, GameObject* parent = nullptr);

  Scene& active() const;
  int activeIndex() const;

 private:
  friend class Engine;
  std::function<void(Scene&)> codeSceneOf(const std::string& name) const;  // empty when none
  std::unique_ptr<ScenePlan> prepare(const std::string& name) const;
  std::unique_ptr<Scene> build(const std::string& name, ScenePlan& plan) const;
  // Frame end: a requested switch, or a background load that is ready and allowed.
  void endOfFrame();

  Engine& engine_;
  std::vector<std::string> buildList_;
  std::shared_ptr<SceneSource> source_;
  std::map<std::string, std::function<void(Scene&)>> codeScenes_;
  std::string pendingName_;
  bool pending_ = false;
  std::vector<std::shared_ptr<SceneLoad>> background_;
  std::map<std::string, std::unique_ptr<ScenePlan>, std::less<>> prefabPlans_;
};

}  // namespace engine
