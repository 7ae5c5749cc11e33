#include "engine/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <span>

#include "engine/core/log.h"
#include "engine/core/post.h"

namespace engine {
constinit thread_local Engine* detail::currentEngine = nullptr;

namespace {
// Waits finish when the clock is within this of their end, so sums of frame steps that
// land a hair short of a whole second do not cost an extra frame.
constexpr double kTimeEpsilon = 1e-7;
enum ListIndex { kUpdateList, kLateList, kPhysicsList };
// Phases walk a copy of the services: work done by one may make another (the first sound
// played from a button click makes the mixer), which then waits for the next phase.
}  // namespace

Engine::Engine(EngineConfig config) : config_(config), previous_(detail::currentEngine) {
  detail::currentEngine = this;
  clock_.setFixedDeltaTime(config_.fixedStep);
  persistent_ = std::make_unique<Scene>("DontDestroyOnLoad", -1);
  persistent_->orderBase_ = 0;
  persistent_->orderEnd_ = std::uint64_t{1} << 62;
  persistent_->running_ = true;
  active_ = std::make_unique<Scene>("Untitled", -1);
  active_->running_ = true;
}

Engine::~Engine() {
  Engine* outer = detail::currentEngine;
  detail::currentEngine = this;
  // The active scene stays in place to the end: what the persistent objects make as they
  // go lands there and is taken out in the last pass.
  destroyAllOf(*active_);
  destroyAllOf(*persistent_);
  destroyAllOf(*active_);
  reclaim();
  for (auto& r : routines_)
    if (r->root) r->root.destroy();
  routines_.clear();
  active_.reset();
  persistent_.reset();
  deadScenes_.clear();
  systemOrder_.clear();
  addedSystems_.clear();
  for (auto& list : systemsWith_) list.clear();
  systemSlots_.clear();
  systems_.clear();
  detail::currentEngine = outer == this ? previous_ : outer;
}

void Engine::noEngineRunning() { throw std::logic_error("no engine is running"); }

std::size_t Engine::nextSystemSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

void Engine::addSystem(std::type_index type, std::unique_ptr<System> system) {
  System* raw = system.get();
  systems_.emplace(type, std::move(system));
  // A service made during a walk (the mixer, by the first play() from a click) joins the
  // order before the next walk, so no walk sees its list change.
  addedSystems_.push_back(raw);
}

template <System::Hook hook, class F>
void Engine::forEachSystem(F&& f) {
  if (!addedSystems_.empty()) {
    systemOrder_.insert(systemOrder_.end(), addedSystems_.begin(), addedSystems_.end());
    addedSystems_.clear();
    std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                     [](System* a, System* b) { return a->order() < b->order(); });
    for (unsigned bit = 0; bit < std::size(systemsWith_); ++bit) {
      systemsWith_[bit].clear();
      for (System* s : systemOrder_)
        if (!(s->unusedHooks() & (1u << bit))) systemsWith_[bit].push_back(s);
    }
  }
  // Systems made by `f` join at the next walk, so the list keeps its shape during this one.
  std::vector<System*>& list = systemsWith_[std::countr_zero(static_cast<unsigned>(hook))];
  unsigned unused = 0;
  for (System* s : list) {
    f(*s);
    unused |= s->unusedHooks();
  }
  if (unused & hook) std::erase_if(list, [](System* s) { return s->unusedHooks() & hook; });
}

template <class F>
void Engine::walk(ObjectStack stack, bool activeOnly, F&& visit) {
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    visit(*o);
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      if (!activeOnly || (*it)->activeInHierarchy_) stack.push_back(*it);
  }
}

template <class F>
void Engine::walkLoaded(bool activeOnly, F&& visit) const {
  for (Scene* s : {persistent_.get(), active_.get()}) {
    ObjectStack roots;
    for (auto it = s->roots_.rbegin(); it != s->roots_.rend(); ++it)
      if (!(*it)->destroyed_ && (!activeOnly || (*it)->activeInHierarchy_)) roots.push_back(*it);
    walk(std::move(roots), activeOnly, visit);
  }
}

