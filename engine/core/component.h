// Base of every behaviour, engine or game.
//
// Lifecycle, all hooks optional, all on the main thread:
//
// | hook                         | when                                                        |
// |------------------------------|-------------------------------------------------------------|
// | onCreate()                   | once, when its object is first active in the hierarchy      |
// |                              | (at scene load, or inside the setActive(true) that does it)  |
// | onEnable() / onDisable()     | each time it becomes / stops being active-and-enabled        |
// | onStart()                    | once, in the start phase before its first onUpdate           |
// | onUpdate()                   | every frame                                                  |
// | onPhysicsStep()              | every physics step (zero or more per frame)                  |
// | onLateUpdate()               | every frame, after routines                                  |
// | onTriggerEnter/Exit(other)   | a collider entered / left a trigger volume                   |
// | onContactBegin/End(contact)  | two bodies started / stopped touching                        |
// | onAreaEnter2D/Exit2D(other)  | user-interface shapes began / stopped overlapping            |
// | onQuit()                     | the application quits while the component is alive          |
// | onDestroy()                  | the object or component is destroyed (also on scene unload)  |
//
// The `enabled` flag stops the frame hooks (start, update, physics step, late update), not
// the routines; deactivating the object stops the routines too. Physics and area events
// reach every component of an active object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class GameObject;
class Transform;
class Engine;

namespace physics {
class Collider;
struct Contact;
}  // namespace physics
namespace ui {
class Area2D;
}
class Component;
namespace detail {
class TickList;
std::string describeTarget(const Component& target, std::string_view method);
}

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return *transform_; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const { return activeAndEnabled_; }

  // Runs `routine` at once up to its first wait; the frame loop resumes it later.
  void startRoutine(Routine routine);
  void stopAllRoutines();

  // Name used in error lines and scene files: the registered name, else the C++ name.
  virtual std::string typeName() const;

  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onStart() {}
  virtual void onUpdate() {}
  virtual void onPhysicsStep() {}
  virtual void onLateUpdate() {}
  virtual void onTriggerEnter(physics::Collider& /*other*/) {}
  virtual void onTriggerExit(physics::Collider& /*other*/) {}
  virtual void onContactBegin(const physics::Contact& /*contact*/) {}
  virtual void onContactEnd(const physics::Contact& /*contact*/) {}
  virtual void onAreaEnter2D(ui::Area2D& /*other*/) {}
  virtual void onAreaExit2D(ui::Area2D& /*other*/) {}
  virtual void onQuit() {}
  virtual void onDestroy() {}

  // Which frame hooks a type overrides, so the frame loop only lists those it must call.
  enum HookBits : std::uint8_t { kUpdate = 1, kLateUpdate = 2, kPhysicsStep = 4 };
  template <class T>
  static constexpr std::uint8_t hookMaskOf() {
    return (std::is_same_v<decltype(&T::onUpdate), void (Component::*)()> ? 0 : kUpdate) |
           (std::is_same_v<decltype(&T::onLateUpdate), void (Component::*)()> ? 0 : kLateUpdate) |
           (std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()> ? 0 : kPhysicsStep);
  }

 private:
  friend class GameObject;
  friend class Engine;
  friend class detail::TickList;
  friend std::string detail::describeTarget(const Component&, std::string_view);

  // Engine components join their systems (physics world, input, areas) here, just before
  // onEnable, and leave just after onDisable. The engine calls these itself, so a subclass
  // that overrides onEnable/onDisable without calling the base cannot drop out of physics
  // or input; the engine types override them `final`.
  virtual void attachToSystems() {}
  virtual void detachFromSystems() {}

  GameObject* owner_ = nullptr;
  Transform* transform_ = nullptr;  // the owner's, kept so hot hooks reach it in one load
  std::vector<detail::RoutineState*> routines_;
  std::uint8_t hookMask_ = 0;
  bool enabled_ = true;
  bool created_ = false;
  bool activeAndEnabled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool attached_ = false;
  // activeAndEnabled_ && started_: the one flag the per-frame lists test.
  bool ticking_ = false;
  // Per-frame list bookkeeping, a bit or a slot for each of update, late update and physics
  // step: waiting for the list to catch up, listed where its object no longer is, and where
  // its entry lies.
  std::uint8_t listQueued_ = 0;
  std::uint8_t listMoved_ = 0;
  static constexpr std::uint32_t kUnlisted = ~0u;
  std::uint32_t listSlot_[3] = {kUnlisted, kUnlisted, kUnlisted};
  // Place among its object's components (they only ever join at the end).
  std::uint32_t sequence_ = 0;
  // Index in the engine's start queue while startQueued_.
  std::uint32_t startSlot_ = 0;
};

}  // namespace engine
