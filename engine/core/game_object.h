// A scene object: name, tag, active flag, parent, ordered children, components, transform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/detail/object_list.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;
namespace detail {
class TickList;
}

class GameObject final : public Object {
 public:
  // Takes the name over: a scene build names thousands of objects, each handed down as is.
  GameObject(std::string&& name, Scene& scene);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) {
    name_ = std::move(name);
    pathsChanged();
  }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag);
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the enable (and first-time create) callbacks, or the disable callbacks and the
  // routine stop, synchronously for every object whose hierarchy activity changes.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  GameObject* parent() const { return parent_; }
  std::size_t childCount() const { return children_.size(); }
  GameObject& child(std::size_t index0) const { return *children_.at(index0); }
  std::vector<GameObject*> children() const;
  // `nullptr` makes a root object of this object's scene.
  void setParent(GameObject* parent, bool keepWorldPose = true);
  // Changes whenever an existing object moves under another parent (in any engine), so
  // values derived from the hierarchy can be cached and checked with one comparison.
  static std::uint64_t hierarchyVersion();
  // Changes whenever an object is made, renamed, or moved under another parent or into the
  // persistent set (in any engine), so an object found by path can be kept while it stays
  // the same: a destroyed one says so through its Refs.
  static std::uint64_t pathsVersion();
  // Descendant by relative path "A/B/C"; nullptr when there is none.
  GameObject* find(std::string_view path) const;
  // "Root/Child/Grandchild".
  std::string path() const;
  Scene& scene() const { return *scene_; }
  // Increases with every object made; the order searches report in.
  std::uint64_t creationSerial() const { return serial_; }

  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    c->hookMask_ = Component::hookMaskOf<T>();
    attach(std::move(c));
    return ref;
  }
  // Adds a component made elsewhere (the scene loader's factories); `mask` as hookMaskOf.
  Component& addComponent(std::unique_ptr<Component> component, std::uint8_t hookMask);

  // First component of type T (or derived), or nullptr.
  template <class T>
  T* getComponent() const {
    for (auto& c : components_) {
      if (c->destroyed_) continue;
      if constexpr (std::is_final_v<T>) {
        // Nothing derives from a final type: comparing the exact type answers the same as a
        // cast, without the search of the class tree (rects and canvases are looked up so
        // every frame).
        Component* p = c.get();
        if (typeid(*p) == typeid(T)) return static_cast<T*>(p);
      } else if (auto* t = dynamic_cast<T*>(c.get())) {
        return t;
      }
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object and its descendants in pre-order; inactive ones only when asked.
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    auto all = getComponentsInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  template <class T>
  T* getComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (T* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  using ComponentList = std::vector<std::unique_ptr<Component>, detail::ObjectAllocator<std::unique_ptr<Component>>>;
  const ComponentList& components() const { return components_; }

 private:
  friend class Engine;
  friend class Scene;
  friend class Component;
  friend class Transform;
  friend class detail::TickList;

  void attach(std::unique_ptr<Component> c);
  static void hierarchyChanged();
  static void pathsChanged();
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->collectInChildren<T>(out, includeInactive);
  }
  void setSceneRecursive(Scene* scene);

  Transform transform_{*this};  // first: frame hooks reach it more than anything else here
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  Scene* scene_;
  GameObject* parent_ = nullptr;
  detail::ObjectList children_;  // owned
  ComponentList components_;
  std::uint64_t serial_;
  // Place in hierarchy pre-order, for the per-frame lists: keys grow in pre-order with gaps
  // between them, and every key of this subtree lies in [order_, orderEnd_).
  std::uint64_t order_ = 0;
  std::uint64_t orderEnd_ = 0;
  std::uint32_t nextSequence_ = 0;  // for the next component added
};

}  // namespace engine
