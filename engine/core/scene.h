// One loaded (or loading) scene: its root objects. The engine holds one active scene and
// the persistent set kept across loads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/detail/object_list.h"

namespace engine {

class GameObject;
class Engine;

class Scene {
 public:
  Scene(std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  // Index in the build list, -1 for scenes outside it (the persistent set, code scenes).
  int buildIndex() const { return buildIndex_; }
  // True once the scene is the engine's: its objects receive lifecycle callbacks.
  bool running() const { return running_; }

  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  std::vector<GameObject*> roots() const;
  // Object by path from a root, "Root/Child"; nullptr when there is none.
  GameObject* find(std::string_view path) const;

 private:
  friend class Engine;
  friend class GameObject;

  std::string name_;
  int buildIndex_;
  bool running_ = false;
  detail::ObjectList roots_;  // owned
  // Order keys of its objects lie in (orderBase_, orderEnd_): those of the persistent set
  // below those of every other scene, so the persistent set comes first in the frame.
  std::uint64_t orderBase_ = std::uint64_t{1} << 62;
  std::uint64_t orderEnd_ = std::uint64_t{1} << 63;
};

// A scene's content made ready off the main thread; build() makes its objects on the main
// thread. Errors in either throw SceneLoadError.
class ScenePlan {
 public:
  virtual ~ScenePlan() = default;
  virtual void build(Scene& scene) = 0;
};

// How far the off-thread part of a load has come, 0 to 1: written by the worker, read by
// the main thread. It never goes back.
class LoadProgress {
 public:
  void advanceTo(float fraction) {
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    float seen = value_.load(std::memory_order_relaxed);
    while (seen < fraction && !value_.compare_exchange_weak(seen, fraction, std::memory_order_relaxed)) {
    }
  }
  float fraction() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> value_{0};
};

// Where scenes come from: code (tests, the demo) or scene files. prepare() may run on a
// worker thread and must not touch the engine; it reports how far it has come through
// `progress` (by bytes or objects read).
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual std::unique_ptr<ScenePlan> prepare(const std::string& sceneName, LoadProgress& progress) = 0;
  // A plan whose build() makes the prefab as one root object; throws SceneLoadError when
  // this source has no prefabs or none of that name.
  virtual std::unique_ptr<ScenePlan> preparePrefab(const std::string& prefabName) const;
};

class SceneLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
