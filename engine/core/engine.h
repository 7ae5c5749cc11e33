// The frame loop and everything one running game owns.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/scenes.h"
#include "engine/core/system.h"
#include "engine/core/tick_list.h"

namespace engine {

enum class FramePhase {
  Idle,
  Clocks,
  Start,
  Physics,
  Input,
  Posted,  // calls from other threads (post.h), before the update hooks
  Update,
  Routines,
  LateUpdate,
  Render,
  EndOfFrame,
  Reclaim,
};

struct EngineConfig {
  // Headless frames advance real time by this fixed step (seconds); desktop frames use the
  // wall clock.
  double frameStep = 1.0 / 60.0;
  bool useWallClock = false;
  double fixedStep = 0.02;
};

class Engine;
namespace detail {
// The engine current on this thread. Per thread: other threads see no engine and reach it
// only through post(). Constant-initialised, so reading it needs no per-thread set-up call.
extern constinit thread_local Engine* currentEngine;
}  // namespace detail

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The most recently made engine on this thread that is still alive.
  // Inline: game code asks for it many times a frame.
  static Engine& current() {
    if (!detail::currentEngine) [[unlikely]]
      noEngineRunning();
    return *detail::currentEngine;
  }
  static Engine* currentOrNull() { return detail::currentEngine; }

  // One frame, in the numbered phases of the frame loop.
  void frame();
  std::uint64_t frameCount() const { return frameCount_; }
  FramePhase phase() const { return phase_; }
  Clock& time() { return clock_; }
  const Clock& time() const { return clock_; }
  EngineConfig& config() { return config_; }

  Scenes& scenes() { return scenes_; }
  Scene& activeScene() { return *active_; }
  Scene& persistentScene() { return *persistent_; }
  GameObject& createObject(std::string name, GameObject* parent = nullptr);

  void destroy(GameObject& object);
  void destroy(Component& component);
  void dontDestroyOnLoad(GameObject& object);
  // Live objects active in the hierarchy with this tag, in creation order.
  std::vector<GameObject*> findWithTag(std::string_view tag) const;
  GameObject* findByPath(std::string_view path) const;  // in the active scene, then persistent