GameObject& Engine::createObject(std::string name, GameObject* parent) {
  if (!parent) return active_->createObject(std::move(name));
  return createChild(name, parent);
}

GameObject& Engine::createChild(std::string& name, GameObject* parent) {
  auto object = std::make_unique<GameObject>(std::move(name), *parent->scene_);
  GameObject& ref = *object;
  ref.parent_ = parent;
  ref.activeInHierarchy_ = parent->activeInHierarchy_;
  parent->children_.push_back(&ref);
  object.release();
  placeLast(ref);
  return ref;
}

// --- order keys ------------------------------------------------------------------------

namespace {
// Least gap between keys given one after another; gaps shrink slowly from a sixty-fifth
// thousandth of the room, so long runs of objects made in one place fit without a relabel.
constexpr std::uint64_t kKeyStep = std::uint64_t{1} << 24;
constexpr int kRoomShift = 16;

GameObject& lastDescendant(GameObject& o) {
  GameObject* x = &o;
  while (x->childCount()) x = &x->child(x->childCount() - 1);
  return *x;
}

std::uint64_t subtreeSize(const GameObject& o) {
  std::uint64_t n = 1;
  for (std::size_t i = 0; i < o.childCount(); ++i) n += subtreeSize(o.child(i));
  return n;
}
}  // namespace

// Pre-order keys from `next` on, `step` apart.
void Engine::labelKeys(GameObject& o, std::uint64_t& next, std::uint64_t step) {
  o.order_ = next;
  next += step;
  for (auto& c : o.children_) labelKeys(*c, next, step);
}

// Each object's range ends at its next sibling's key, the last child's at its parent's end.
void Engine::setEnds(GameObject& o, std::uint64_t end) {
  o.orderEnd_ = end;
  for (std::size_t i = 0, n = o.children_.size(); i < n; ++i)
    setEnds(*o.children_[i], i + 1 < n ? o.children_[i + 1]->order_ : end);
}

void Engine::placeLast(GameObject& o) {
  Scene& s = *o.scene_;
  GameObject* parent = o.parent_;
  const auto& siblings = parent ? parent->children_ : s.roots_;
  std::uint64_t lo = parent ? parent->order_ : s.orderBase_;
  std::uint64_t hi = parent ? parent->orderEnd_ : s.orderEnd_;
  GameObject* prev = siblings.size() >= 2 ? siblings[siblings.size() - 2] : nullptr;
  if (prev) lo = lastDescendant(*prev).order_;
  std::uint64_t count = o.children_.empty() ? 1 : subtreeSize(o);
  std::uint64_t room = hi - lo;
  std::uint64_t step = std::min(std::max(kKeyStep, room >> kRoomShift), room / (count + 1));
  if (step == 0) {
    relabel(s);
    return;
  }
  std::uint64_t next = lo + step;
  for (GameObject* x = prev; x; x = x->children_.empty() ? nullptr : x->children_.back()) x->orderEnd_ = next;
  labelKeys(o, next, step);
  setEnds(o, hi);
}

void Engine::relabel(Scene& s) {
  std::uint64_t count = 0;
  for (auto& r : s.roots_) count += subtreeSize(*r);
  std::uint64_t step = (s.orderEnd_ - s.orderBase_) / (count + 1);
  std::uint64_t next = s.orderBase_ + step;
  for (auto& r : s.roots_) labelKeys(*r, next, step);
  for (std::size_t i = 0; i < s.roots_.size(); ++i)
    setEnds(*s.roots_[i], i + 1 < s.roots_.size() ? s.roots_[i + 1]->order_ : s.orderEnd_);
  for (auto& l : lists_) l.keysChanged();
}

void Engine::movedSubtree(GameObject& root) {
  walk({&root}, false, [&](GameObject& o) {
    for (auto& c : o.components_)
      for (auto& l : lists_) l.moved(*c);
  });
}

