/*
 * Keeps a scene's root objects: creation appends them to roots_, lookups skip those already
 * destroyed, and the destructor deletes whatever is still listed. Creating objects needs a current
 * Engine.
 */
#include "engine/core/scene.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
Scene::~Scene() {
  for (GameObject* r : roots_) delete r;
}

std::unique_ptr<ScenePlan> SceneSource::preparePrefab(const std::string& prefabName) const {
  throw SceneLoadError("no prefab named \"" + prefabName + "\": this game's scenes are made in code");
}

GameObject& Scene::createObject(std::string name, GameObject* parent) {
  if (parent) return Engine::current().createChild(name, parent);
  auto object = std::make_unique<GameObject>(std::move(name), *this);
  GameObject& ref = *object;
  ref.activeInHierarchy_ = running_;
  // Listed before release(), so if push_back throws, the unique_ptr still frees the object.
  roots_.push_back(&ref);
  object.release();
  Engine::current().placeLast(ref);
  return ref;
}

// Returns a copy, so a caller can destroy roots while walking it.
std::vector<GameObject*> Scene::roots() const {
  std::vector<GameObject*> out;
  out.reserve(roots_.size());
  for (auto& r : roots_)
    if (!r->destroyed_) out.push_back(r);  // an unloading scene's roots go at its end
  return out;
}

GameObject* Scene::find(std::string_view path) const {
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->name() != head || r->destroyed_) continue;
    if (slash == std::string_view::npos) return r;
    // A miss here moves on to the next root of that name: with two roots "A", "A/B" can find B
    // under the second.
    if (GameObject* found = r->find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

}  // namespace engine
