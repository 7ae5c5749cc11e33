#include "engine/core/scenes.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "engine/core/detail/kept_threads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {
namespace {
class CodePlan : public ScenePlan {
 public:
  explicit CodePlan(std::function<void(Scene&)> build) : build_(std::move(build)) {}
  void build(Scene& scene) override { build_(scene); }

 private:
  std::function<void(Scene&)> build_;
};

// Background loads' threads; see KeptThreads.
detail::KeptThreads& loadThreads() {
  static detail::KeptThreads threads;
  return threads;
}

// Touches nothing of Scenes, so background loads run it on their worker.
std::unique_ptr<ScenePlan> prepareFrom(const std::function<void(Scene&)>& codeBuild,
                                       const std::shared_ptr<SceneSource>& source, const std::string& name,
                                       const std::shared_ptr<LoadProgress>& progress) {
  std::unique_ptr<ScenePlan> plan;
  // A scene made in code wins over one of the same name in the source.
  if (codeBuild) plan = std::make_unique<CodePlan>(codeBuild);
  else if (!source) throw SceneLoadError("no scene named \"" + name + "\"");
  else plan = source->prepare(name, *progress);
  // A code scene reports no progress itself, so the end of preparation is marked here for both
  // kinds.
  progress->advanceTo(1);
  return plan;
}
}  // namespace

float SceneLoad::progress() const {
  if (done_) return 1.0f;
  if (built_) return 0.9f;
  // Ready but not yet built stays just short of 0.9, which means "ready".
  return std::min(0.9f * prepared_->fraction(), 0.899f);
}

SceneLoad::~SceneLoad() {
  // Nothing of a load outlives it, as when each load had a thread of its own to join.
  waitUntilPrepared();
}

void SceneLoad::waitUntilPrepared() {
  // Waiting on a future without a shared state is undefined, hence the check.
  if (plan_.valid()) plan_.wait();
}

const std::string& Scenes::nameOf(int buildIndex) const {
  if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= buildList_.size())
    throw std::out_of_range("scene index " + std::to_string(buildIndex) + " is not in the build list (" +
                            std::to_string(buildList_.size()) + " scenes)");
  const std::string& name = buildList_[static_cast<std::size_t>(buildIndex)];
  if (name.empty())
    throw std::out_of_range("scene index " + std::to_string(buildIndex) + " is a place kept in the build list; no scene is there yet");
  return name;
}

int Scenes::indexOf(const std::string& name) const {
  auto it = std::find(buildList_.begin(), buildList_.end(), name);
  return it == buildList_.end() ? -1 : static_cast<int>(it - buildList_.begin());
}

void Scenes::addCodeScene(std::string name, std::function<void(Scene&)> build) {
  codeScenes_[std::move(name)] = std::move(build);
}

void Scenes::load(int buildIndex) { load(nameOf(buildIndex)); }

// A second call before the end of the frame replaces the first; only the last name is loaded.
void Scenes::load(const std::string& name) {
  pendingName_ = name;
  pending_ = true;
}

std::function<void(Scene&)> Scenes::codeSceneOf(const std::string& name) const {
  auto code = codeScenes_.find(name);
  return code != codeScenes_.end() ? code->second : nullptr;
}

std::unique_ptr<ScenePlan> Scenes::prepare(const std::string& name) const {
  return prepareFrom(codeSceneOf(name), source_, name, std::make_shared<LoadProgress>());
}

std::unique_ptr<Scene> Scenes::build(const std::string& name, ScenePlan& plan) const {
  auto scene = std::make_unique<Scene>(name, indexOf(name));
  try {
    plan.build(*scene);
  } catch (...) {
    // Nothing half-built is left behind: the objects never ran and go with the scene.
    for (GameObject* root : scene->roots()) engine_.destroy(*root);
    throw;
  }
  return scene;
}

bool Scenes::loadNow(const std::string& name) {
  if (engine_.phase() != FramePhase::Idle) throw std::logic_error("Scenes::loadNow is for use outside a frame");
  try {
    // The plan is a temporary that lives until build() returns, so the scene must not refer to it
    // afterwards.
    auto scene = build(name, *prepare(name));
    engine_.runScene(std::move(scene));
    return true;
  } catch (const std::exception& e) {
    log::error("cannot load scene \"", name, "\": ", e.what());
    return false;
  }
}

std::shared_ptr<SceneLoad> Scenes::loadInBackground(int buildIndex) {
  auto load = std::make_shared<SceneLoad>();
  load->name_ = nameOf(buildIndex);
  load->buildIndex_ = buildIndex;
  // Copies, so the worker never touches this object.
  auto job = std::make_shared<std::packaged_task<std::unique_ptr<ScenePlan>()>>(
      [code = codeSceneOf(load->name_), source = source_, name = load->name_, progress = load->prepared_] {
        return prepareFrom(code, source, name, progress);
      });
  load->plan_ = job->get_future();
  loadThreads().run([job] { (*job)(); });
  background_.push_back(load);
  return load;
}

GameObject& Scenes::instantiate(const std::string& prefabName, GameObject* parent) {
  // Each prefab's plan is kept and built again for every instance, so its build() must be
  // repeatable. If preparing throws, the entry stays empty and the next call tries again.
  auto& plan = prefabPlans_[prefabName];
  if (!plan) {
    if (!source_) throw SceneLoadError("no prefab named \"" + prefabName + "\": no content folder is in use");
    plan = source_->preparePrefab(prefabName);
  }
  std::unique_ptr<Scene> staging = build(prefabName, *plan);
  GameObject* root = staging->roots().empty() ? nullptr : staging->roots().front();
  if (!root) throw SceneLoadError("prefab \"" + prefabName + "\" made no object");
  try {
    // The root has to leave `staging` here: ~Scene deletes the roots it still lists, and the
    // returned reference would dangle.
    engine_.adopt(*staging, parent);
  } catch (...) {
    engine_.destroy(*root);
    throw;
  }
  return *root;
}

Scene& Scenes::active() const { return engine_.activeScene(); }
int Scenes::activeIndex() const { return engine_.activeScene().buildIndex(); }

void Scenes::endOfFrame() {
  if (background_.empty() && !pending_) return;  // most frames: no load is under way
  bool switched = false;
  // The switch runs the new scene's hooks, which may start loads of their own: those wait
  // for the next frame.
  std::vector<std::shared_ptr<SceneLoad>> loads = background_;
  for (auto& load : loads) {
    if (load->done_) continue;
    // On the virtual clock frames take no wall time, so a worker would finish after a
    // number of frames that depends on the machine; a load allowed in waits for it instead.
    if (!load->built_ && load->plan_.valid() && load->allowActivation && !engine_.config().useWallClock)
      load->plan_.wait();
    if (!load->built_ && load->plan_.valid() &&
        load->plan_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      try {
        load->built_ = build(load->name_, *load->plan_.get());
      } catch (const std::exception& e) {
        log::error("cannot load scene \"", load->name_, "\": ", e.what());
        load->failed_ = true;
        load->done_ = true;
        continue;
      }
    }
    if (load->built_ && load->allowActivation && !switched && !pending_) {
      engine_.runScene(std::move(load->built_));
      load->done_ = true;
      switched = true;
    }
  }
  std::erase_if(background_, [](auto& l) { return l->done_; });

  if (pending_ && !switched) {
    pending_ = false;
    std::string name = std::move(pendingName_);
    try {
      engine_.runScene(build(name, *prepare(name)));
    } catch (const std::exception& e) {
      log::error("cannot load scene \"", name, "\": ", e.what());
    }
  }
}

}  // namespace engine