// --- lifecycle -------------------------------------------------------------------------

namespace {
template <class F>
void forActiveSubtree(GameObject& o, F&& f) {
  // Visits `o` and the descendants whose own flags keep them in the changing set.
  // The visits change flags only, so the children are walked in place.
  f(o);
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (GameObject& c = o.child(i); c.activeSelf()) forActiveSubtree(c, f);
}
}  // namespace

void Engine::activateTree(GameObject& root) {
  GameObject* one = &root;
  activateTrees({&one, 1});
}

void Engine::activateTrees(std::span<GameObject* const> roots) {
  // Flags first, so hooks see every tree as active; then the callbacks, in pre-order.
  ObjectStack order;
  for (GameObject* root : roots)
    forActiveSubtree(*root, [&](GameObject& o) {
      o.activeInHierarchy_ = true;
      order.push_back(&o);
    });
  const ObjectRefs refs(order.begin(), order.end());
  for (auto& ref : refs) {
    GameObject* o = ref.get();
    if (!o || !o->activeInHierarchy_) continue;
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.destroyed_) continue;
      if (!o->activeInHierarchy_) break;
      bringToLife(c);
    }
  }
}

void Engine::bringToLife(Component& c) {
  if (!c.created_) {
    c.created_ = true;
    guard(&c, "onCreate", [&] { c.onCreate(); });
  }
  // The creation step may have switched the component or its object off.
  if (c.enabled_ && !c.activeAndEnabled_ && !c.destroyed_ && c.owner_->activeInHierarchy_) enableComponent(c);
}

void Engine::deactivateTree(GameObject& root) {
  ObjectStack order;
  forActiveSubtree(root, [&](GameObject& o) {
    if (!o.activeInHierarchy_) return;
    o.activeInHierarchy_ = false;
    order.push_back(&o);
  });
  const ObjectRefs refs(order.begin(), order.end());
  for (auto& ref : refs) {
    GameObject* o = ref.get();
    if (!o) continue;
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.destroyed_) continue;
      stopRoutines(c);
      if (c.activeAndEnabled_) disableComponent(c);
    }
  }
}

void Engine::enableComponent(Component& c) {
  c.activeAndEnabled_ = true;
  if (!c.attached_) {
    c.attached_ = true;
    guard(&c, "attachToSystems", [&] { c.attachToSystems(); });
  }
  guard(&c, "onEnable", [&] { c.onEnable(); });
  if (!c.started_ && c.activeAndEnabled_) queueStart(c);
  setTicking(c);
}

void Engine::disableComponent(Component& c) {
  c.activeAndEnabled_ = false;
  setTicking(c);
  guard(&c, "onDisable", [&] { c.onDisable(); });
  // An onDisable that switched the component back on keeps it in its systems.
  if (c.attached_ && !c.activeAndEnabled_) {
    c.attached_ = false;
    guard(&c, "detachFromSystems", [&] { c.detachFromSystems(); });
  }
}

void Engine::queueStart(Component& c) {
  if (c.startQueued_) return;
  c.startQueued_ = true;
  c.startSlot_ = static_cast<std::uint32_t>(startQueue_.size());
  startQueue_.push_back(&c);
}

void Engine::setTicking(Component& c) {
  bool ticking = c.activeAndEnabled_ && c.started_ && !c.destroyed_;
  if (ticking != c.ticking_) {
    c.ticking_ = ticking;
    // A component stopping because its object is being destroyed leaves the lists in
    // destroyComponentState, which follows at once.
    if (!c.owner_->destroyed_) touchLists(c);
  }
}

