/*
 * Keeps a scene object's links, tag, active flag and components in step with the lists held by the
 * current engine. A parent owns its children through raw pointers, while an object without a
 * parent is listed in its scene's roots. Changes to the tree or the active flag update the
 * object's own fields first, then call the engine to activate or deactivate the affected subtree.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {
namespace {
// Scenes may be built on a loading thread, so the count is atomic.
std::atomic<std::uint64_t> g_hierarchyVersion{0};
std::atomic<std::uint64_t> g_pathsVersion{0};
}  // namespace

std::uint64_t GameObject::hierarchyVersion() { return g_hierarchyVersion.load(std::memory_order_relaxed); }
// A move also alters the path of every object in the moved subtree, so both counters go up and a
// cache of paths need only compare pathsVersion().
void GameObject::hierarchyChanged() {
  g_hierarchyVersion.fetch_add(1, std::memory_order_relaxed);
  pathsChanged();
}
std::uint64_t GameObject::pathsVersion() { return g_pathsVersion.load(std::memory_order_relaxed); }
void GameObject::pathsChanged() { g_pathsVersion.fetch_add(1, std::memory_order_relaxed); }

GameObject::GameObject(std::string&& name, Scene& scene)
    : name_(std::move(name)), scene_(&scene), serial_(Engine::current().nextSerial_++) {
  pathsChanged();
}

GameObject::~GameObject() {
  // Components go first, as they always have: their destructors may still look at children.
  components_.clear();
  for (GameObject* c : children_) delete c;
}

// The engine's index lists objects by tag in creation order and leaves out "Untagged". With
// serials 3 and 8 listed, serial 5 goes between them. A destroyed object changes only its own
// string.
void GameObject::setTag(std::string tag) {
  if (tag == tag_) return;
  Engine& e = Engine::current();
  if (!destroyed_) {
    if (tag_ != "Untagged") std::erase(e.tagIndex_[tag_], this);
    if (tag != "Untagged") {
      auto& list = e.tagIndex_[tag];
      auto at = std::upper_bound(list.begin(), list.end(), serial_,
                                 [](std::uint64_t s, GameObject* o) { return s < o->serial_; });
      list.insert(at, this);
    }
  }
  tag_ = std::move(tag);
}

void GameObject::setActive(bool active) {
  if (active_ == active || destroyed_) return;
  active_ = active;
  // A root takes its scene's running state as its parent's. Under an inactive parent only the flag
  // changes.
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : scene_->running();
  if (!parentActive) return;
  Engine& e = Engine::current();
  if (active) {
    e.activateTree(*this);
  } else {
    e.deactivateTree(*this);
  }
}

std::vector<GameObject*> GameObject::children() const {
  std::vector<GameObject*> out;
  out.assign(children_.begin(), children_.end());
  return out;
}

void GameObject::setParent(GameObject* parent, bool keepWorldPose) {
  if (parent == parent_ || destroyed_) return;
  for (GameObject* a = parent; a; a = a->parent_)
    if (a == this) throw std::invalid_argument("cannot make \"" + path() + "\" a child of its own descendant");
  if (parent && parent->destroyed_) throw std::invalid_argument("cannot parent \"" + path() + "\" to a destroyed object");

  // Read before parent_ changes, because the world pose depends on the ancestors.
  Vec3 worldPos = transform_.position();
  Quat worldRot = transform_.rotation();
  Vec3 worldScale = transform_.lossyScale();

  auto& from = parent_ ? parent_->children_ : scene_->roots_;
  from.erase(std::find(from.begin(), from.end(), this));

  parent_ = parent;
  transform_.staleSubtree();
  hierarchyChanged();
  if (parent) {
    if (parent->scene_ != scene_) setSceneRecursive(parent->scene_);
    parent->children_.push_back(this);
  } else {
    scene_->roots_.push_back(this);
  }

  if (keepWorldPose) {
    transform_.setPosition(worldPos);
    transform_.setRotation(worldRot);
    // World scale 6 under parent scale 2 gives local 3. A zero parent axis cannot be divided out,
    // so the world value is stored as is.
    Vec3 ps = parent ? parent->transform_.lossyScale() : Vec3::one();
    transform_.setLocalScale({ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                              ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                              ps.z != 0 ? worldScale.z / ps.z : worldScale.z});
  }

  Engine& e = Engine::current();
  e.placeLast(*this);
  e.movedSubtree(*this);
  // Decided last, so callbacks see the new parent, scene and pose. Moving an active object between
  // two active parents makes neither call.
  bool nowActive = active_ && (parent ? parent->activeInHierarchy_ : scene_->running());
  if (nowActive && !activeInHierarchy_) e.activateTree(*this);
  else if (!nowActive && activeInHierarchy_) e.deactivateTree(*this);
}

void GameObject::setSceneRecursive(Scene* scene) {
  scene_ = scene;
  for (auto& c : children_) c->setSceneRecursive(scene);
}

GameObject* GameObject::find(std::string_view path) const {
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& c : children_) {
    if (c->name_ != head) continue;
    if (slash == std::string_view::npos) return c;
    // A later sibling of the same name may hold the rest of the path.
    if (GameObject* deeper = c->find(path.substr(slash + 1))) return deeper;
  }
  return nullptr;
}

std::string GameObject::path() const {
  // Written from the end in one string: every binding a scene build makes names its target's
  // path, and prepending each ancestor copied the whole path again.
  std::size_t length = name_.size();
  for (const GameObject* a = parent_; a; a = a->parent_) length += a->name_.size() + 1;
  // Prefilled with slashes, so only names are written. For "Ab" under "Root" the length is 7: "Ab"
  // goes to 5, the slash at 4 stays, "Root" goes to 0.
  std::string p(length, '/');
  std::size_t end = length;
  for (const GameObject* o = this; o; o = o->parent_) {
    end -= o->name_.size();
    p.replace(end, o->name_.size(), o->name_);
    if (end > 0) --end;
  }
  return p;
}

Component& GameObject::addComponent(std::unique_ptr<Component> component, std::uint8_t hookMask) {
  Component& ref = *component;
  // Must precede attach(), which may bring the component to life at once.
  component->hookMask_ = hookMask;
  attach(std::move(component));
  return ref;
}

void GameObject::attach(std::unique_ptr<Component> c) {
  if (destroyed_) throw std::logic_error("cannot add a component to destroyed object \"" + path() + "\"");
  Component& comp = *c;
  comp.owner_ = this;
  comp.transform_ = &transform_;
  comp.sequence_ = nextSequence_++;
  // Room for a few at once: objects of a scene file mostly carry two or three.
  if (components_.capacity() == 0) components_.reserve(4);
  components_.push_back(std::move(c));
  // On an inactive object the component is only stored. Otherwise it comes to life with its owner,
  // transform and list entry already in place.
  if (!activeInHierarchy_) return;
  Engine::current().bringToLife(comp);
}

}  // namespace engine