  // Per-engine service of type T (made on first use, ended with the engine).
  template <class T>
  T& system() {
    // Asked for many times a frame (input, camera, posted calls): a slot per type finds it
    // without hashing the type's name, inline; the first ask for a type goes the long way.
    const std::size_t slot = systemSlot<T>();
    if (slot < systemSlots_.size() && systemSlots_[slot]) [[likely]]
      return static_cast<T&>(*systemSlots_[slot]);
    return firstAskFor<T>(slot);
  }
  template <class T>
  T* findSystem() const {
    const std::size_t slot = systemSlot<T>();
    if (slot < systemSlots_.size() && systemSlots_[slot]) return static_cast<T*>(systemSlots_[slot]);
    auto it = systems_.find(std::type_index(typeid(T)));
    return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Asks the game to end after this frame; live components get onQuit first.
  void requestQuit() { quitRequested_ = true; }
  bool quitting() const { return quit_; }

  // Calls `f`, catching what it throws and writing the error line for `component`'s `hook`.
  template <class F>
  bool guard(const Component* component, std::string_view hook, F&& f) {
    try {
      f();
      return true;
    } catch (...) {
      reportError(component, hook, std::current_exception());
      return false;
    }
  }
  void reportError(const Component* component, std::string_view hook, std::exception_ptr error);

  // Count of routines still scheduled (tests, benchmarks).
  std::size_t routineCount() const;

 private:
  friend class Component;
  friend class GameObject;
  friend class Scenes;
  friend class Scene;
  friend struct detail::WaitAwaiter;

  void addSystem(std::type_index type, std::unique_ptr<System> system);
  // createObject under `parent`, taking `name` over.
  GameObject& createChild(std::string& name, GameObject* parent);
  // The process-wide slot of a system type, numbered as the types are first asked for.
  [[noreturn]] static void noEngineRunning();
  static std::size_t nextSystemSlot();
  template <class T>
  static std::size_t systemSlot() {
    static const std::size_t slot = nextSystemSlot();
    return slot;
  }
  // The rest of system<T>() for a type not in its slot yet: found by type, or made.
  template <class T>
  [[gnu::noinline]] T& firstAskFor(std::size_t slot) {
    auto it = systems_.find(std::type_index(typeid(T)));
    T* found;
    if (it != systems_.end()) {
      found = static_cast<T*>(it->second.get());
    } else {
      auto made = std::make_unique<T>();
      found = made.get();
      addSystem(std::type_index(typeid(T)), std::move(made));
    }
    if (slot >= systemSlots_.size()) systemSlots_.resize(slot + 1);
    systemSlots_[slot] = found;
    return *found;
  }
  // Calls `f` on each system that has `hook`, in order().
  template <System::Hook hook, class F>
  void forEachSystem(F&& f);

  // Lifecycle walks. Every object of the trees is active before the first hook runs.
  void activateTree(GameObject& object);
  void activateTrees(std::span<GameObject* const> roots);
  void deactivateTree(GameObject& object);
  // The creation step (first time only), then the enable step when it is due.
  void bringToLife(Component& c);
  void enableComponent(Component& c);
  void disableComponent(Component& c);
  void destroyComponentState(Component& c);
  void queueStart(Component& c);
  void setTicking(Component& c);

  // Phases.
  void startPhase();
  void physicsPhase();
  template <void (Component::*hook)()>
  void runList(int which, const char* hookName);
  void resumeRoutines(bool endOfFrame);
  void reclaim();
  void deliverQuit();

  // Per-frame list upkeep: a component began or stopped ticking, or objects moved.
  void touchLists(Component& c) {
    // List i serves hook bit 1 << i: only the lists of the hooks the type has are touched.
    static_assert(Component::kUpdate == 1 && Component::kLateUpdate == 2 && Component::kPhysicsStep == 4);
    for (unsigned bits = c.hookMask_; bits; bits &= bits - 1) lists_[std::countr_zero(bits)].touch(c);
  }
  void movedSubtree(GameObject& o);
  // Gives `o`, just made the last child of its parent (or the last root of its scene), and
  // its subtree order keys after everything before it.
  void placeLast(GameObject& o);
  void relabel(Scene& scene);
  static void labelKeys(GameObject& o, std::uint64_t& next, std::uint64_t step);
  static void setEnds(GameObject& o, std::uint64_t end);

  // Routines.
  void startRoutine(Component& owner, Routine routine);
  void stopRoutines(Component& owner);
  void resume(detail::RoutineState& state);
  bool due(const detail::RoutineState& state) const;

  // Scene switching.
  void runScene(std::unique_ptr<Scene> scene);
  // Moves the roots built in `staging` into the active scene, or under `parent`, and
  // brings them to life together.
  void adopt(Scene& staging, GameObject* parent);
  void unloadActive();
  void destroyAllOf(Scene& scene);
  // Lists of objects a walk or a lifecycle pass makes and drops, from the objects' free
  // lists: a scene's teardown and build make one for every tree.
  using ObjectStack = std::vector<GameObject*, detail::ObjectAllocator<GameObject*>>;
  using ObjectRefs = std::vector<Ref<GameObject>, detail::ObjectAllocator<Ref<GameObject>>>;
  // Hierarchy pre-order from the objects on `stack` (the first to visit last); with
  // `activeOnly`, inactive children are skipped.
  template <class F>
  static void walk(ObjectStack stack, bool activeOnly, F&& visit);
  template <class F>
  void walkLoaded(bool activeOnly, F&& visit) const;  // the persistent set, then the active scene

  EngineConfig config_;
  Clock clock_;
  std::uint64_t frameCount_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastWallFrame_;
  FramePhase phase_ = FramePhase::Idle;
  Engine* previous_;
  std::uint64_t nextSerial_ = 1;

  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<Scene> active_;
  Scenes scenes_{*this};

  // Per-frame lists of ticking components, in hierarchy pre-order.
  detail::TickList lists_[3] = {{Component::kUpdate, 0}, {Component::kLateUpdate, 1}, {Component::kPhysicsStep, 2}};
  // Waiting to start; a component destroyed while waiting leaves a null behind.
  std::vector<Component*> startQueue_;

  std::vector<std::unique_ptr<detail::RoutineState>> routines_;
  // Some routine may be waiting for the end of the frame; most frames none is, and the
  // end-of-frame pass is skipped.
  bool endOfFrameWaits_ = false;
  // Some routine ended or was stopped since the list was last tidied.
  bool routinesEnded_ = false;
  std::vector<std::unique_ptr<GameObject>> deadObjects_;
  std::vector<std::unique_ptr<GameObject>> reclaiming_;  // swapped with deadObjects_, to keep both buffers
  std::vector<Ref<GameObject>> deadComponentOwners_;
  std::vector<std::unique_ptr<Scene>> deadScenes_;

  std::unordered_map<std::type_index, std::unique_ptr<System>> systems_;
  std::vector<System*> systemSlots_;  // by systemSlot<T>(); null where not looked up yet
  std::vector<System*> systemOrder_;
  std::vector<System*> addedSystems_;  // made since the last walk
  // systemOrder_ less the systems found not to have the hook, by the hook's bit index.
  std::vector<System*> systemsWith_[System::kHookCount];

  std::unordered_map<std::string, std::vector<GameObject*>> tagIndex_;
  Scene* unloading_ = nullptr;  // while destroyAllOf runs

  bool quitRequested_ = false;
  bool quit_ = false;
};

// Shorthands for game code, on the current engine.
GameObject& createObject(std::string name, GameObject* parent = nullptr);
void destroy(GameObject& object);
void destroy(Component& component);
void dontDestroyOnLoad(GameObject& object);
std::vector<GameObject*> findWithTag(std::string_view tag);

}  // namespace engine