void Engine::destroy(GameObject& object) {
  if (object.destroyed_) return;
  // Disable callbacks for the whole subtree first, then the destroy callbacks. Most objects
  // destroyed have no children and need no list of the subtree.
  GameObject* self = &object;
  ObjectStack subtree;
  std::span<GameObject* const> all(&self, 1);
  if (!object.children_.empty()) {
    walk({&object}, false, [&](GameObject& o) { subtree.push_back(&o); });
    all = subtree;
  }
  for (GameObject* o : all) o->destroyed_ = true;
  for (GameObject* o : all) {
    bool wasActive = o->activeInHierarchy_;
    o->activeInHierarchy_ = false;
    for (auto& c : o->components_) {
      if (!c->routines_.empty()) stopRoutines(*c);
      if (wasActive && c->activeAndEnabled_) disableComponent(*c);
    }
  }
  for (GameObject* o : all) {
    for (auto& c : o->components_) destroyComponentState(*c);
    // While a scene unloads, the tag lists are swept once at the end instead.
    if (!unloading_ && o->tag_ != "Untagged") std::erase(tagIndex_[o->tag_], o);
  }
  for (GameObject* o : all) o->markDead();

  // The roots of an unloading scene stay in its list until all are gone; taking each out
  // on its own would cost the length of the list every time.
  if (unloading_ && !object.parent_ && object.scene_ == unloading_) return;
  auto& from = object.parent_ ? object.parent_->children_ : object.scene_->roots_;
  auto it = std::find(from.begin(), from.end(), &object);
  if (it != from.end()) {
    deadObjects_.emplace_back(*it);
    from.erase(it);
  }
  if (object.parent_) {
    object.parent_ = nullptr;
    object.transform_.staleSubtree();  // its world pose is now its own
  }
}

void Engine::destroyComponentState(Component& c) {
  if (c.destroyed_) return;
  c.destroyed_ = true;
  c.ticking_ = false;
  if (c.startQueued_) {
    c.startQueued_ = false;
    startQueue_[c.startSlot_] = nullptr;
  }
  for (auto& l : lists_) l.dropDestroyed(c);
  if (c.created_) guard(&c, "onDestroy", [&] { c.onDestroy(); });
  c.markDead();
}

void Engine::destroy(Component& c) {
  if (c.destroyed_) return;
  stopRoutines(c);
  if (c.activeAndEnabled_) disableComponent(c);
  destroyComponentState(c);
  // The slot stays until frame end so walks over the component list keep their indices.
  if (c.owner_) deadComponentOwners_.push_back(Ref<GameObject>(c.owner_));
}

void Engine::dontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == persistent_.get() || root->destroyed_) return;
  auto& from = root->scene_->roots_;
  auto it = std::find(from.begin(), from.end(), root);
  persistent_->roots_.push_back(root);
  from.erase(it);
  GameObject::pathsChanged();  // the persistent set is searched after the active scene
  root->setSceneRecursive(persistent_.get());
  placeLast(*root);
  movedSubtree(*root);
}

std::vector<GameObject*> Engine::findWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  if (tag == "Untagged") {
    walkLoaded(true, [&](GameObject& o) {
      if (o.tag_ == "Untagged") out.push_back(&o);
    });
    std::sort(out.begin(), out.end(), [](GameObject* a, GameObject* b) { return a->serial_ < b->serial_; });
    return out;
  }
  auto it = tagIndex_.find(std::string(tag));
  if (it == tagIndex_.end()) return out;
  for (GameObject* o : it->second)
    if (o->activeInHierarchy_ && (o->scene_ == active_.get() || o->scene_ == persistent_.get())) out.push_back(o);
  return out;
}

GameObject* Engine::findByPath(std::string_view path) const {
  if (GameObject* o = active_->find(path)) return o;
  return persistent_->find(path);
}

// --- errors ----------------------------------------------------------------------------

void Engine::reportError(const Component* c, std::string_view hook, std::exception_ptr error) {
  std::string what;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  std::string where = c && c->owner_ ? c->owner_->path() + " [" + c->typeName() + "] " : std::string();
  log::error(where, hook, ": ", what);
}

namespace detail {
void reportHandlerError(const Component* where, std::string_view hook, std::exception_ptr error) {
  Engine::current().reportError(where, hook, std::move(error));
}

std::string describeTarget(const Component& target, std::string_view method) {
  // Made in one string: every binding a scene build makes asks for its label.
  const std::string type = target.typeName();
  const std::string path = target.owner_ ? target.owner_->path() : std::string();
  std::string out;
  out.reserve(type.size() + method.size() + path.size() + 7);
  out.append(type);
  if (!method.empty()) out.append(".").append(method);
  if (target.owner_) out.append(" on \"").append(path).append("\"");
  return out;
}
}  // namespace detail

// --- frame -----------------------------------------------------------------------------

void Engine::frame() {
  Engine* outer = detail::currentEngine;
  detail::currentEngine = this;
  ++frameCount_;

  phase_ = FramePhase::Clocks;  // 1
  double realStep = config_.frameStep;
  if (config_.useWallClock) {
    // Each engine counts from its own first frame, which takes no time.
    auto now = std::chrono::steady_clock::now();
    if (!lastWallFrame_) lastWallFrame_ = now;
    realStep = std::chrono::duration<double>(now - *lastWallFrame_).count();
    lastWallFrame_ = now;
  }
  clock_.advance(realStep);

  phase_ = FramePhase::Start;  // 2
  startPhase();

  phase_ = FramePhase::Physics;  // 3
  physicsPhase();

  phase_ = FramePhase::Input;  // 4
  forEachSystem<System::kInput>([](System& s) { s.input(); });

  phase_ = FramePhase::Posted;  // 5, calls handed over by other threads
  detail::runPosted(*this);

  phase_ = FramePhase::Update;
  runList<&Component::onUpdate>(kUpdateList, "onUpdate");

  phase_ = FramePhase::Routines;  // 6
  resumeRoutines(false);

  phase_ = FramePhase::LateUpdate;  // 7
  runList<&Component::onLateUpdate>(kLateList, "onLateUpdate");
  forEachSystem<System::kAfterLateUpdate>([](System& s) { s.afterLateUpdate(); });

  phase_ = FramePhase::Render;  // 8
  forEachSystem<System::kRender>([](System& s) { s.render(); });

  phase_ = FramePhase::EndOfFrame;  // 9
  if (endOfFrameWaits_) resumeRoutines(true);

  phase_ = FramePhase::Reclaim;  // 10
  reclaim();
  scenes_.endOfFrame();
  if (quitRequested_ && !quit_) deliverQuit();

  phase_ = FramePhase::Idle;
  detail::currentEngine = outer ? outer : this;
}

void Engine::startPhase() {
  // Components brought to life by a start step start in this same phase, after it.
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || !c->activeAndEnabled_) continue;
    c->started_ = true;
    guard(c, "onStart", [&] { c->onStart(); });
    setTicking(*c);
  }
  startQueue_.clear();
}

void Engine::physicsPhase() {
  double step = clock_.fixedDeltaTime();
  if (step <= 0) return;
  clock_.physicsAccumulator_ += clock_.deltaTime();
  while (clock_.physicsAccumulator_ + 1e-9 >= step) {
    clock_.physicsAccumulator_ -= step;
    clock_.inPhysicsStep_ = true;
    runList<&Component::onPhysicsStep>(kPhysicsList, "onPhysicsStep");
    forEachSystem<System::kPhysicsStep>([step](System& s) { s.physicsStep(step); });
    clock_.inPhysicsStep_ = false;
    forEachSystem<System::kPhysicsEvents>([](System& s) { s.physicsEvents(); });
  }
  if (clock_.physicsAccumulator_ < 0) clock_.physicsAccumulator_ = 0;
}

template <void (Component::*hook)()>
void Engine::runList(int which, const char* hookName) {
  detail::TickList& list = lists_[which];
  list.settle();
  // Changes made by hooks take effect at the next settle; the ticking flag keeps a
  // component that stopped during this pass from being called. Only components are
  // fetched ahead: many hooks never touch their transforms, and the extra lines would
  // crowd the cache.
  list.forEach([&](Component* c) {
    if (!c->ticking_) return;
    try {
      (c->*hook)();
    } catch (...) {
      reportError(c, hookName, std::current_exception());
    }
  });
}

void Engine::deliverQuit() {
  quit_ = true;
  std::vector<Ref<Component>> all;
  walkLoaded(false, [&](GameObject& o) {
    for (auto& c : o.components_)
      if (c->created_ && !c->destroyed_) all.emplace_back(c.get());
  });
  for (auto& r : all)
    if (Component* c = r.get()) guard(c, "onQuit", [&] { c->onQuit(); });
}

void Engine::reclaim() {
  // The lists let go of what is about to be freed.
  for (auto& l : lists_) l.settle();
  for (auto& owner : deadComponentOwners_)
    if (GameObject* o = owner.get()) std::erase_if(o->components_, [](auto& c) { return c->destroyed_; });
  deadComponentOwners_.clear();
  if (!deadObjects_.empty()) {
    // Destructors may not reach the engine's lists; they were emptied of these already.
    reclaiming_.swap(deadObjects_);
    reclaiming_.clear();
  }
  deadScenes_.clear();
}

// --- routines --------------------------------------------------------------------------

void Engine::startRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return;
  if (owner.destroyed_ || !owner.owner_ || !owner.owner_->activeInHierarchy_) {
    h.destroy();
    log::error(owner.owner_ ? owner.owner_->path() + " [" + owner.typeName() + "] " : std::string(),
               "startRoutine: the object is inactive, so the routine does not run");
    return;
  }
  auto state = std::make_unique<detail::RoutineState>();
  detail::RoutineState* s = state.get();
  s->owner = &owner;
  s->root = h;
  s->resumePoint = h;
  h.promise().state = s;
  owner.routines_.push_back(s);
  routines_.push_back(std::move(state));
  resume(*s);
}

void Engine::resume(detail::RoutineState& s) {
  s.wait = detail::WaitKind::None;
  s.running = true;
  s.resumePoint.resume();
  s.running = false;
  if (s.cancelled) {
    if (s.root) s.root.destroy();
    s.root = {};
    routinesEnded_ = true;
    return;
  }
  if (!s.finished) return;
  routinesEnded_ = true;
  if (s.error) reportError(s.owner, "routine", s.error);
  s.root.destroy();
  s.root = {};
  std::erase(s.owner->routines_, &s);
}

void Engine::stopRoutines(Component& owner) {
  for (detail::RoutineState* s : owner.routines_) {
    s->cancelled = true;
    routinesEnded_ = true;
    // A routine that stops itself is destroyed once it has suspended (see resume()).
    if (!s->running && s->root) {
      s->root.destroy();
      s->root = {};
    }
  }
  owner.routines_.clear();
}

bool Engine::due(const detail::RoutineState& s) const {
  switch (s.wait) {
    case detail::WaitKind::NextFrame: return frameCount_ > s.sinceFrame;
    case detail::WaitKind::GameSeconds: return frameCount_ > s.sinceFrame && clock_.time() + kTimeEpsilon >= s.until;
    case detail::WaitKind::RealSeconds:
      return frameCount_ > s.sinceFrame && clock_.realtime() + kTimeEpsilon >= s.until;
    default: return false;
  }
}

void Engine::resumeRoutines(bool endOfFrame) {
  // The end-of-frame pass finds again which routines still wait for it; a routine that
  // waits for it anew sets the flag as it suspends.
  if (endOfFrame) endOfFrameWaits_ = false;
  // Routines started during this pass wait for the next one.
  for (std::size_t i = 0, n = routines_.size(); i < n; ++i) {
    detail::RoutineState& s = *routines_[i];
    if (s.cancelled || s.finished || s.running) continue;
    bool ready;
    if (endOfFrame) {
      ready = s.wait == detail::WaitKind::EndOfFrame && (s.sinceFrame < frameCount_ || !s.waitBeganAtEndOfFrame);
      if (!ready && s.wait == detail::WaitKind::EndOfFrame) endOfFrameWaits_ = true;
    } else {
      ready = due(s);
    }
    if (ready) resume(s);
  }
  // Most passes no routine ended, and the list stays as it is.
  if (!routinesEnded_) return;
  routinesEnded_ = false;
  std::erase_if(routines_, [](auto& s) { return (s->cancelled || s->finished) && !s->running; });
}

std::size_t Engine::routineCount() const {
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](auto& s) { return !s->cancelled && !s->finished; }));
}

void detail::WaitAwaiter::await_suspend(Routine::Handle h) const noexcept {
  RoutineState* s = h.promise().state;
  Engine& e = Engine::current();
  s->resumePoint = h;
  s->wait = kind;
  s->sinceFrame = e.frameCount();
  s->waitBeganAtEndOfFrame = e.phase() == FramePhase::EndOfFrame;
  if (kind == WaitKind::EndOfFrame) e.endOfFrameWaits_ = true;
  if (kind == WaitKind::GameSeconds) s->until = e.time().time() + seconds;
  if (kind == WaitKind::RealSeconds) s->until = e.time().realtime() + seconds;
}

// --- scenes ----------------------------------------------------------------------------

void Engine::unloadActive() {
  destroyAllOf(*active_);
  reclaim();
  deadScenes_.push_back(std::move(active_));
}

void Engine::destroyAllOf(Scene& scene) {
  // What disable and destroy callbacks make in a scene that is going away never comes to
  // life; the second pass takes it out of the searches.
  scene.running_ = false;
  Scene* outer = unloading_;
  unloading_ = &scene;
  while (!scene.roots_.empty()) {
    for (GameObject* root : scene.roots()) destroy(*root);
    detail::ObjectList made;  // by the callbacks, for the next pass
    for (GameObject* root : scene.roots_) {
      if (root->destroyed_) {
        deadObjects_.emplace_back(root);
      } else {
        made.push_back(root);
      }
    }
    scene.roots_.swap(made);
  }
  unloading_ = outer;
  if (!unloading_)
    for (auto& [tag, list] : tagIndex_) std::erase_if(list, [](GameObject* o) { return o->destroyed_; });
}

void Engine::runScene(std::unique_ptr<Scene> scene) {
  unloadActive();
  active_ = std::move(scene);
  active_->running_ = true;
  std::vector<GameObject*> roots;
  for (GameObject* root : active_->roots())
    if (root->active_ && !root->destroyed_) roots.push_back(root);
  activateTrees(roots);
}

void Engine::adopt(Scene& staging, GameObject* parent) {
  if (parent && parent->destroyed_) throw std::invalid_argument("cannot make objects under destroyed object \"" + parent->path() + "\"");
  Scene& into = parent ? *parent->scene_ : *active_;
  std::vector<GameObject*> roots;
  // Taken out of the staging scene first, so no object is ever in two lists.
  detail::ObjectList moving;
  moving.swap(staging.roots_);
  for (GameObject* owned : moving) {
    GameObject& o = *owned;
    o.parent_ = parent;
    o.transform_.staleSubtree();
    GameObject::hierarchyChanged();
    o.setSceneRecursive(&into);
    if (o.active_ && !o.destroyed_) roots.push_back(&o);
    (parent ? parent->children_ : into.roots_).push_back(owned);
    placeLast(o);
  }
  if (parent ? parent->activeInHierarchy_ : into.running_) activateTrees(roots);
}

// --- shorthands ------------------------------------------------------------------------

GameObject& createObject(std::string name, GameObject* parent) {
  return Engine::current().createObject(std::move(name), parent);
}
void destroy(GameObject& object) { Engine::current().destroy(object); }
void destroy(Component& component) { Engine::current().destroy(component); }
void dontDestroyOnLoad(GameObject& object) { Engine::current().dontDestroyOnLoad(object); }
std::vector<GameObject*> findWithTag(std::string_view tag) { return Engine::current().findWithTag(tag); }

}  // namespace engine
